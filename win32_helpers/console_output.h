#pragma once

#include <string_view>

// Writes one line (the text and a line feed) to standard output: through the
// console's wide-character call when standard output is a console, so that every
// character shows whatever the code page; as UTF-8 bytes otherwise.
void WriteStandardOutputLine(std::wstring_view text);
