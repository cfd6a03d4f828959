#pragma once

#include <string>

// Windows does not delete a running program's file, but lets it be moved: the
// file goes beside its folder, which it then no longer keeps from being
// removed, and is deleted at the next start of the PC. False, with an error
// text, when it cannot be moved.
bool MoveOwnProgramOutOfItsFolder(const std::wstring& program, const std::wstring& folder, std::wstring& errorText);
