// Stand-in for node.exe: "node -v" prints the version in the world setting
// node-version (v20.11.1 when unset).

#include "standin.h"

int wmain(int argc, wchar_t** argv)
{
    const std::vector<std::wstring> arguments = standin::RecordCall(L"node", argc, argv);
    if (arguments.size() != 1 || arguments[0] != L"-v") {
        standin::Refuse(L"node", L"only 'node -v' is understood");
    }
    const std::string version = standin::ReadSetting(L"node-version");
    standin::WriteOut((version.empty() ? "v20.11.1" : version) + "\n");
    return 0;
}
