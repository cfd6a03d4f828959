// Stand-in for Zadig, a window program: records that it was started, and where,
// and stays open, as Zadig does while the operator works in it, until the test
// PC's teardown ends it.

#include "standin.h"

#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    const std::vector<std::wstring> arguments = standin::RecordCall(L"zadig", argc, argv);
    if (!arguments.empty()) {
        standin::Refuse(L"zadig", L"Zadig is started without arguments");
    }
    Sleep(INFINITE);
    return 0;
}
