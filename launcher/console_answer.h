#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// How the typed answer shows: as typed, or not at all (no character, no mark).
enum class AnswerEcho { kShown, kHidden };

// How the answer ended.
enum class AnswerEnd {
    kEnter,          // the operator pressed Enter: the answer is complete
    kCtrlC,          // the operator pressed Ctrl+C
    kConsoleUnusable // the console's input ended or could not be read, or the
                     // console could not be switched to reading key by key
                     // (then nothing is asked): no answer
};

// Writes the question to the console output and reads the answer from the
// console input key by key: Backspace takes back the last character, Enter ends
// the answer, other control keys are ignored. The console's line editing and
// echo are off meanwhile, and Ctrl+C comes as a key rather than as a signal, so
// that the input mode is put back on every way out before this returns. A line
// end (after Ctrl+C, "^C" and a line end) then follows the question on the
// console.
AnswerEnd AskOnConsole(HANDLE input, HANDLE output, std::wstring_view question, AnswerEcho echo,
                       std::wstring& answer);
