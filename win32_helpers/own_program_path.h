#pragma once

#include <string>

// This program's own file, and the folder it lies in. False, with an error
// text, when Windows cannot say.
bool ReadOwnProgram(std::wstring& program, std::wstring& folder, std::wstring& errorText);
