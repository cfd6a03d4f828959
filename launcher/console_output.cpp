/*
 * Writes one line to standard output. For a console it goes out as UTF-16 through WriteConsoleW;
 * otherwise it goes out as UTF-8 bytes through WriteFile, so a log file or pipe receives UTF-8.
 * Failures are not reported.
 */
#include "console_output.h"

#include <windows.h>

#include <string>

namespace {

std::string ToUtf8(std::wstring_view text)
{
    if (text.empty()) {
        return {};
    }
    // A first call without a buffer returns the byte count needed; if the conversion fails, the
    // result is empty and nothing is written.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                        nullptr);
    return bytes;
}

}  // namespace

void WriteStandardOutputLine(std::wstring_view text)
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) {
        return;
    }

    std::wstring line(text);
    line += L'\n';

    DWORD mode = 0;
    if (GetConsoleMode(output, &mode)) {
        DWORD written = 0;
        WriteConsoleW(output, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }

    const std::string bytes = ToUtf8(line);
    const char* next = bytes.data();
    DWORD remaining = static_cast<DWORD>(bytes.size());
    // A write to a pipe may take fewer bytes than asked, so the loop goes on from where it
    // stopped; an error or a write of zero bytes ends it instead of looping forever.
    while (remaining > 0) {
        DWORD written = 0;
        if (!WriteFile(output, next, remaining, &written, nullptr) || written == 0) {
            return;
        }
        next += written;
        remaining -= written;
    }
}
