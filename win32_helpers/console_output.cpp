/*
 * Writes one line to standard output, wide to a console and as UTF-8 to a file or pipe.
 */
#include "console_output.h"

#include "utf8_text.h"

#include <windows.h>

#include <string>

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
        // The wide call shows each character whatever the console's code page.
        WriteConsoleW(output, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }

    const std::string bytes = Utf8Bytes(line);
    const char* next = bytes.data();
    DWORD remaining = static_cast<DWORD>(bytes.size());
    // WriteFile may take fewer bytes than asked, so the rest is sent in a loop. A failure or a
    // zero-byte write stops it, so the loop cannot spin.
    while (remaining > 0) {
        DWORD written = 0;
        if (!WriteFile(output, next, remaining, &written, nullptr) || written == 0) {
            return;
        }
        next += written;
        remaining -= written;
    }
}
