#include "pm2_pipes.h"

#include "number_text.h"
#include "system_error.h"
#include "unique_handle.h"

namespace {

// PM2's daemon keeps a few instances of each pipe waiting; a pipe whose every
// instance stays busy this long is not asked.
const int kBusyAttempts = 5;
const DWORD kBusyWait = 1000;

}  // namespace

bool FindPipeServer(const wchar_t* pipe, PipeServer& server, std::wstring& errorText)
{
    server = {};
    for (int attempt = 0; attempt < kBusyAttempts; ++attempt) {
        // Identification only: a server that is not PM2's learns who asked, and
        // can do nothing in the name of the system or an administrator.
        UniqueHandle client(CreateFileW(pipe, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
        if (client.IsValid()) {
            ULONG processId = 0;
            if (!GetNamedPipeServerProcessId(client.Get(), &processId)) {
                errorText = std::wstring(pipe) + L": GetNamedPipeServerProcessId: " + SystemErrorText(GetLastError());
                return false;
            }
            server.listening = true;
            server.processId = processId;
            return true;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            return true;
        }
        if (error != ERROR_PIPE_BUSY) {
            errorText = std::wstring(pipe) + L": " + SystemErrorText(error);
            return false;
        }
        WaitNamedPipeW(pipe, kBusyWait);
    }
    errorText = std::wstring(pipe) + L": " + SystemErrorText(ERROR_PIPE_BUSY);
    return false;
}

std::wstring ProcessDescription(DWORD processId)
{
    std::wstring description = L"proses " + DecimalDigits(processId);
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    wchar_t program[MAX_PATH * 2];
    DWORD length = static_cast<DWORD>(sizeof program / sizeof program[0]);
    if (process.IsValid() && QueryFullProcessImageNameW(process.Get(), 0, program, &length)) {
        description += L" (" + std::wstring(program, length) + L")";
    }
    return description;
}
