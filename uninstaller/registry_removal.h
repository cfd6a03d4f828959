#pragma once

#include <string>
#include <vector>

// Removes keys of the machine's registry (HKLM, its 64-bit view) with all they
// hold; a key that is not there counts as removed. Each key that stays is
// added to the list, as HKLM\<key>.
void RemoveRegistryKeys(const std::vector<std::wstring>& keys, std::vector<std::wstring>& left);
