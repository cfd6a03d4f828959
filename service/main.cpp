// The program of the Windows service zembrali: the service manager starts it,
// and it keeps PM2 and the receipt printer service running under it. Started
// by an administrator with "check-pm2", it says whether PM2's answers now are
// the service's (pm2_check.h).

#include "console_output.h"
#include "pm2_check.h"
#include "service_identity.h"
#include "service_main.h"

#include <windows.h>

int wmain(int argumentCount, wchar_t** arguments)
{
    if (argumentCount == 2 && CompareStringOrdinal(arguments[1], -1, L"check-pm2", -1, TRUE) == CSTR_EQUAL) {
        return static_cast<int>(CheckThatPm2IsTheServices());
    }
    SERVICE_TABLE_ENTRYW services[] = {{const_cast<wchar_t*>(kServiceName), RunService}, {nullptr, nullptr}};
    if (StartServiceCtrlDispatcherW(services)) {
        return 0;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) {
        WriteStandardOutputLine(L"Program ini dijalankan oleh Windows sebagai service zembrali, bukan dari "
                                L"Command Prompt. Untuk menjalankannya: sc start zembrali");
    }
    return static_cast<int>(error);
}
