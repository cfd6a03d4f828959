// Stand-in for Zadig, a window program: records that it was started, and where.

#include "standin.h"

int wmain(int argc, wchar_t** argv)
{
    const std::vector<std::wstring> arguments = standin::RecordCall(L"zadig", argc, argv);
    if (!arguments.empty()) {
        standin::Refuse(L"zadig", L"Zadig is started without arguments");
    }
    return 0;
}
