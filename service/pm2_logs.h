#pragma once

#include "host_settings.h"

#include <windows.h>

#include <string>

// The logs in the host's folder, kept within a fixed total with the newest lines
// always there: PM2's own (pm2.log in its home) and those of every service that
// PM2 runs (<name>-out.log and <name>-error.log in its logs folder). A log that
// has grown past kTurnOverAt is turned over: its lines so far are kept as
// <log>.1, in place of an older copy, and the log begins anew. A service's log
// is moved aside, and PM2 writes on into the moved file until it reopens its
// services' logs ("pm2 reloadLogs"); PM2's own log, which its daemon has as its
// output and cannot reopen, is copied and emptied. Where all the logs together,
// the host's own included, still pass kLargestTotal, the kept copies are
// emptied, the largest first.
class Pm2Logs {
public:
    static constexpr ULONGLONG kTurnOverAt = 10ull * 1024 * 1024;
    static constexpr ULONGLONG kLargestTotal = 100ull * 1024 * 1024;

    explicit Pm2Logs(const HostSettings& settings) : settings_(settings) {}

    // Turns over every log past its size. servicesLogsMoved says whether PM2
    // must now reopen its services' logs. False, with an error text, when a log
    // could not be turned over or the total kept.
    bool TurnOver(bool& servicesLogsMoved, std::wstring& errorText) const;

private:
    const HostSettings& settings_;
};
