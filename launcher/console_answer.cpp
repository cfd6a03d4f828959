#include "console_answer.h"

#include "console_input_mode.h"

namespace {

// Cleared while the answer is typed: the console's own line editing and echo
// (every key comes to the read as it is typed, and nothing shows unless it is
// written here), the signal for Ctrl+C (it comes as its control character), and
// escape sequences for keys (an arrow would bring "[A").
constexpr DWORD kKeyByKeyCleared =
    ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT;

constexpr wchar_t kCtrlC = 0x03;
constexpr wchar_t kBackspace = 0x08;
// Backspace as a terminal sends it, and Ctrl+Backspace.
constexpr wchar_t kDelete = 0x7F;

void Write(HANDLE output, std::wstring_view text)
{
    DWORD written = 0;
    WriteConsoleW(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Takes back the last character, both halves of one outside the basic plane.
void RemoveLastCharacter(std::wstring& answer)
{
    const bool pair = answer.size() >= 2 && IS_LOW_SURROGATE(answer.back()) &&
                      IS_HIGH_SURROGATE(answer[answer.size() - 2]);
    answer.resize(answer.size() - (pair ? 2 : 1));
}

AnswerEnd ReadKeys(HANDLE input, HANDLE output, AnswerEcho echo, std::wstring& answer)
{
    for (;;) {
        wchar_t key = 0;
        DWORD read = 0;
        // A read that brings no character: the console's input has ended.
        if (!ReadConsoleW(input, &key, 1, &read, nullptr) || read == 0) {
            return AnswerEnd::kConsoleUnusable;
        }
        if (key == kCtrlC) {
            return AnswerEnd::kCtrlC;
        }
        if (key == L'\r' || key == L'\n') {
            return AnswerEnd::kEnter;
        }
        if (key == kBackspace || key == kDelete) {
            if (!answer.empty()) {
                RemoveLastCharacter(answer);
                if (echo == AnswerEcho::kShown) {
                    Write(output, L"\b \b");
                }
            }
            continue;
        }
        // Tab, Escape and the like are no part of an account or a token.
        if (key < L' ') {
            continue;
        }
        answer += key;
        if (echo == AnswerEcho::kShown) {
            Write(output, std::wstring_view(&key, 1));
        }
    }
}

}  // namespace

AnswerEnd AskOnConsole(HANDLE input, HANDLE output, std::wstring_view question, AnswerEcho echo,
                       std::wstring& answer)
{
    answer.clear();
    AnswerEnd end = AnswerEnd::kConsoleUnusable;
    {
        const ScopedConsoleInputMode keyByKey(input, kKeyByKeyCleared);
        // A console that keeps its echo would show the token: it is not asked.
        if (!keyByKey.Applied()) {
            return AnswerEnd::kConsoleUnusable;
        }
        Write(output, question);
        end = ReadKeys(input, output, echo, answer);
    }
    if (end != AnswerEnd::kEnter) {
        answer.clear();
    }
    Write(output, end == AnswerEnd::kCtrlC ? L"^C\r\n" : L"\r\n");
    return end;
}
