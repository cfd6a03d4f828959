#include "credentials_prompt.h"

#include "console_answer.h"
#include "unique_handle.h"

#include <windows.h>

#include <string>

namespace {

struct Credential {
    const wchar_t* name;
    const wchar_t* question;
    AnswerEcho echo;
};

const Credential kAccount{L"USER", L"Akun Git (USER): ", AnswerEcho::kShown};
const Credential kToken{L"TOKEN", L"Token akses (TOKEN): ", AnswerEcho::kHidden};

bool IsMissing(const Credential& credential)
{
    // The size of the value with its terminating null: 0 for a missing setting,
    // 1 for an empty one.
    return GetEnvironmentVariableW(credential.name, nullptr, 0) <= 1;
}

bool StandardInputIsConsole(HANDLE input)
{
    DWORD mode = 0;
    return input != nullptr && input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode);
}

void Ask(const Credential& credential, HANDLE input, HANDLE output)
{
    std::wstring answer;
    switch (AskOnConsole(input, output, credential.question, credential.echo, answer)) {
    case AnswerEnd::kCtrlC:
        // As the system's handling of Ctrl+C ends a program; the console's input
        // mode is back already.
        ExitProcess(STATUS_CONTROL_C_EXIT);
    case AnswerEnd::kEnter:
        // A setting that cannot be made stays missing, and the script says so.
        if (!answer.empty()) {
            SetEnvironmentVariableW(credential.name, answer.c_str());
        }
        return;
    case AnswerEnd::kConsoleUnusable:
        return;
    }
}

}  // namespace

void AskForMissingRepositoryCredentials()
{
    const bool accountMissing = IsMissing(kAccount);
    const bool tokenMissing = IsMissing(kToken);
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if ((!accountMissing && !tokenMissing) || !StandardInputIsConsole(input)) {
        return;
    }
    // The questions go to the console itself, also when standard output is
    // redirected to a log.
    const UniqueHandle output(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
    if (!output.IsValid()) {
        return;
    }
    if (accountMissing) {
        Ask(kAccount, input, output.Get());
    }
    if (tokenMissing) {
        Ask(kToken, input, output.Get());
    }
}
