/*
 * Pauses before a console window closes with the launcher. It goes on only when standard input is
 * a console and this process is that console's only one. It then prompts, reads until a line ends,
 * and restores the input mode.
 */
#include "close_prompt.h"

#include "console_output.h"

#include <windows.h>

void HoldConsoleOpenIfOwned()
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input == nullptr || input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) {
        return;
    }
    DWORD processes[2] = {};
    // Two slots are enough. A count of 1 means this process alone; 2 or more means a shell shares
    // the console; 0 means failure.
    if (GetConsoleProcessList(processes, 2) != 1) {
        return;
    }

    WriteStandardOutputLine(L"Tekan Enter untuk menutup jendela ini...");
    // Drops keys typed earlier so that they cannot end the wait at once.
    FlushConsoleInputBuffer(input);
    SetConsoleMode(input, ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
    wchar_t buffer[64];
    DWORD read = 0;
    // A line read ends with Enter; an empty read means the console went away.
    while (ReadConsoleW(input, buffer, sizeof buffer / sizeof buffer[0], &read, nullptr) && read > 0) {
        // A line longer than 64 characters arrives over several reads. Waiting goes on until a
        // read ends with the line end.
        if (buffer[read - 1] == L'\n' || buffer[read - 1] == L'\r') {
            break;
        }
    }
    SetConsoleMode(input, mode);
}
