// The log file and debugger sinks against the platform's files (the
// emulation's mapped drives on POSIX, Wine's file system on Windows): the
// file prepared at every (re)configuration, lines appended whole, missing
// directories created with the trace's security descriptor.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/trace/trace.h"
#include "base/trace/trace_directories.h"
#include "tests/support/debug_capture.h"
#include "tests/support/file_support.h"
#include "tests/support/registry_support.h"
#include "tests/support/security_support.h"

#if !defined(_WIN32)
#include "testing.h"
#endif

namespace {

using HvBase::WString;
using test::Dword;
using test::kTraceKey;
using test::kTraceModuleKey;

const std::string kSeparator =
    "\r\n********************************************************************\r\n\r\n";

class TraceSinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ResetTestRegistry();  // first: on POSIX it also resets the file root
        scratch_ = std::make_unique<test::ScratchDirectory>();
        test::ClearDebugOutput();
    }
    void TearDown() override {
        test::ResetTestRegistry();
        scratch_.reset();
    }

    void Configure(DWORD params, const WString& directory, DWORD common = 0) {
        test::WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("EnableMask"), Dword(0xFFFFFFFF));
        test::WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("ParamsMask"), Dword(params));
        test::WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("TracePath"),
                         test::Text(REG_SZ, directory));
        test::WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("CommonFileFlag"), Dword(common));
    }
    WString Path(const WString& name) const { return scratch_->Path(name); }

    std::unique_ptr<test::ScratchDirectory> scratch_;
};

TEST_F(TraceSinksTest, MissingDirectoriesAreCreatedAndTheLineWritten) {
    Configure(HvBase::ParamFileSink, Path(TEXT("a\\b")));
    HvBase::CHvTrace trace(TEXT("DaRureDuzezaRur"));
    const WString log = Path(TEXT("a\\b\\DaRureDuzezaRur.log"));
    EXPECT_EQ("", test::ReadBytes(log)) << "prepared: created empty";
    trace.TraceW(HvBase::LevelError, TEXT("first %d"), 1);
    trace.TraceA(HvBase::LevelWarning, "second");
    EXPECT_EQ("E> first 1\r\nW> second\r\n", test::ReadBytes(log));
#if !defined(_WIN32)
    // The descriptor a directory was created with is recorded by the emulation only.
    const std::vector<BYTE> expected = test::TraceDirectoryDescriptor();
    ASSERT_FALSE(expected.empty());
    for (const WString& directory : {Path(TEXT("a")), Path(TEXT("a\\b"))}) {
        const std::u16string name(directory.begin(), directory.end());
        EXPECT_EQ(std::optional<std::vector<BYTE>>(expected), emu::DirectorySecurity(name));
    }
#endif
}

TEST_F(TraceSinksTest, OwnFileIsEmptiedOrKeptWithASeparator) {
    const WString log = Path(TEXT("DaRureDuzezaRur.log"));
    ASSERT_TRUE(test::WriteBytes(log, "old\r\n"));
    Configure(HvBase::ParamFileSink, Path(TEXT("")));
    HvBase::CHvTrace trace(TEXT("DaRureDuzezaRur"));
    EXPECT_EQ("", test::ReadBytes(log));
    trace.TraceA(8, "x");
    ASSERT_TRUE(trace.Reload());
    EXPECT_EQ("", test::ReadBytes(log)) << "emptied at every reload";

    Configure(HvBase::ParamFileSink | HvBase::ParamKeepLogFile, Path(TEXT("")));
    ASSERT_TRUE(test::WriteBytes(log, "old\r\n"));
    ASSERT_TRUE(trace.Reload());
    trace.TraceA(8, "x");
    ASSERT_TRUE(trace.Reload());
    EXPECT_EQ("old\r\n" + kSeparator + "E> x\r\n" + kSeparator, test::ReadBytes(log));
}

// A reload that cannot read the configuration changes nothing: the file is
// not emptied again and lines still go to it.
TEST_F(TraceSinksTest, FailedReloadLeavesTheFileAlone) {
    Configure(HvBase::ParamFileSink, Path(TEXT("")));
    HvBase::CHvTrace trace(TEXT("DaRureDuzezaRur"));
    trace.TraceA(8, "kept");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, test::kTraceServiceKey);
    ASSERT_FALSE(test::KeyExists(HKEY_LOCAL_MACHINE, kTraceKey));
    EXPECT_FALSE(trace.Reload());
    trace.TraceA(8, "after");
    EXPECT_EQ("E> kept\r\nE> after\r\n", test::ReadBytes(Path(TEXT("DaRureDuzezaRur.log"))));
}

// A log viewer holds the file open for reading while lines are written and
// the trace reloads; it shares reading and writing, as viewers do, so the
// trace's opens must share reading.
TEST_F(TraceSinksTest, LinesReachTheFileWhileAViewerHoldsItOpen) {
    Configure(HvBase::ParamFileSink | HvBase::ParamKeepLogFile, Path(TEXT("")));
    HvBase::CHvTrace trace(TEXT("DaRureDuzezaRur"));
    const test::Handle viewer = test::Open(Path(TEXT("DaRureDuzezaRur.log")), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    ASSERT_TRUE(viewer.Valid());
    trace.TraceA(8, "one");
    ASSERT_TRUE(trace.Reload());
    trace.TraceW(8, TEXT("two"));
    EXPECT_EQ(kSeparator + "E> one\r\n" + kSeparator + "E> two\r\n", test::ReadRest(viewer));
}

TEST_F(TraceSinksTest, CommonFileIsNeverEmptiedNorSeparated) {
    const WString log = Path(TEXT("HvTrace.log"));
    for (DWORD keep : {DWORD{0}, DWORD{HvBase::ParamKeepLogFile}}) {
        SCOPED_TRACE(keep);
        ASSERT_TRUE(test::WriteBytes(log, "other module\r\n"));
        Configure(HvBase::ParamFileSink | keep, Path(TEXT("")), 1);
        HvBase::CHvTrace trace(TEXT("DaRureDuzezaRur"));
        trace.TraceA(8, "x");
        ASSERT_TRUE(trace.Reload());
        EXPECT_EQ("other module\r\n[DaRureDuzezaRur] E> x\r\n", test::ReadBytes(log));
    }
}

TEST_F(TraceSinksTest, CommonFileNameWithMixedSeparators) {
    Configure(HvBase::ParamFileSink, Path(TEXT("")), 1);
    const WString log = Path(TEXT("c/d\\shared.txt"));
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceModuleKey, TEXT("CommonFileName"),
                     test::Text(REG_SZ, log));
    HvBase::CHvTrace trace(TEXT("DaRureDuzezaRur"));
    trace.TraceA(8, "x");
    EXPECT_EQ("[DaRureDuzezaRur] E> x\r\n", test::ReadBytes(Path(TEXT("c\\d\\shared.txt"))));
}

// Every directory of the shared file's path is created, the last one too when
// the name ends with a separator (then no file can be opened), each once when
// separators are doubled; nothing else appears.
TEST_F(TraceSinksTest, CommonFileNameEndingInOrDoublingSeparators) {
    const struct {
        const char* what;
        LPCWSTR name;                      // below the scratch directory
        std::vector<std::string> entries;  // what is there afterwards
        LPCWSTR file;                      // where the line lands, or nothing
    } cases[] = {
        {"ends with a backslash", TEXT("a\\b\\"), {"a/", "a/b/"}, nullptr},
        {"ends with a slash", TEXT("a\\b/"), {"a/", "a/b/"}, nullptr},
        {"ends with two backslashes", TEXT("a\\b\\\\"), {"a/", "a/b/"}, nullptr},
        {"doubled backslashes",
         TEXT("a\\\\b\\\\c.log"),
         {"a/", "a/b/", "a/b/c.log"},
         TEXT("a\\b\\c.log")},
        {"doubled slashes and a mixed pair",
         TEXT("a//b/\\c.log"),
         {"a/", "a/b/", "a/b/c.log"},
         TEXT("a\\b\\c.log")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_ = std::make_unique<test::ScratchDirectory>();
        Configure(HvBase::ParamFileSink, Path(TEXT("")), 1);
        test::WriteValue(HKEY_LOCAL_MACHINE, kTraceModuleKey, TEXT("CommonFileName"),
                         test::Text(REG_SZ, Path(c.name)));
        {
            HvBase::CHvTrace trace(TEXT("DaRureDuzezaRur"));
            trace.TraceA(8, "x");
        }
        EXPECT_EQ(c.entries, scratch_->Entries());
        if (c.file != nullptr) {
            EXPECT_EQ("[DaRureDuzezaRur] E> x\r\n",
                      test::ReadBytes(Path(c.file)).value_or("(no file)"));
        }
    }
}

TEST_F(TraceSinksTest, BreakLevelGoesToEverySinkAndThenTheNote) {
    const std::string note =
        "W> A break is requested after last output, but ommitted in release.\n";
    Configure(HvBase::ParamFileSink | HvBase::ParamDebuggerSink, Path(TEXT("")));
    {
        HvBase::CHvTrace trace(TEXT("DaRureDuzezaRur"));
        test::ClearDebugOutput();
        trace.TraceA(HvBase::LevelBreak, "b");
        EXPECT_EQ("b\r\nb\r\n" + note, test::DebugOutput());
        EXPECT_EQ("b\r\n", test::ReadBytes(Path(TEXT("DaRureDuzezaRur.log"))));
    }
    Configure(HvBase::ParamFileSink, Path(TEXT("")));
    HvBase::CHvTrace trace(TEXT("DaRureDuzezaRur"));
    test::ClearDebugOutput();
    trace.TraceA(HvBase::LevelBreak, "b");
    EXPECT_EQ("b\r\n" + note, test::DebugOutput()) << "the debugger sees it without its sink";
}

TEST_F(TraceSinksTest, UnopenableFileDropsTheLineForThatSinkOnly) {
    // A directory of that name stands where the file should be.
    CreateDirectoryW(Path(TEXT("DaRureDuzezaRur.log")).c_str(), nullptr);
    Configure(HvBase::ParamFileSink | HvBase::ParamDebuggerSink, Path(TEXT("")));
    HvBase::CHvTrace trace(TEXT("DaRureDuzezaRur"));
    test::ClearDebugOutput();
    // The failed open sets the last error (5); the caller's value survives every call.
    const DWORD caller = 1234;
    SetLastError(caller);
    trace.TraceA(8, "still here");
    EXPECT_EQ(caller, GetLastError());
    EXPECT_EQ("E> still here\r\n", test::DebugOutput());
    trace.TraceW(8, TEXT("%s"), TEXT("wide"));
    EXPECT_EQ(caller, GetLastError());
    const BYTE block[4] = {1, 2, 3, 4};
    trace.TraceDump(8, TEXT("D"), block, sizeof block, 0);
    EXPECT_EQ(caller, GetLastError());
    EXPECT_TRUE(trace.Reload());
    EXPECT_EQ(caller, GetLastError());
}

TEST_F(TraceSinksTest, CreatePathDirectoriesRootsAndLimits) {
    // Forward slashes only: no root backslash, nothing is created.
    const WString forward = Path(TEXT("f/g/x.log"));
    WString slashed = forward;
    for (auto& c : slashed)
        if (c == TEXT('\\')) c = TEXT('/');
    const auto exists = [&](LPCWSTR name) {  // creates it when it does not
        return !CreateDirectoryW(Path(name).c_str(), nullptr) &&
               GetLastError() == ERROR_ALREADY_EXISTS;
    };
    EXPECT_FALSE(HvBase::CreatePathDirectories(slashed.c_str()));
    EXPECT_FALSE(exists(TEXT("f")));

    EXPECT_FALSE(HvBase::CreatePathDirectories(TEXT("")));
    EXPECT_FALSE(HvBase::CreatePathDirectories(TEXT("no-separator.log")));

    const WString existing = Path(TEXT("e\\x.log"));
    EXPECT_TRUE(HvBase::CreatePathDirectories(existing.c_str()));
    EXPECT_TRUE(HvBase::CreatePathDirectories(Path(TEXT("e\\deeper\\x.log")).c_str()))
        << "an existing directory does not stop the deeper ones";
    EXPECT_TRUE(test::WriteBytes(Path(TEXT("e\\deeper\\x.log")), "ok"));

    // A path of more than 519 characters is refused before anything is created;
    // one of 519 starts creating (deep directories may still fail on the path
    // length limits of the platform).
    const auto nested = [&](size_t length, LPCWSTR component) {
        WString path = Path(TEXT(""));
        while (path.size() + 2 <= length) path += component;
        while (path.size() < length) path += TEXT("f");
        return path;
    };
    EXPECT_FALSE(HvBase::CreatePathDirectories(nested(520, TEXT("p\\")).c_str()));
    EXPECT_FALSE(HvBase::CreatePathDirectories(nested(600, TEXT("q\\")).c_str()));
    EXPECT_FALSE(exists(TEXT("p")));
    EXPECT_FALSE(exists(TEXT("q")));
    HvBase::CreatePathDirectories(nested(519, TEXT("d\\")).c_str());
    EXPECT_TRUE(exists(TEXT("d")));
}

TEST(DirectorySecurityTest, DescriptorIsTheFixedOne) {
    const PSECURITY_DESCRIPTOR descriptor = HvBase::GetDirectorySecurity();
    ASSERT_NE(nullptr, descriptor);
    ASSERT_TRUE(IsValidSecurityDescriptor(descriptor));
    const std::vector<BYTE> expected = test::TraceDirectoryDescriptor();
    ASSERT_FALSE(expected.empty());
    const auto* bytes = static_cast<const BYTE*>(descriptor);
    EXPECT_EQ(expected, std::vector<BYTE>(bytes, bytes + expected.size()));
    HeapFree(GetProcessHeap(), 0, descriptor);
}

}  // namespace
