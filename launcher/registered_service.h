#pragma once

#include <string>

// The folder of the program that the Windows service zembrali is registered
// with (its own folder, which the service's set-up made). False, with an error
// text, when the service is not registered or its registration cannot be read.
bool ReadRegisteredServiceFolder(std::wstring& folder, std::wstring& errorText);
