#pragma once

#include <string_view>

// The program that removes the installation (uninstaller/), exactly the bytes
// of its build; generated at build time. The script puts it in the service's
// folder, where the entry in Apps & features names it.
std::string_view EmbeddedRemovalProgram();
