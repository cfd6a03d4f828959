// The program of the Windows service zembrali: the service manager starts it,
// and it keeps PM2 and the receipt printer service running under it.

#include "console_output.h"
#include "service_identity.h"
#include "service_main.h"

#include <windows.h>

int wmain()
{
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
