#pragma once

#include <string>

// Finds a program by name the way the launcher is allowed to run it: through the
// directories of PATH, trying each extension of PATHEXT.
//
// A program that would be found relative to the current directory is never
// returned: neither one reached through a relative PATH entry, nor one lying in
// the current directory itself (where CreateProcess would look first) unless it
// is the very file that the search path yields.
//
// Returns true and the program's full path, or false and an error text that names
// the program and the reason.
bool FindProgramOnSearchPath(const std::wstring& name, std::wstring& fullPath, std::wstring& errorText);
