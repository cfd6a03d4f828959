#pragma once

#include <string_view>

// The provisioning script, exactly the bytes of its source file; generated at
// build time.
std::string_view EmbeddedScriptText();
