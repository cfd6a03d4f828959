#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// Creates the file, or truncates an existing one, and writes all bytes in one
// operation. The file gets normal attributes (writable, not read-only).
// On failure returns false and an error text that names the operation, the
// path and the system's reason.
bool WriteWholeFile(const std::wstring& path, std::string_view bytes, std::wstring& errorText);

// Removes a file when it goes out of scope; the result of the removal is ignored.
class ScopedFileRemoval {
public:
    explicit ScopedFileRemoval(std::wstring path) : path_(std::move(path)) {}
    ~ScopedFileRemoval() { DeleteFileW(path_.c_str()); }

    ScopedFileRemoval(const ScopedFileRemoval&) = delete;
    ScopedFileRemoval& operator=(const ScopedFileRemoval&) = delete;

private:
    std::wstring path_;
};
