/*
 * Finds the folder of the program that the zembrali service is registered with, by asking the
 * service control manager for the service's configuration and cutting the file name off its binary
 * path. The configuration is read in two calls, the first only to learn the buffer size.
 */
#include "registered_service.h"

#include "product_identity.h"
#include "service_handle.h"
#include "system_error.h"

#include <windows.h>

#include <vector>

bool ReadRegisteredServiceFolder(std::wstring& folder, std::wstring& errorText)
{
    const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (manager.Get() == nullptr) {
        errorText = L"OpenSCManager: " + SystemErrorText(GetLastError());
        return false;
    }
    const ServiceHandle service(OpenServiceW(manager.Get(), kServiceName, SERVICE_QUERY_CONFIG));
    if (service.Get() == nullptr) {
        errorText = std::wstring(L"service ") + kServiceName + L": " + SystemErrorText(GetLastError());
        return false;
    }
    DWORD needed = 0;
    // With no buffer, this call fails and only fills needed. A needed of zero means it failed for
    // another reason, and the check below then reports that error.
    QueryServiceConfigW(service.Get(), nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    if (needed == 0 || !QueryServiceConfigW(service.Get(), config, needed, &needed)) {
        errorText = std::wstring(L"service ") + kServiceName + L": " + SystemErrorText(GetLastError());
        return false;
    }
    // Registered quoted: "\"<folder>\zembrali-service.exe\"".
    std::wstring program = config->lpBinaryPathName != nullptr ? config->lpBinaryPathName : L"";
    if (!program.empty() && program.front() == L'"') {
        // Keeps the text between the opening quote and the next one. For example,
        // "C:\svc\zembrali-service.exe" --x gives C:\svc\zembrali-service.exe. Without a closing
        // quote, the rest of the text is kept.
        program = program.substr(1, program.find(L'"', 1) - 1);
    }
    const std::size_t separator = program.find_last_of(L'\\');
    // A backslash at index 0 would give an empty folder, so it is refused like a path with no
    // backslash.
    if (separator == std::wstring::npos || separator == 0) {
        errorText = std::wstring(L"service ") + kServiceName + L": program tanpa folder: " + program;
        return false;
    }
    // For example, C:\svc\zembrali-service.exe gives C:\svc.
    folder = program.substr(0, separator);
    return true;
}
