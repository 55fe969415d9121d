// The creation of a log file's missing directories on random paths, in a
// scratch directory that holds the emulation's drives and the working
// directory: nothing is copied past the working buffer (ASan), every directory
// made is one the path names before a separator after its root, and the result
// says whether all of those exist.
//
// The program changes its working directory to the scratch directory: give
// libFuzzer absolute corpus and artifact paths (scripts/fuzz does).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/trace/trace_directories.h"
#include "base/wstring.h"
#include "fuzz/fuzz_check.h"
#include "testing.h"

namespace {

namespace fs = std::filesystem;

fs::path g_scratch;

fs::path Root() { return g_scratch / "root"; }
fs::path Work() { return g_scratch / "work"; }

// The units paths are made of come often: separators, dots, blanks, drive
// colons, letters of other cases and scripts.
std::u16string PathOf(const uint8_t* data, size_t size) {
    std::u16string path = fuzz::UnitsOf(data, size, u"\\\\\\//..  :aBc\u00E9\u00C9\u0416\u0436");
    path.resize(std::u16string_view(path.c_str()).size());  // the path ends at its NUL
    return path;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsRelative(const std::u16string& path) {
    const bool drive =
        path.size() >= 2 && path[1] == u':' &&
        ((path[0] >= u'a' && path[0] <= u'z') || (path[0] >= u'A' && path[0] <= u'Z'));
    return !path.empty() && !drive && !IsSeparator(path[0]);
}

// A relative path is resolved on the host's working directory, where ".."
// would climb out of the scratch directory.
bool Climbs(const std::u16string& path) {
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || IsSeparator(path[i])) {
            if (path.compare(start, i - start, u"..") == 0) return true;
            start = i + 1;
        }
    }
    return false;
}

// The root as the directory creation finds it: through the first backslash,
// or for a path that starts with one, the first backslash at position 3 or
// later. 0 when there is none.
size_t RootLength(const std::u16string& path) {
    const size_t from = !path.empty() && path[0] == u'\\' ? 3 : 0;
    const size_t found = path.find(u'\\', from);
    return found == std::u16string::npos ? 0 : found + 1;
}

// The host paths of the directories the path names: each prefix that ends
// before a separator after the root, with '/' written as '\'.
std::vector<std::string> NamedDirectories(const std::u16string& path, size_t root) {
    std::vector<std::string> named;
    std::u16string prefix = path.substr(0, root);
    for (size_t i = root; i < path.size(); ++i) {
        prefix += path[i] == u'/' ? u'\\' : path[i];
        if (i + 1 < path.size() && IsSeparator(path[i + 1])) named.push_back(emu::HostPath(prefix));
    }
    return named;
}

bool IsDirectory(const std::string& host) {
    std::error_code error;
    return !host.empty() && fs::is_directory(host, error);
}

std::set<std::string> DirectoriesBelow(const fs::path& top) {
    std::set<std::string> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(top, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
        if (it->is_directory(error)) found.insert(it->path().string());
    return found;
}

void Fresh(const fs::path& directory) {
    std::error_code error;
    fs::remove_all(directory, error);
    fs::create_directories(directory, error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char name[] = "/tmp/darure-fuzz-paths-XXXXXX";
    if (mkdtemp(name) == nullptr) fuzz::Fail("a scratch directory", "mkdtemp failed");
    g_scratch = name;
    Fresh(Work());
    if (chdir(Work().c_str()) != 0) fuzz::Fail("a working directory", Work().string());
    std::atexit([] {
        std::error_code error;
        fs::remove_all(g_scratch, error);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string path = PathOf(data, size);
    if (IsRelative(path) && Climbs(path)) return -1;  // keeps the input out of the corpus

    emu::Reset();
    Fresh(Root());
    Fresh(Work());
    emu::SetFileRoot(Root().string());  // and its drive C:
    const std::set<std::string> before = DirectoriesBelow(g_scratch);

    const HvBase::WString text(path.begin(), path.end());
    const bool created = HvBase::CreatePathDirectories(text.c_str());

    const size_t root = RootLength(path);
    const std::vector<std::string> named = NamedDirectories(path, root);
    const std::set<std::string> allowed(named.begin(), named.end());
    std::string detail = "path \"" + fuzz::Printable(path) + "\" (" + std::to_string(path.size()) +
                         " units), result " + (created ? "true" : "false");
    for (const std::string& dir : DirectoriesBelow(g_scratch)) {
        if (before.count(dir) != 0) continue;
        fuzz::Check(allowed.count(dir) != 0, "every directory made is one the path names",
                    detail + "\nmade " + dir);
    }

    const bool fits = !path.empty() && path.size() < 520 && root != 0;
    bool all_exist = true;
    for (const std::string& dir : named) all_exist = all_exist && IsDirectory(dir);
    if (created)
        fuzz::Check(fits && all_exist, "true only when every named directory exists", detail);
    else
        fuzz::Check(!fits || !all_exist, "false only when a named directory is missing", detail);
    return 0;
}
