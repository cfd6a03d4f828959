#include "script_run.h"

#include "child_process.h"
#include "console_code_page.h"
#include "console_output.h"
#include "exit_status.h"
#include "program_search.h"
#include "system_error.h"

#include <windows.h>

namespace {

const wchar_t kRunFailed[] = L"\u274C Gagal menjalankan script: ";

// /D: no AutoRun command from the registry runs first or changes the directory.
// /S with the path in doubled quotes: cmd strips the outer pair and keeps the path
// whole, even with spaces, "(", ")", "&" or "^".
std::wstring CmdCommandLine(const std::wstring& cmdPath, const std::wstring& scriptPath)
{
    return L"\"" + cmdPath + L"\" /D /S /C \"\"" + scriptPath + L"\"\"";
}

bool RunScript(const std::wstring& scriptPath, std::wstring& errorText)
{
    std::wstring cmdPath;
    if (!FindProgramOnSearchPath(L"cmd", cmdPath, errorText)) {
        return false;
    }
    // Windows' cmd, and every program that asks Windows whether to search the
    // current folder (NeedCurrentDirectoryForExePath), then finds programs on
    // PATH only, never in the current folder: the starting folder is mostly a
    // user's Downloads. cmd inherits the setting with this environment.
    if (!SetEnvironmentVariableW(L"NoDefaultCurrentDirectoryInExePath", L"1")) {
        errorText = L"SetEnvironmentVariable NoDefaultCurrentDirectoryInExePath: " + SystemErrorText(GetLastError());
        return false;
    }
    DWORD exitCode = 0;
    const ScopedConsoleOutputCodePage utf8Console(CP_UTF8);
    if (!RunAndWait(cmdPath, CmdCommandLine(cmdPath, scriptPath), exitCode, errorText)) {
        return false;
    }
    if (exitCode != 0) {
        errorText = ExitStatusText(exitCode);
        return false;
    }
    return true;
}

}  // namespace

bool RunScriptOnce(const std::wstring& scriptPath)
{
    std::wstring errorText;
    if (!RunScript(scriptPath, errorText)) {
        WriteStandardOutputLine(kRunFailed + errorText);
        return false;
    }
    return true;
}
