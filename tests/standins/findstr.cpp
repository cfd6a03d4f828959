// Stand-in for findstr.exe, for what the script uses: "findstr [/I] TEXT [FILE]".
// Reads the file or standard input, prints every line that contains TEXT whole,
// exits 0 when a line matched and 1 otherwise. TEXT must be one word: real findstr
// would treat words separated by spaces as alternatives.

#include "standin.h"

#include <windows.h>

#include <algorithm>

namespace {

char LowerAscii(char character)
{
    // Only ASCII A to Z are folded; every other byte, including each byte of a UTF-8 sequence, is
    // compared unchanged.
    return (character >= 'A' && character <= 'Z') ? static_cast<char>(character - 'A' + 'a') : character;
}

bool Contains(const std::string& line, const std::string& text, bool ignoreCase)
{
    if (!ignoreCase) {
        return line.find(text) != std::string::npos;
    }
    // The text is never empty here because wmain refuses an empty search text, so an empty text
    // never counts as a match on every line.
    return std::search(line.begin(), line.end(), text.begin(), text.end(), [](char left, char right) {
               return LowerAscii(left) == LowerAscii(right);
           }) != line.end();
}

std::string ReadStandardInput()
{
    std::string bytes;
    char buffer[8192];
    DWORD read = 0;
    // Reading stops when ReadFile fails, for example on a closed pipe, or when it reports zero
    // bytes at the end of the input.
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &read, nullptr) && read > 0) {
        bytes.append(buffer, read);
    }
    return bytes;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::vector<std::wstring> arguments = standin::RecordCall(L"findstr", argc, argv);
    bool ignoreCase = false;
    std::vector<std::wstring> operands;
    for (const std::wstring& argument : arguments) {
        // Repeating /I is accepted, and any other argument starting with a slash is refused.
        if (standin::EqualsIgnoringCase(argument, L"/i")) {
            ignoreCase = true;
        } else if (!argument.empty() && argument[0] == L'/') {
            standin::Refuse(L"findstr", L"unsupported option " + argument);
        } else {
            operands.push_back(argument);
        }
    }
    if (operands.empty() || operands.size() > 2) {
        standin::Refuse(L"findstr", L"expected a search text and at most one file");
    }
    if (operands[0].empty() || operands[0].find(L' ') != std::wstring::npos) {
        standin::Refuse(L"findstr", L"search text must be one word: " + operands[0]);
    }
    const std::string text = standin::ToUtf8(operands[0]);

    std::string input;
    if (operands.size() == 2) {
        bool ok = false;
        input = standin::ReadFileBytes(operands[1], ok);
        if (!ok) {
            // A file that cannot be read exits 1, the same code as no match.
            standin::WriteErr("FINDSTR: Cannot open " + standin::ToUtf8(operands[1]) + "\r\n");
            return 1;
        }
    } else {
        input = ReadStandardInput();
    }

    bool matched = false;
    std::size_t start = 0;
    // Empty input never enters the loop and exits 1; a final "\n" leaves no empty last line to
    // test.
    while (start < input.size()) {
        std::size_t end = input.find('\n', start);
        const bool terminated = end != std::string::npos;
        if (!terminated) {
            end = input.size();
        }
        // A "\r" before the "\n" stays in the line and is printed back, so "a\r\n" comes out as
        // "a\r\n" and an unterminated last line "b" comes out as "b\r\n".
        std::string line = input.substr(start, end - start);
        if (Contains(line, text, ignoreCase)) {
            matched = true;
            standin::WriteOut(terminated ? line + "\n" : line + "\r\n");
        }
        start = end + 1;
    }
    return matched ? 0 : 1;
}
