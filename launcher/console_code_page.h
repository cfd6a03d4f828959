#pragma once

#include <windows.h>

// While it lives, the console shows what programs write to it in the given
// output code page; then the page it had before is put back.
//
// cmd reads a batch file in the console's output code page, so the UTF-8 script
// shows its markers (the check mark, the cross, the warning sign) only under
// UTF-8 (65001); cashier PCs' consoles have 437 or 850. The page is changed only
// when standard output is the console itself. Written to a file or a pipe (a
// deployment tool's log), the script's bytes already pass through cmd unchanged
// in any page on Windows, and Wine's cmd, which reads batch files in the OEM page
// whatever the console's page is, would change them under another page. Without
// a console nothing is changed and nothing is said.
class ScopedConsoleOutputCodePage {
public:
    explicit ScopedConsoleOutputCodePage(UINT codePage);
    ~ScopedConsoleOutputCodePage();

    ScopedConsoleOutputCodePage(const ScopedConsoleOutputCodePage&) = delete;
    ScopedConsoleOutputCodePage& operator=(const ScopedConsoleOutputCodePage&) = delete;

private:
    UINT previous_ = 0;  // 0: nothing was changed
};
