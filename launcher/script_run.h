#pragma once

#include <string>

// Runs the script file once with cmd on this console and waits for its end. A
// failed run (cmd not found or not started, or a non-zero exit status) is
// reported in the launcher's one line. Returns whether the run succeeded.
bool RunScriptOnce(const std::wstring& scriptPath);
