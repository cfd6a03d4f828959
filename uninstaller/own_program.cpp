/*
 * Moves the running program's file beside its folder, replacing any earlier file there, then marks
 * it for deletion at the next restart.
 */
#include "own_program.h"

#include "system_error.h"

#include <windows.h>

bool MoveOwnProgramOutOfItsFolder(const std::wstring& program, const std::wstring& folder, std::wstring& errorText)
{
    const std::wstring aside = folder + L".removed-at-restart.exe";
    if (!MoveFileExW(program.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        errorText = program + L": " + SystemErrorText(GetLastError());
        return false;
    }
    // With a null target, this flag deletes the file when Windows next starts.
    if (!MoveFileExW(aside.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
        errorText = aside + L": " + SystemErrorText(GetLastError());
        return false;
    }
    return true;
}
