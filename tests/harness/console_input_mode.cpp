// Prints its argument and the input mode of its console in hexadecimal, for
// instance "after-run=1f7": what a command line around the installer shows of
// the mode that the console has at that moment.
//
//   console_input_mode.exe <label>

#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        return 2;
    }
    const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) {
        return 3;
    }
    CloseHandle(input);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%lx", static_cast<unsigned long>(mode));
    std::string line;
    for (const wchar_t* character = argv[1]; *character != L'\0'; ++character) {
        line += static_cast<char>(*character);
    }
    line += std::string(digits) + "\r\n";
    DWORD written = 0;
    return WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written,
                     nullptr)
               ? 0
               : 4;
}
