// File helpers for tests that run on both builds. They use only Win32 calls,
// except for where a test's scratch directory lies: below the temporary
// directory on Windows; on POSIX on drive C: of the emulated file system,
// moved to a fresh host directory (see ScratchDirectory), whose content a
// test may list.
#pragma once

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/wstring.h"
#include "platform/win32.h"

#if !defined(_WIN32)
#include <cstdlib>

#include "testing.h"
#endif

namespace test {

using HvBase::WString;

// Owns one file handle and closes it at the end of its scope.
class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle() { Close(); }
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    Handle& operator=(Handle&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    HANDLE Get() const { return handle_; }
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    void Close() {
        if (Valid()) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

inline Handle Open(const WString& path, DWORD access, DWORD share, DWORD disposition) {
    return Handle(CreateFileW(path.c_str(), access, share, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
}

inline bool Write(const Handle& file, std::string_view bytes) {
    DWORD written = 0;
    return WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) &&
           written == bytes.size();
}

// What is left to read through an open handle, from its position on.
inline std::string ReadRest(const Handle& file) {
    std::string content;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr) && read != 0)
        content.append(buffer, read);
    return content;
}

// The whole content of a file, or nothing when it cannot be read.
inline std::optional<std::string> ReadBytes(const WString& path) {
    const Handle file = Open(path, GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (!file.Valid()) return std::nullopt;
    return ReadRest(file);
}

// Creates or empties the file and writes `bytes` to it.
inline bool WriteBytes(const WString& path, std::string_view bytes) {
    const Handle file = Open(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
    return file.Valid() && Write(file, bytes);
}

// A fresh, empty directory for one test, removed with its content at the
// end. On POSIX the emulated system first returns to its start (emu::Reset)
// and its file root moves to a new host directory, so a test sees nothing of
// the tests before it; the directory is C:\scratch there.
class ScratchDirectory {
public:
    ScratchDirectory() {
#if defined(_WIN32)
        static unsigned counter = 0;
        WCHAR temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, temp);
        // The counter of the performance clock as well as the process id: Wine
        // reuses process ids, and a tree deeper than MAX_PATH may outlive its run.
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        base_ = WString(temp) + TEXT("darure-") + std::to_wstring(GetCurrentProcessId()) +
                TEXT("-") + std::to_wstring(++counter) + TEXT("-") + std::to_wstring(now.QuadPart);
        host_ = base_;
#else
        emu::Reset();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "darure-files-XXXXXX").string();
        host_ = mkdtemp(pattern.data());
        emu::SetFileRoot(host_.string());
        base_ = TEXT("C:\\scratch");
#endif
        CreateDirectoryW(base_.c_str(), nullptr);
        base_ += TEXT("\\");
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(host_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    // The Windows path of `name` in the directory.
    WString Path(const WString& name) const { return base_ + name; }

    // Everything below the directory, sorted: paths relative to it with '/'
    // between components, a directory's with a '/' at its end.
    std::vector<std::string> Entries() const {
        const WString directory = base_.substr(0, base_.size() - 1);
#if defined(_WIN32)
        const std::filesystem::path top = directory;
#else
        const std::filesystem::path top =
            emu::HostPath(std::u16string(directory.begin(), directory.end()));
#endif
        std::vector<std::string> entries;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(top, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            std::string entry = it->path().lexically_relative(top).generic_string();
            if (it->is_directory()) entry += '/';
            entries.push_back(std::move(entry));
        }
        std::sort(entries.begin(), entries.end());
        return entries;
    }

private:
    WString base_;  // ends in a backslash
    std::filesystem::path host_;
};

}  // namespace test
