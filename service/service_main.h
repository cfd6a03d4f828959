#pragma once

#include <windows.h>

// The service's body, which the service manager's dispatcher runs: brings PM2
// up with its saved list, starts it again whenever it ends, after a pause that
// grows while it keeps ending, and stops it, with every process that it runs,
// when the service stops.
void WINAPI RunService(DWORD argumentCount, LPWSTR* arguments);
