#pragma once

#include <string>
#include <string_view>

// The text as UTF-8 bytes; empty for an empty text or one that cannot be
// converted.
std::string Utf8Bytes(std::wstring_view text);
