#include "installer_stand_ins.h"

#include "standin.h"
#include "world_settings.h"

#include <windows.h>

namespace standin {

bool InstallPrograms(const std::wstring& folder, std::initializer_list<const wchar_t*> files)
{
    const std::wstring source = FromUtf8(ReadSetting(setting::kStandInPrograms));
    if (!CreateDirectories(folder)) {
        return false;
    }
    for (const wchar_t* file : files) {
        if (!CopyFileW((source + L"\\" + file).c_str(), (folder + L"\\" + file).c_str(), FALSE)) {
            return false;
        }
    }
    return true;
}

}  // namespace standin
