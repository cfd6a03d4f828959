// The running receipt-printer service as PM2 keeps it: a long-lived process in the
// service folder that holds its log file open without delete sharing, as a running
// Node.js service holds its files. Started by the pm2 stand-in, ended by it.

#include "standin.h"

#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2 || !standin::IsExistingFile(argv[1])) {
        return 1;
    }
    const HANDLE log = CreateFileW(L"service.log", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) {
        return 2;
    }
    DWORD written = 0;
    WriteFile(log, "listening\r\n", 11, &written, nullptr);
    Sleep(INFINITE);
    return 0;
}
