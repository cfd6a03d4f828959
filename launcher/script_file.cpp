#include "script_file.h"

#include "system_error.h"
#include "unique_handle.h"

bool WriteWholeFile(const std::wstring& path, std::string_view bytes, std::wstring& errorText)
{
    // Readers and deleters may share the file (another installer that is running the
    // previous copy, a virus scanner); writers may not.
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        errorText = L"membuat file " + path + L": " + SystemErrorText(GetLastError());
        return false;
    }

    const DWORD size = static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file.Get(), bytes.data(), size, &written, nullptr)) {
        errorText = L"menulis file " + path + L": " + SystemErrorText(GetLastError());
        return false;
    }
    if (written != size) {
        errorText = L"menulis file " + path + L": " + SystemErrorText(ERROR_HANDLE_DISK_FULL);
        return false;
    }
    return true;
}
