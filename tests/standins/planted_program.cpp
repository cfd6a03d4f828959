// A program planted where the installer must never run it (a cmd.exe in the
// current directory, or behind a relative PATH entry), or in place of a system
// tool to make it fail. It records that it ran, says so unless the world setting
// planted-silent is present, and exits with the code in the world setting
// planted-exit-code (0 when unset).

#include "standin.h"
#include "world_settings.h"

#include <cstdlib>

int wmain(int argc, wchar_t** argv)
{
    standin::RecordCall(L"planted", argc, argv);
    if (!standin::HasSetting(standin::setting::kPlantedSilent)) {
        standin::WriteOut("planted program ran\r\n");
    }
    return std::atoi(standin::ReadSetting(standin::setting::kPlantedExitCode).c_str());
}
