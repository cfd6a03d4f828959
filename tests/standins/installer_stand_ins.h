#pragma once

// What the Node.js and Git installers leave on the PC: the stand-in programs in
// the folders where the real installers put them, under %ProgramFiles%.

#include <string>

namespace standin {

// Copies programs of the test world (world setting standin-programs) into a folder.
bool InstallPrograms(const std::wstring& folder, std::initializer_list<const wchar_t*> files);

}  // namespace standin
