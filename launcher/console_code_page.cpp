/*
 * Switches the console's output code page only when standard output is the console itself and its
 * page differs. The old page is kept so that the destructor can put it back; 0 means nothing is to
 * be put back.
 */
#include "console_code_page.h"

namespace {

bool StandardOutputIsConsole()
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return output != nullptr && output != INVALID_HANDLE_VALUE && GetConsoleMode(output, &mode);
}

}  // namespace

ScopedConsoleOutputCodePage::ScopedConsoleOutputCodePage(UINT codePage)
{
    if (!StandardOutputIsConsole()) {
        return;
    }
    const UINT current = GetConsoleOutputCP();
    // GetConsoleOutputCP returns 0 when it fails. In that case, as when the page already matches,
    // nothing changes and nothing is put back.
    if (current == 0 || current == codePage) {
        return;
    }
    if (SetConsoleOutputCP(codePage)) {
        previous_ = current;
    }
}

ScopedConsoleOutputCodePage::~ScopedConsoleOutputCodePage()
{
    if (previous_ != 0) {
        SetConsoleOutputCP(previous_);
    }
}
