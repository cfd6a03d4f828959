#pragma once

#include <string_view>

// The program of the Windows service zembrali (service/), exactly the bytes of
// its build; generated at build time. The script puts it in place.
std::string_view EmbeddedServiceProgram();
