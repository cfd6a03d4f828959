/*
 * Converts wide text to UTF-8 in two passes.
 */
#include "utf8_text.h"

#include <windows.h>

std::string Utf8Bytes(std::wstring_view text)
{
    if (text.empty()) {
        return {};
    }
    // With no output buffer, the call only returns the byte count needed. The second call fills a
    // string of that size.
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
