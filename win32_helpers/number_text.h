#pragma once

#include <cstddef>
#include <string>

// The digits of an unsigned number, written without the C runtime's formatting
// functions, which would bring a whole printf engine (floating point included)
// into the installer.
std::wstring DecimalDigits(unsigned long value);

// Lowercase hexadecimal digits without a prefix, padded with zeros to at least
// minimumWidth digits.
std::wstring HexDigits(unsigned long value, std::size_t minimumWidth = 1);
