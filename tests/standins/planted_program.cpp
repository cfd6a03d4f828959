// A program planted where the installer must never run it (a cmd.exe in the
// current directory, or behind a relative PATH entry). It only records that it ran.

#include "standin.h"

int wmain(int argc, wchar_t** argv)
{
    standin::RecordCall(L"planted", argc, argv);
    standin::WriteOut("planted program ran\r\n");
    return 0;
}
