// Presses Ctrl+C on the console it runs in, as a keyboard gives it to the
// console: the key records of Ctrl and C, with the control character of Ctrl+C.
//
//   console_ctrl_c.exe
//
// The harness starts it on the pseudo console of a running program
// (ConsoleProcess::PressCtrlC). The console turns the key into its signal while
// its input mode processes Ctrl+C; otherwise a reader gets the control
// character. (Typed into Wine's pseudo console as a byte, 0x03 ends the console
// host's input instead; see docs/test-world.md.)

#include <windows.h>

namespace {

INPUT_RECORD Key(WORD virtualKey, wchar_t character, bool down)
{
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
    record.Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    record.Event.KeyEvent.dwControlKeyState = down || virtualKey != VK_CONTROL ? LEFT_CTRL_PRESSED : 0;
    return record;
}

}  // namespace

int wmain()
{
    const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) {
        return 2;
    }
    const INPUT_RECORD keys[] = {Key(VK_CONTROL, 0, true), Key('C', 0x03, true), Key('C', 0x03, false),
                                 Key(VK_CONTROL, 0, false)};
    DWORD written = 0;
    const BOOL ok = WriteConsoleInputW(input, keys, sizeof keys / sizeof keys[0], &written);
    CloseHandle(input);
    return ok && written == sizeof keys / sizeof keys[0] ? 0 : 3;
}
