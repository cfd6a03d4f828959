#pragma once

#include <string>
#include <vector>

// Removes a folder with everything it holds, read-only files included, whatever
// the length of the paths in it, except the one file given (empty: none). A
// link inside it (a junction, a symbolic link) is removed, never what it points
// to. Everything that stays is added to the list: each file that cannot be
// removed (one that a program holds open), and each folder that stays for
// another reason. A folder that is not there counts as removed.
void RemoveFolder(const std::wstring& folder, const std::wstring& except, std::vector<std::wstring>& left);
