// Prints its argument and the console's output code page, for instance
// "after-run=850": what a probe script or a command line shows of the page
// that the console has at that moment.
//
//   output_code_page.exe <label>
//
// (Wine's chcp answers with the console's input code page, which the launcher
// leaves alone.)

#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        return 2;
    }
    std::string line;
    for (const wchar_t* character = argv[1]; *character != L'\0'; ++character) {
        line += static_cast<char>(*character);
    }
    line += std::to_string(GetConsoleOutputCP()) + "\r\n";
    DWORD written = 0;
    return WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written,
                     nullptr)
               ? 0
               : 3;
}
