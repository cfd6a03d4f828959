/*
 * Builds the digits least significant first, pads them, then reverses. Example: 255 in base 16 at
 * width 4 gives ff, padded to ff00, returned as 00ff.
 */
#include "number_text.h"

namespace {

std::wstring Digits(unsigned long value, unsigned long base, std::size_t minimumWidth)
{
    static constexpr wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring reversed;
    // The do-while gives zero its single digit 0.
    do {
        reversed += kDigits[value % base];
        value /= base;
    } while (value != 0);
    if (reversed.size() < minimumWidth) {
        reversed.append(minimumWidth - reversed.size(), L'0');
    }
    return std::wstring(reversed.rbegin(), reversed.rend());
}

}  // namespace

std::wstring DecimalDigits(unsigned long value) { return Digits(value, 10, 1); }

std::wstring HexDigits(unsigned long value, std::size_t minimumWidth) { return Digits(value, 16, minimumWidth); }
