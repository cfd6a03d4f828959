#include "service_removal.h"

#include "number_text.h"
#include "service_handle.h"
#include "system_error.h"
#include "unique_handle.h"

#include <windows.h>

namespace {

const wchar_t kServiceName[] = L"zembrali";
// The host stops PM2 and every process it runs (up to a minute), after a start
// of PM2 that may still be under way (up to three).
const ULONGLONG kLongestStop = 4 * 60 * 1000;
const DWORD kLongestExit = 30000;
const ULONGLONG kLongestDeletion = 30000;
const DWORD kPollInterval = 500;

bool QueryStatus(SC_HANDLE service, SERVICE_STATUS_PROCESS& status, std::wstring& errorText)
{
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                              &needed)) {
        errorText = L"QueryServiceStatusEx: " + SystemErrorText(GetLastError());
        return false;
    }
    return true;
}

// Asks for the stop once the service takes it (not while it starts), and waits
// until it has stopped and its program has ended.
bool StopAndWait(SC_HANDLE service, std::wstring& errorText)
{
    const ULONGLONG deadline = GetTickCount64() + kLongestStop;
    bool stopAsked = false;
    DWORD hostProcess = 0;
    for (;;) {
        SERVICE_STATUS_PROCESS status{};
        if (!QueryStatus(service, status, errorText)) {
            return false;
        }
        if (status.dwProcessId != 0) {
            hostProcess = status.dwProcessId;
        }
        if (status.dwCurrentState == SERVICE_STOPPED) {
            break;
        }
        if (!stopAsked && (status.dwCurrentState == SERVICE_RUNNING || status.dwCurrentState == SERVICE_PAUSED)) {
            SERVICE_STATUS ignored{};
            if (!ControlService(service, SERVICE_CONTROL_STOP, &ignored) &&
                GetLastError() != ERROR_SERVICE_NOT_ACTIVE) {
                errorText = L"sc stop: " + SystemErrorText(GetLastError());
                return false;
            }
            stopAsked = true;
        }
        if (GetTickCount64() >= deadline) {
            errorText = L"service tidak berhenti dalam " + DecimalDigits(kLongestStop / 60000) + L" menit";
            return false;
        }
        Sleep(kPollInterval);
    }
    // The program reports its stop just before it ends, and Windows keeps its
    // file in use until then.
    UniqueHandle host(hostProcess != 0 ? OpenProcess(SYNCHRONIZE, FALSE, hostProcess) : nullptr);
    if (host.IsValid() && WaitForSingleObject(host.Get(), kLongestExit) == WAIT_TIMEOUT) {
        errorText = L"program service (proses " + DecimalDigits(hostProcess) + L") tidak berakhir";
        return false;
    }
    return true;
}

}  // namespace

bool StopAndDeleteTheService(std::wstring& errorText)
{
    const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (manager.Get() == nullptr) {
        errorText = L"OpenSCManager: " + SystemErrorText(GetLastError());
        return false;
    }
    ServiceHandle service(OpenServiceW(manager.Get(), kServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
    if (service.Get() == nullptr) {
        if (GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) {
            return true;
        }
        errorText = L"OpenService: " + SystemErrorText(GetLastError());
        return false;
    }
    if (!StopAndWait(service.Get(), errorText)) {
        return false;
    }
    if (!DeleteService(service.Get()) && GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE) {
        errorText = L"sc delete: " + SystemErrorText(GetLastError());
        return false;
    }
    // Windows deletes it once no program holds a handle to it any more (the
    // Services window, say): this one lets go, and waits for that.
    service.Reset();
    const ULONGLONG deadline = GetTickCount64() + kLongestDeletion;
    for (;;) {
        const ServiceHandle still(OpenServiceW(manager.Get(), kServiceName, SERVICE_QUERY_STATUS));
        if (still.Get() == nullptr && GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) {
            return true;
        }
        if (GetTickCount64() >= deadline) {
            errorText = L"service masih ditandai untuk dihapus; tutup jendela Services lalu jalankan penghapus lagi";
            return false;
        }
        Sleep(kPollInterval);
    }
}
