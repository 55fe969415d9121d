// The .reg file that keeps the emulated registry between runs of a host
// program. POSIX only: the file is the emulation's; Windows keeps its own registry.
#include "registry_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/registry_support.h"

namespace {

using test::Dword;
using test::KeyExists;
using test::Raw;
using test::ReadValue;
using test::StoredValue;
using test::Text;
using test::WriteValue;
using test::WString;

// The first line of a version 5.00 file, with its line end. A save of an empty registry is this
// line and one blank line, as MissingFileIsAnEmptyRegistry checks.
constexpr char16_t kHeader[] = u"Windows Registry Editor Version 5.00\r\n";

// The bytes of a file as regedit writes it: UTF-16LE after a byte-order mark.
std::string Utf16File(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
        // The low byte goes first: U+0414 becomes 14 04.
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// The text of such a file; the byte-order mark is checked, not returned.
std::u16string TextOf(const std::string& bytes) {
    EXPECT_EQ("\xFF\xFE", bytes.substr(0, 2));
    std::u16string text;
    // Starts behind the two bytes of the mark and stops before an odd last byte. The casts to
    // unsigned char matter where char is signed: a byte such as 0xFF would otherwise turn negative
    // and set all the high bits of the unit.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      static_cast<unsigned char>(bytes[i + 1]) << 8);
    return text;
}

// Makes UTF-16 names printable in the traces of failed checks.
std::string Utf8(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text) {  // the tests' texts have no surrogates
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // The shift binds tighter than the OR. For U+0414, 0x414 >> 6 is 0x10, giving D0, and
            // the low six bits 0x14 give 94, the same pair as in narrow_hex below.
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Reads in binary so that line ends and marks arrive unchanged. A file that cannot be opened gives
// an empty string and no error.
std::string ReadHostFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. The stream is a temporary, so it is flushed and closed before
// the function returns and the next call sees the whole content.
void WriteHostFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Lies below SOFTWARE, where the 32-bit and 64-bit views are different keys. A file line that
// names this path is the 64-bit key, so tests that load such lines read with KEY_WOW64_64KEY;
// without the flag, calls use the 32-bit view.
constexpr WCHAR kKey[] = TEXT("SOFTWARE\\Vendor\\Product");

// Starts each test with an empty emulated registry. The registry is shared by the process, so a
// test that wants to prove something came from a file has to reset it again before loading.
class RegistryFileTest : public ::testing::Test {
protected:
    void SetUp() override { emu::Reset(); }

    // Loads `bytes`, expecting success.
    void Load(const std::string& bytes) {
        std::string error;
        // A fatal failure ends just this helper; the test goes on, and its reads then fail with
        // the parser's message already logged.
        ASSERT_TRUE(emu::LoadRegistryBytes(bytes, &error)) << error;
    }
};

TEST_F(RegistryFileTest, WritesWhatRegeditWrites) {
    // The expected text is what Wine's regedit /E wrote for the same values.
    const WCHAR* key = test::kCrashControl;
    WriteValue(HKEY_LOCAL_MACHINE, key, TEXT("Bin"), Raw(REG_BINARY, {0x01, 0x02, 0xFF}));
    WriteValue(HKEY_LOCAL_MACHINE, key, TEXT("CrashDumpEnabled"), Dword(7));
    WriteValue(HKEY_LOCAL_MACHINE, key, TEXT("Cyr"), Text(REG_SZ, TEXT("Дампы \"q\" \\x")));
    // The text types other than REG_SZ are written as hex bytes. The string has 23 characters and
    // a terminator, so 24 units or 48 bytes, which the expected text spreads over lines of 20, 25
    // and 3 bytes.
    WriteValue(HKEY_LOCAL_MACHINE, key, TEXT("DumpFile"),
               Text(REG_EXPAND_SZ, TEXT("%SystemRoot%\\MEMORY.DMP")));
    // The number in parentheses is the value type in hex: REG_QWORD is 11, hence hex(b). The bytes
    // stay in stored order, lowest first.
    WriteValue(HKEY_LOCAL_MACHINE, key, TEXT("Q"), Raw(REG_QWORD, {5, 0, 0, 0, 0, 0, 0, 0}));
    WriteValue(HKEY_LOCAL_MACHINE, key, TEXT("Zed"),
               Raw(REG_MULTI_SZ, {0x61, 0, 0, 0, 0x62, 0, 0, 0, 0, 0}));
    WriteValue(HKEY_LOCAL_MACHINE, key, TEXT(""), Text(REG_SZ, TEXT("default")));

    // Each key on the path has its own section, parents first, even when it holds no values. Line
    // lengths are part of the format checked here: name, 20 bytes and backslash make 79
    // characters, and the next line, with its two-blank indent and 25 bytes, makes 78.
    EXPECT_EQ(std::u16string(kHeader) +
                  u"\r\n[HKEY_LOCAL_MACHINE\\System]\r\n"
                  u"\r\n[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet]\r\n"
                  u"\r\n[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control]\r\n"
                  u"\r\n[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\CrashControl]\r\n"
                  u"\"Bin\"=hex:01,02,ff\r\n"
                  u"\"CrashDumpEnabled\"=dword:00000007\r\n"
                  u"\"Cyr\"=\"Дампы \\\"q\\\" \\\\x\"\r\n"
                  u"\"DumpFile\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,"
                  u"00,\\\r\n"
                  u"  74,00,25,00,5c,00,4d,00,45,00,4d,00,4f,00,52,00,59,00,2e,00,44,00,4d,00,50,"
                  u"\\\r\n"
                  u"  00,00,00\r\n"
                  u"\"Q\"=hex(b):05,00,00,00,00,00,00,00\r\n"
                  u"\"Zed\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
                  u"@=\"default\"\r\n"
                  u"\r\n",
              TextOf(emu::RegistryFileBytes()));
}

TEST_F(RegistryFileTest, EveryValueComesBackWithItsTypeAndBytes) {
    // Many rows hold data that the short forms cannot carry. A quoted string implies a terminator
    // and whole units, so text without a terminator, with an odd size or with NULs inside needs
    // another form, and so does a two-byte REG_DWORD, as dword: takes exactly eight digits. The
    // 300 bytes need about 900 characters and so many continued lines; the marked name tests
    // escaping on the left of the equals sign.
    const struct {
        const WCHAR* name;
        StoredValue value;
    } cases[] = {
        {TEXT("text"), Text(REG_SZ, TEXT("C:\\Dumps \"quoted\""))},
        {TEXT("empty text"), Text(REG_SZ, TEXT(""))},
        {TEXT("no data"), Raw(REG_SZ, {})},
        {TEXT("no terminator"), Raw(REG_SZ, {'a', 0, 'b', 0})},
        {TEXT("odd size"), Raw(REG_SZ, {'a', 0, 0})},
        {TEXT("two NULs inside"), Raw(REG_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0})},
        {TEXT("line breaks"), Text(REG_SZ, TEXT("one\r\ntwo\n"))},
        {TEXT("expandable"), Text(REG_EXPAND_SZ, TEXT("%SystemRoot%\\Папка"))},
        {TEXT("strings"), Text(REG_MULTI_SZ, test::MultiString({TEXT("a"), TEXT("бв")}))},
        {TEXT("binary"), Raw(REG_BINARY, std::vector<BYTE>(300, 0xA5))},
        {TEXT("empty binary"), Raw(REG_BINARY, {})},
        {TEXT("none"), Raw(REG_NONE, {1, 2})},
        {TEXT("number"), Dword(0xFFFFFFFF)},
        {TEXT("short number"), Raw(REG_DWORD, {1, 2})},
        {TEXT("quad"), Raw(REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8})},
        {TEXT("type of its own"), Raw(0x12345678, {9})},
        {TEXT("name \"with\" \\ marks\nand a break"), Dword(1)},
        {TEXT(""), Text(REG_SZ, TEXT("the default value"))},
    };
    for (const auto& c : cases)
        WriteValue(HKEY_LOCAL_MACHINE, kKey, c.name, c.value, KEY_WOW64_64KEY);
    // The key Empty has no value of its own and is there just as a parent of Below.
    WriteValue(HKEY_CURRENT_USER, TEXT("Software\\Empty\\Below"), TEXT("x"), Dword(2));
    WriteValue(HKEY_LOCAL_MACHINE, TEXT(""), TEXT("at the root"), Dword(3));
    const std::string saved = emu::RegistryFileBytes();

    // Without this reset the reads below would find the values written above, even if loading did
    // nothing.
    emu::Reset();
    Load(saved);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "value \"" << Utf8(c.name) << '"');
        EXPECT_EQ(c.value, ReadValue(HKEY_LOCAL_MACHINE, kKey, c.name, KEY_WOW64_64KEY));
    }
    EXPECT_EQ(Dword(2), ReadValue(HKEY_CURRENT_USER, TEXT("Software\\Empty\\Below"), TEXT("x")));
    EXPECT_EQ(Dword(3), ReadValue(HKEY_LOCAL_MACHINE, TEXT(""), TEXT("at the root")));
    // Loading and saving again must give identical bytes, so neither the order of keys and values
    // nor the chosen form may depend on how the data came in.
    EXPECT_EQ(saved, emu::RegistryFileBytes()) << "a loaded file saves as it was";
}

TEST_F(RegistryFileTest, ThirtyTwoBitViewLivesBelowWow6432Node) {
    WriteValue(HKEY_LOCAL_MACHINE, kKey, TEXT("v"), Dword(32));  // the 32-bit view
    // The same path and name are written through both views; two different numbers show whether
    // they were kept apart.
    WriteValue(HKEY_LOCAL_MACHINE, kKey, TEXT("v"), Dword(64), KEY_WOW64_64KEY);
    const std::u16string text = TextOf(emu::RegistryFileBytes());
    // The numbers are in hex: 32 is 00000020 and 64 is 00000040.
    EXPECT_NE(std::u16string::npos,
              text.find(u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Vendor\\Product]\r\n"
                        u"\"v\"=dword:00000020\r\n"));
    EXPECT_NE(std::u16string::npos, text.find(u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Product]\r\n"
                                              u"\"v\"=dword:00000040\r\n"));

    emu::Reset();
    // The text is encoded again by the test's own helper, so the loader is given a file that the
    // emulation did not write.
    Load(Utf16File(text));
    EXPECT_EQ(Dword(32), ReadValue(HKEY_LOCAL_MACHINE, kKey, TEXT("v")));
    EXPECT_EQ(Dword(64), ReadValue(HKEY_LOCAL_MACHINE, kKey, TEXT("v"), KEY_WOW64_64KEY));
}

TEST_F(RegistryFileTest, ReadsEveryEncodingAndBothVersions) {
    // The one expected value for every case below, whatever encoding or version its file uses.
    const StoredValue path = Text(REG_EXPAND_SZ, TEXT("%SystemRoot%\\Дамп"));
    // %SystemRoot%\Дамп in UTF-16LE, and in UTF-8 as REGEDIT4 keeps text.
    const std::string wide_hex =
        "25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,00,25,00,5c,00,\\\r\n"
        "  14,04,30,04,3c,04,3f,04,00,00";
    const std::string narrow_hex =
        "25,53,79,73,74,65,6d,52,6f,6f,74,25,5c,d0,94,d0,b0,d0,bc,d0,bf,00";
    const std::string body =
        "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Product]\r\n"
        "\"Path\"=hex(2):" +
        wide_hex +
        "\r\n"
        "\"Name\"=\"Дамп\"\r\n";
    // The same content in five files. The two marks and the lack of one must each be recognised,
    // and a bare LF has to end a line, also after the backslash of a continued list.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"UTF-16LE", Utf16File(u"Windows Registry Editor Version 5.00\r\n"
                               u"\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Product]\r\n"
                               u"\"Path\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,"
                               u"6f,00,6f,00,74,00,25,00,5c,00,14,04,30,04,3c,04,3f,04,00,00\r\n"
                               u"\"Name\"=\"Дамп\"\r\n")},
        {"UTF-8", "Windows Registry Editor Version 5.00\r\n" + body},
        {"UTF-8 with a byte-order mark",
         "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n" + body},
        {"LF line ends",
         "Windows Registry Editor Version 5.00\n\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Product]\n"
         "\"Path\"=hex(2):"
         "25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,00,25,"
         "00,5c,00,\\\n  14,04,30,04,3c,04,3f,04,00,00\n\"Name\"=\"Дамп\"\n"},
        {"REGEDIT4",
         "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Product]\r\n"
         "\"Path\"=hex(2):" +
             narrow_hex + "\r\n\"Name\"=\"Дамп\"\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case stores the same values, so a case that loaded nothing would pass on its
        // predecessor's data without this reset.
        emu::Reset();
        Load(c.bytes);
        EXPECT_EQ(path, ReadValue(HKEY_LOCAL_MACHINE, kKey, TEXT("Path"), KEY_WOW64_64KEY));
        EXPECT_EQ(Text(REG_SZ, TEXT("Дамп")),
                  ReadValue(HKEY_LOCAL_MACHINE, kKey, TEXT("Name"), KEY_WOW64_64KEY));
    }
}

TEST_F(RegistryFileTest, ReadsTheFormsRegeditAccepts) {
    // The lines vary what regedit tolerates: a root key in lower case, blanks behind the bracket
    // and around the equals sign, type words in capitals, blanks around commas, and continued
    // lines indented by a tab or by more blanks.
    Load(
        "REGEDIT4\r\n"
        "; a comment\r\n"
        "[hkey_local_machine\\SOFTWARE\\Vendor\\Product]   \r\n"
        "  \"short\" = DWORD:00000007\r\n"
        "\"list\"=HEX(7):61 , 00,\\\r\n"
        "\t62,00,  \\\r\n"
        "   00\r\n"
        "\"later\"=dword:00000001\r\n"
        "\"later\"=dword:00000002\r\n");
    const REGSAM view = KEY_WOW64_64KEY;
    EXPECT_EQ(Dword(7), ReadValue(HKEY_LOCAL_MACHINE, kKey, TEXT("short"), view));
    // The list holds five narrow bytes: 61 00 62 00 00. Each becomes one UTF-16 unit, so ten bytes
    // are stored; the expected string spells out four units and Text supplies the final NUL.
    EXPECT_EQ(Text(REG_MULTI_SZ, WString(TEXT("a")) + WCHAR{0} + TEXT("b") + WCHAR{0}),
              ReadValue(HKEY_LOCAL_MACHINE, kKey, TEXT("list"), view))
        << "REGEDIT4 keeps text narrow: a b NUL become UTF-16";
    EXPECT_EQ(Dword(2), ReadValue(HKEY_LOCAL_MACHINE, kKey, TEXT("later"), view))
        << "the last line of a value wins";
}

TEST_F(RegistryFileTest, RemovesKeysAndValuesNamedAbove) {
    // Lines take effect in file order. A value line with a minus removes what stands above it, and
    // a key line with a minus takes the subkeys along, so Gone disappears although just Gone\Below
    // was given a value.
    Load(
        "Windows Registry Editor Version 5.00\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Product]\r\n"
        "\"kept\"=dword:00000001\r\n"
        "\"removed\"=dword:00000002\r\n"
        "\"removed\"=-\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Gone\\Below]\r\n"
        "\"x\"=dword:00000003\r\n"
        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Gone]\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Back]\r\n"
        "\"y\"=dword:00000004\r\n"
        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Back]\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Back]\r\n"
        "\"z\"=dword:00000005\r\n");
    const REGSAM view = KEY_WOW64_64KEY;
    EXPECT_EQ(Dword(1), ReadValue(HKEY_LOCAL_MACHINE, kKey, TEXT("kept"), view));
    EXPECT_EQ(std::nullopt, ReadValue(HKEY_LOCAL_MACHINE, kKey, TEXT("removed"), view));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\Vendor\\Gone"), view));
    // Back was removed and named again, so it must return empty: y from before the removal is
    // gone, and z from after it is there.
    EXPECT_EQ(std::nullopt,
              ReadValue(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\Vendor\\Back"), TEXT("y"), view));
    EXPECT_EQ(Dword(5),
              ReadValue(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\Vendor\\Back"), TEXT("z"), view));
}

TEST_F(RegistryFileTest, RefusesAMalformedFileByItsLineAndKeepsTheRegistry) {
    const std::string v5 = "Windows Registry Editor Version 5.00\r\n";
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor]\r\n";
    const struct {
        std::string bytes;
        std::string error;  // its start
    } cases[] = {
        {"", "line 1: not a .reg file"},
        {"Windows Registry Editor Version 6.00\r\n", "line 1: not a .reg file"},
        {v5 + "\r\n\"v\"=dword:1\r\n", "line 3: a value needs a key line above it"},
        {v5 + "[HKEY_NOWHERE\\a]\r\n", "line 2: unknown root key"},
        {v5 + "[HKEY_LOCAL_MACHINE\\a\r\n", "line 2: a key line ends with ]"},
        {v5 + "[HKEY_LOCAL_MACHINE\\a\\\\b]\r\n", "line 2: a key name in the path is empty"},
        {v5 + key + "just text\r\n", "line 3: expected a [key]"},
        {v5 + key + "\"v\"dword:1\r\n", "line 3: expected = after the value name"},
        {v5 + key + "\"v\"=dword:123456789\r\n", "line 3: dword: takes 8 hex digits"},
        {v5 + key + "\"v\"=dword:-1\r\n", "line 3: dword: takes 8 hex digits"},
        {v5 + key + "\"v\"=dword:7\r\n", "line 3: dword: takes 8 hex digits"},
        {v5 + key + "\"v\"=dword:00000007", "line 3: the file ends inside a line"},
        {v5 + key + "\"v\"=hex:01,\\\r\n\r\n", "line 4: a continued hex list goes on"},
        {v5 + key + "\"v\"=hex:01,\r\n", "line 3: a hex list ends with a comma"},
        {v5 + key + "\"v\"=hex:1\r\n", "line 3: \"1\" is not a hex byte"},
        {v5 + key + "\"v\"=hex:01,zz\r\n", "line 3: \"zz\" is not a hex byte"},
        {v5 + key + "\"v\"=hex:01,,02\r\n", "line 3: \"\" is not a hex byte"},
        {v5 + key + "\"v\"=hex(x):01\r\n", "line 3: hex(type): takes a type"},
        {v5 + key + "\"v\"=hex:01,\\\r\n  02,\\\r\n  0g\r\n", "line 5: \"0g\" is not a hex byte"},
        {v5 + key + "\"v\"=hex:01,\\", "line 3: the hex list continues past the end"},
        {v5 + key + "\"v\"=\"open\r\n", "line 3: a string lacks its closing quote"},
        {v5 + key + "\"v\"=\"a\\qb\"\r\n", "line 3: unknown escape \\q"},
        {v5 + key + "\"v\"=\"a\" b\r\n", "line 3: unexpected text after the string"},
        {v5 + key + "\"v\"=qword:1\r\n", "line 3: unknown value data"},
        {v5 + key + "\"v\"=\"\xC3\x28\"\r\n", "line 3: not text in the file's encoding"},
        {"REGEDIT4\r\n" + key + "\"v\"=hex(1):ff,00\r\n",
         "line 3: the text of the value is not text in the file's encoding"},
        {Utf16File(u"Windows Registry Editor Version 5.00\r\n") + "x",
         "line 2: the file ends in half a character"},
    };
    // Something must be in the registry beforehand, or a loader that cleared it before failing
    // would go unnoticed.
    WriteValue(HKEY_LOCAL_MACHINE, kKey, TEXT("before"), Dword(1), KEY_WOW64_64KEY);
    const std::string before = emu::RegistryFileBytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string error;
        EXPECT_FALSE(emu::LoadRegistryBytes(c.bytes, &error));
        // The expected text is just the start of the message, so the message is cut to that length
        // first; on a mismatch the full message is printed.
        EXPECT_EQ(c.error, error.substr(0, c.error.size())) << error;
        // Several rows fail after a valid key line, so the loader may not apply lines as it reads
        // them. As each refusal leaves the registry unchanged, the same snapshot serves all rows
        // without a reset.
        EXPECT_EQ(before, emu::RegistryFileBytes());
    }
}

// Adds a private temporary directory for tests of loading, saving and locking. file_ is just a
// path in it: nothing exists there until a test or a save creates it, so Entries can show stray
// lock or temporary files.
class RegistryFileOnDiskTest : public RegistryFileTest {
protected:
    void SetUp() override {
        // The base version has to be called by hand, as it is the one that empties the registry.
        RegistryFileTest::SetUp();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "darure-regfile-XXXXXX").string();
        // mkdtemp replaces the X characters in place and creates the directory, so pattern holds
        // the real name afterwards and is copied only then.
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        directory_ = pattern;
        file_ = directory_ / "registry.reg";
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    // The order of a directory listing is unspecified, so callers compare names where one entry is
    // expected and otherwise just count them.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory_))
            names.push_back(entry.path().filename().string());
        return names;
    }

    std::filesystem::path directory_, file_;
};

TEST_F(RegistryFileOnDiskTest, MissingFileIsAnEmptyRegistry) {
    // This value must be gone after the load: a missing file replaces the registry with an empty
    // one and does not leave it as it was.
    WriteValue(HKEY_LOCAL_MACHINE, kKey, TEXT("v"), Dword(1));
    std::string error;
    ASSERT_TRUE(emu::LoadRegistryFile(file_.string(), &error)) << error;
    EXPECT_EQ(Utf16File(std::u16string(kHeader) + u"\r\n"), emu::RegistryFileBytes());
    EXPECT_TRUE(Entries().empty()) << "loading creates nothing";
}

TEST_F(RegistryFileOnDiskTest, RefusedFileNamesPathAndLineAndStaysAsItIs) {
    const std::string malformed = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\a]\nnonsense\n";
    WriteHostFile(file_, malformed);
    WriteValue(HKEY_LOCAL_MACHINE, kKey, TEXT("v"), Dword(1));
    const std::string before = emu::RegistryFileBytes();
    std::string error;
    EXPECT_FALSE(emu::LoadRegistryFile(file_.string(), &error));
    EXPECT_EQ(file_.string() + ": line 4: expected a [key]",
              error.substr(0, file_.string().size() + 26));
    EXPECT_EQ(before, emu::RegistryFileBytes());
    EXPECT_EQ(malformed, ReadHostFile(file_));

    error.clear();
    // A directory exists but cannot be read as a file, so it must be refused and not treated like
    // a missing file, which loads as empty.
    EXPECT_FALSE(emu::LoadRegistryFile(directory_.string(), &error)) << "a directory";
    EXPECT_NE(std::string::npos, error.find(directory_.string())) << error;
    EXPECT_EQ(before, emu::RegistryFileBytes());
}

TEST_F(RegistryFileOnDiskTest, SaveReplacesTheFileWholeByRenaming) {
    WriteValue(HKEY_LOCAL_MACHINE, kKey, TEXT("v"), Dword(1));
    std::string error;
    ASSERT_TRUE(emu::SaveRegistryFile(file_.string(), &error)) << error;
    const std::string first = ReadHostFile(file_);
    EXPECT_EQ(emu::RegistryFileBytes(), first);
    struct stat status {};
    ASSERT_EQ(0, stat(file_.c_str(), &status));
    // The mask removes the file-type bits from st_mode and keeps the permissions with the set-id
    // and sticky bits.
    EXPECT_EQ(0644u, status.st_mode & 07777) << "a new file";

    // A reader that has the old file open keeps reading it whole: the new
    // content is a new file put in its place, never the old one rewritten.
    ASSERT_EQ(0, chmod(file_.c_str(), 0600));
    // The open descriptor keeps the first file's content reachable after another file has taken
    // its name.
    const int old_file = open(file_.c_str(), O_RDONLY);
    ASSERT_GE(old_file, 0);
    WriteValue(HKEY_LOCAL_MACHINE, kKey, TEXT("w"), Text(REG_SZ, TEXT("more")));
    ASSERT_TRUE(emu::SaveRegistryFile(file_.string(), &error)) << error;
    // The buffer has room for 100 bytes more than the first content, so that anything longer than
    // the old file would show up in the comparison.
    std::string seen(first.size() + 100, '\0');
    const ssize_t got = read(old_file, seen.data(), seen.size());
    close(old_file);
    EXPECT_EQ(first, seen.substr(0, static_cast<size_t>(got)));
    EXPECT_EQ(emu::RegistryFileBytes(), ReadHostFile(file_));
    ASSERT_EQ(0, stat(file_.c_str(), &status));
    EXPECT_EQ(0600u, status.st_mode & 07777) << "an existing file keeps its mode";
    EXPECT_EQ(std::vector<std::string>{"registry.reg"}, Entries()) << "no temporary file stays";

    emu::Reset();
    ASSERT_TRUE(emu::LoadRegistryFile(file_.string(), &error)) << error;
    EXPECT_EQ(Text(REG_SZ, TEXT("more")), ReadValue(HKEY_LOCAL_MACHINE, kKey, TEXT("w")));
}

TEST_F(RegistryFileOnDiskTest, FailedSaveLeavesWhatWasThere) {
    WriteValue(HKEY_LOCAL_MACHINE, kKey, TEXT("v"), Dword(1));
    std::string error;
    // rename() cannot put a file in the place of a directory that holds something.
    const std::filesystem::path occupied = directory_ / "occupied";
    std::filesystem::create_directory(occupied);
    WriteHostFile(occupied / "inside", "kept");
    // The save has to fail at its last step, the rename, when the new content is already written;
    // it must then remove its temporary file, which the listing below checks.
    EXPECT_FALSE(emu::SaveRegistryFile(occupied.string(), &error));
    EXPECT_NE(std::string::npos, error.find(occupied.string())) << error;
    EXPECT_EQ("kept", ReadHostFile(occupied / "inside"));
    EXPECT_EQ(std::vector<std::string>{"occupied"}, Entries()) << "no temporary file stays";

    error.clear();
    // Here the save cannot even create a file, because the parent directory does not exist, and it
    // does not make that directory.
    EXPECT_FALSE(emu::SaveRegistryFile((directory_ / "missing" / "registry.reg").string(), &error));
    EXPECT_NE(std::string::npos, error.find("missing")) << error;
}

TEST_F(RegistryFileOnDiskTest, SaveKeepsTheOwnerAndGroupOfTheFile) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file another owner";
    WriteValue(HKEY_LOCAL_MACHINE, kKey, TEXT("v"), Dword(1));
    std::string error;
    ASSERT_TRUE(emu::SaveRegistryFile(file_.string(), &error)) << error;
    // The two ids differ so that an exchange of owner and group would be noticed.
    ASSERT_EQ(0, chown(file_.c_str(), 4321, 4322));
    ASSERT_EQ(0, chmod(file_.c_str(), 0664));
    WriteValue(HKEY_LOCAL_MACHINE, kKey, TEXT("v"), Dword(2));
    // This save puts a new file in place, which root would own by default; the save has to give it
    // the old file's owner, group and mode.
    ASSERT_TRUE(emu::SaveRegistryFile(file_.string(), &error)) << error;
    struct stat status {};
    ASSERT_EQ(0, stat(file_.c_str(), &status));
    EXPECT_EQ(4321u, status.st_uid);
    EXPECT_EQ(4322u, status.st_gid);
    EXPECT_EQ(0664u, status.st_mode & 07777);
    EXPECT_EQ(emu::RegistryFileBytes(), ReadHostFile(file_));
}

TEST_F(RegistryFileOnDiskTest, SaveWritesThroughASymbolicLinkToItsTarget) {
    const std::filesystem::path shared = directory_ / "shared";
    std::filesystem::create_directory(shared);
    const std::filesystem::path target = shared / "machine.reg";
    WriteHostFile(target, "old");
    ASSERT_EQ(0, chmod(target.c_str(), 0640));
    // A relative target counts from the directory of the link, not from the working directory, so
    // the save has to join it to directory_ to reach shared/machine.reg.
    std::filesystem::create_symlink("shared/machine.reg", file_);  // relative, as ln -s makes it
    WriteValue(HKEY_LOCAL_MACHINE, kKey, TEXT("v"), Dword(1));
    std::string error;
    ASSERT_TRUE(emu::SaveRegistryFile(file_.string(), &error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(file_)) << "the link stays a link";
    EXPECT_EQ("shared/machine.reg", std::filesystem::read_symlink(file_).string());
    // Renaming onto the link's own name would replace the link and leave the target old, so the
    // save must find the target first and do its replacing there.
    EXPECT_EQ(emu::RegistryFileBytes(), ReadHostFile(target));
    struct stat status {};
    ASSERT_EQ(0, stat(target.c_str(), &status));
    EXPECT_EQ(0640u, status.st_mode & 07777) << "the target keeps its mode";
    EXPECT_EQ(2u, Entries().size()) << "the directory and the link";
    // The temporary file is made in some directory during a save, so both the link's and the
    // target's are checked for remains.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(shared), {}))
        << "no temporary file stays beside the target";

    // A link whose target is missing names the file a save creates.
    const std::filesystem::path dangling = directory_ / "dangling.reg";
    std::filesystem::create_symlink(shared / "new.reg", dangling);
    // The target cannot be resolved as an existing file, yet the save must not take that for an
    // error or replace the link itself.
    ASSERT_TRUE(emu::SaveRegistryFile(dangling.string(), &error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
    EXPECT_EQ(emu::RegistryFileBytes(), ReadHostFile(shared / "new.reg"));
}

TEST_F(RegistryFileOnDiskTest, ChainOfAbsoluteAndRelativeLinksIsWrittenThroughToItsEnd) {
    const std::filesystem::path shared = directory_ / "shared";
    std::filesystem::create_directory(shared);
    const std::filesystem::path target = shared / "machine.reg";
    const std::filesystem::path hop = directory_ / "hop.reg";
    WriteHostFile(target, "old");
    std::filesystem::create_symlink("shared/machine.reg", hop);  // relative
    // The chain is file_, then hop.reg, then shared/machine.reg, so one step of link reading is
    // not enough, and each step must handle its own kind of target.
    std::filesystem::create_symlink(hop, file_);                 // absolute
    WriteValue(HKEY_LOCAL_MACHINE, kKey, TEXT("v"), Dword(1));
    std::string error;
    ASSERT_TRUE(emu::SaveRegistryFile(file_.string(), &error)) << error;
    EXPECT_EQ(hop, std::filesystem::read_symlink(file_));
    EXPECT_EQ("shared/machine.reg", std::filesystem::read_symlink(hop).string());
    EXPECT_EQ(emu::RegistryFileBytes(), ReadHostFile(target));
    // Locking must resolve the chain just as saving does: runs that reach the same file by
    // different links then meet at one lock file.
    const int lock = emu::LockRegistryFile(file_.string(), true, &error);
    ASSERT_GE(lock, 0) << error;
    emu::UnlockRegistryFile(lock);
    EXPECT_TRUE(std::filesystem::exists(shared / "machine.reg.lock")) << "beside the chain's end";
}

TEST_F(RegistryFileOnDiskTest, LinkThatAnotherUserPutInAStickyDirectoryIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a link another owner";
    const std::filesystem::path shared = directory_ / "tmp";
    std::filesystem::create_directory(shared);
    // Mode 01777 is that of a shared temporary directory: anyone may create entries, but the
    // sticky bit lets just the owners remove theirs.
    ASSERT_EQ(0, chmod(shared.c_str(), 01777));
    const std::filesystem::path victim = directory_ / "victim";
    WriteHostFile(victim, "kept");
    const std::filesystem::path link = shared / "registry.reg";
    std::filesystem::create_symlink(victim, link);
    // lchown changes the link itself, where chown would follow it and change the victim's owner
    // instead.
    ASSERT_EQ(0, lchown(link.c_str(), 4321, 4321));
    WriteValue(HKEY_LOCAL_MACHINE, kKey, TEXT("v"), Dword(1));
    std::string error;
    EXPECT_FALSE(emu::SaveRegistryFile(link.string(), &error));
    EXPECT_EQ(link.string() +
                  " is a symbolic link that another user put in a shared directory; it is not "
                  "followed",
              error);
    EXPECT_EQ("kept", ReadHostFile(victim));
    // Locking has to refuse the link as well, or it would create a lock file beside the victim.
    EXPECT_EQ(-1, emu::LockRegistryFile(link.string(), true, &error));

    ASSERT_EQ(0, lchown(link.c_str(), 0, 0));  // the caller's own link is followed
    EXPECT_TRUE(emu::SaveRegistryFile(link.string(), &error)) << error;
    EXPECT_EQ(emu::RegistryFileBytes(), ReadHostFile(victim));
}

TEST_F(RegistryFileOnDiskTest, ReadOnlyFileIsRefusedAndLeftAsItIs) {
    WriteHostFile(file_, "kept");
    ASSERT_EQ(0, chmod(file_.c_str(), 0444));
    WriteValue(HKEY_LOCAL_MACHINE, kKey, TEXT("v"), Dword(1));
    std::string error;
    // Replacing by rename needs write permission on the directory, not on the file, and root
    // passes permission checks anyway. The refusal therefore has to come from looking at the
    // file's mode.
    EXPECT_FALSE(emu::SaveRegistryFile(file_.string(), &error));
    EXPECT_EQ(file_.string() + " is read-only (mode 0444); it is left as it is", error);
    EXPECT_EQ("kept", ReadHostFile(file_));
    EXPECT_EQ(std::vector<std::string>{"registry.reg"}, Entries());

    error.clear();
    EXPECT_EQ(-1, emu::LockRegistryFile(file_.string(), true, &error)) << "a run that may write";
    EXPECT_EQ(file_.string() + " is read-only (mode 0444); it is left as it is", error);
    // A reader may lock a read-only file, since it will not replace it; the exclusive request
    // above was refused at once, before a run does work it could not save.
    const int reader = emu::LockRegistryFile(file_.string(), false, &error);
    EXPECT_GE(reader, 0) << "a run that only reads: " << error;
    emu::UnlockRegistryFile(reader);
}

// Whether another process could take the lock file's lock at once.
bool OtherProcessCanLock(const std::filesystem::path& lock_file, int operation) {
    // The child opens the lock file itself, because flock locks belong to an open file: a
    // descriptor inherited from the parent would share the parent's lock and not conflict with it.
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(lock_file.c_str(), O_RDONLY);
        // LOCK_NB makes a conflict fail at once instead of waiting. _exit leaves without running
        // the test program's exit handlers or flushing output buffers copied from the parent. A
        // lock file that cannot be opened counts as not lockable.
        _exit(fd >= 0 && flock(fd, operation | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(RegistryFileOnDiskTest, LockIsExclusiveForWritersAndSharedForReaders) {
    const std::filesystem::path shared = directory_ / "shared";
    std::filesystem::create_directory(shared);
    // The target does not exist yet, so the lock file must be placed by the name the link gives.
    std::filesystem::create_symlink(shared / "machine.reg", file_);
    const std::filesystem::path lock_file = shared / "machine.reg.lock";
    std::string error;
    const int writer = emu::LockRegistryFile(file_.string(), true, &error);
    ASSERT_GE(writer, 0) << error;
    EXPECT_TRUE(std::filesystem::exists(lock_file)) << "beside the link's target";
    EXPECT_FALSE(OtherProcessCanLock(lock_file, LOCK_SH));
    EXPECT_FALSE(OtherProcessCanLock(lock_file, LOCK_EX));
    emu::UnlockRegistryFile(writer);
    // The helper has to open the lock file to succeed, so this also shows that unlocking leaves
    // the file in place.
    EXPECT_TRUE(OtherProcessCanLock(lock_file, LOCK_EX));

    const int reader = emu::LockRegistryFile(file_.string(), false, &error);
    ASSERT_GE(reader, 0) << error;
    // Two readers can hold the lock together, while a writer has to wait until both are gone.
    EXPECT_TRUE(OtherProcessCanLock(lock_file, LOCK_SH));
    EXPECT_FALSE(OtherProcessCanLock(lock_file, LOCK_EX));
    emu::UnlockRegistryFile(reader);
}

TEST_F(RegistryFileOnDiskTest, AStoppedWriterBlocksOthersForTheLockWaitAtMost) {
    std::string error;
    WriteHostFile(file_, "");
    // Locked and released once so that the lock file exists for the open below.
    const int writer = emu::LockRegistryFile(file_.string(), true, &error);
    ASSERT_GE(writer, 0) << error;
    // A lock on another open file of the same lock file conflicts, as another
    // process's would; the writer never lets go.
    const std::string lock_file = file_.string() + ".lock";
    const int stopped = open(lock_file.c_str(), O_RDONLY);
    emu::UnlockRegistryFile(writer);
    // The real lock is already released, so this one is granted at once and then stands for a
    // writer that hangs.
    ASSERT_EQ(0, flock(stopped, LOCK_EX));
    // A reader waits for a writer as a writer does (one wait is enough).
    EXPECT_EQ(-1, emu::LockRegistryFile(file_.string(), false, &error));
    EXPECT_EQ("another run has held " + lock_file + " for 5 seconds", error);
    // Closing the only descriptor of that open file releases its lock, as the end of a process
    // would, so the next writer gets through without any clean-up.
    close(stopped);
    const int next = emu::LockRegistryFile(file_.string(), true, &error);
    EXPECT_GE(next, 0) << error;
    emu::UnlockRegistryFile(next);
}

TEST_F(RegistryFileOnDiskTest, NoLockFileIsMadeBesideWhatIsNotARegularFile) {
    const std::filesystem::path fifo = directory_ / "fifo";
    // Opening a FIFO can block until the other end is opened, so the type must be found out
    // without a plain open. Readers and writers are refused alike, and before a lock file is made.
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    for (const bool exclusive : {true, false}) {
        std::string error;
        EXPECT_EQ(-1, emu::LockRegistryFile(fifo.string(), exclusive, &error));
        EXPECT_EQ(fifo.string() + " is not a regular file; it is left as it is", error);
    }
    EXPECT_EQ(std::vector<std::string>{"fifo"}, Entries());
}

TEST_F(RegistryFileOnDiskTest, AKilledSavesTemporaryFileIsReplacedNotAddedTo) {
    WriteValue(HKEY_LOCAL_MACHINE, kKey, TEXT("v"), Dword(1));
    // This is the name a save uses for its temporary file. Content that was kept or appended to
    // would end up in registry.reg after the rename.
    WriteHostFile(file_.string() + ".tmp", "left by a save that was killed");
    std::string error;
    ASSERT_TRUE(emu::SaveRegistryFile(file_.string(), &error)) << error;
    // The second save shows that the first left nothing that gets in its way.
    ASSERT_TRUE(emu::SaveRegistryFile(file_.string(), &error)) << error;
    EXPECT_EQ(std::vector<std::string>{"registry.reg"}, Entries());
    EXPECT_EQ(emu::RegistryFileBytes(), ReadHostFile(file_));
}

TEST_F(RegistryFileOnDiskTest, AReaderInADirectoryItCannotWriteReadsWithoutALock) {
    WriteValue(HKEY_LOCAL_MACHINE, kKey, TEXT("v"), Dword(1));
    std::string error;
    ASSERT_TRUE(emu::SaveRegistryFile(file_.string(), &error)) << error;
    // Root may write any directory: the reader is then another user (nobody).
    ASSERT_EQ(0, chmod(directory_.c_str(), geteuid() == 0 ? 0755 : 0555));
    // The user is changed in a child because the change cannot be undone, and the parent still
    // needs its rights to clean up.
    const pid_t child = fork();
    if (child == 0) {
        // The group goes first: after setuid the process no longer has the right to change it.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        std::string why;
        if (emu::LockRegistryFile(file_.string(), false, &why) != emu::kReadWithoutLock) _exit(3);
        if (emu::LockRegistryFile(file_.string(), true, &why) != -1) _exit(4);  // a writer needs it
        // The child inherited the parent's registry with the value in it, so it is emptied first;
        // the final read then proves that the value came from the file.
        emu::Reset();
        if (!emu::LoadRegistryFile(file_.string(), &why)) _exit(5);
        _exit(ReadValue(HKEY_LOCAL_MACHINE, kKey, TEXT("v")) == Dword(1) ? 0 : 6);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Write permission has to be back before TearDown, or the directory's content could not be
    // removed.
    ASSERT_EQ(0, chmod(directory_.c_str(), 0755));
    // A child killed by a signal has no exit status, so this is checked before the code is
    // compared.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "2 no other user, 3 no read without a lock, 4 a "
                                         "writer without one, 5 no load, 6 another value";
    EXPECT_EQ(std::vector<std::string>{"registry.reg"}, Entries()) << "no lock file was made";
}

}  // namespace
