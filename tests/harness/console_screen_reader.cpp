// Writes what the screen of the console it runs in shows, as UTF-8: each row of
// the screen buffer without its trailing spaces, one line feed after each, and
// no empty rows at the end.
//
//   console_screen_reader.exe
//
// The harness starts it on the pseudo console of a running program, with its
// standard output a pipe, to read what the operator sees there: the console's
// output stream shows what was drawn over time, not what is left on the screen
// (after a "cls", say).

#include <windows.h>

#include <string>

int wmain()
{
    const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info)) {
        return 2;
    }
    std::wstring text;
    std::size_t lengthWithoutEmptyRows = 0;
    for (SHORT row = 0; row < info.dwSize.Y; ++row) {
        std::wstring characters(static_cast<std::size_t>(info.dwSize.X), L' ');
        DWORD read = 0;
        if (!ReadConsoleOutputCharacterW(screen, characters.data(), static_cast<DWORD>(characters.size()),
                                         COORD{0, row}, &read)) {
            return 3;
        }
        characters.resize(read);
        characters.erase(characters.find_last_not_of(L' ') + 1);
        text += characters + L"\n";
        if (!characters.empty()) {
            lengthWithoutEmptyRows = text.size();
        }
    }
    text.resize(lengthWithoutEmptyRows);

    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                        nullptr);
    DWORD written = 0;
    return WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) && written == bytes.size()
               ? 0
               : 4;
}
