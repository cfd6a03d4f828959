/*
 * Keeps PM2's daemon running under the service. KeepPm2Running starts it, and while it runs
 * WatchWhilePm2Runs waits on the stop event and the daemon's process, turning the logs over every
 * ten seconds. When the daemon ends, what it left is ended and a RestartPause picks the wait
 * before the next start; a start that fails takes the same path without the watch. A failure to
 * keep the logs is written once through RepeatedFailure, until it clears or its text changes.
 */
#include "pm2_watch.h"

#include "number_text.h"
#include "restart_pause.h"

#include <string>

namespace {

// How often the logs are looked at while PM2 runs: a service that writes a
// megabyte a second adds ten to a log meanwhile.
const DWORD kLogsLookInterval = 10000;

// One line for a failure that repeats, until it changes or stops.
class RepeatedFailure {
public:
    explicit RepeatedFailure(const ServiceLog& log) : log_(log) {}
    // Writes the line only when it differs from the last one written, so the same failure every
    // ten seconds leaves one line in the log.
    void Seen(const std::wstring& line)
    {
        if (line != last_) {
            log_.Write(line);
            last_ = line;
        }
    }
    // Called once the logs are kept again, so that a later failure with the same text is written
    // anew.
    void Over() { last_.clear(); }

private:
    const ServiceLog& log_;
    std::wstring last_;
};

// Waits while PM2's daemon runs, turning its logs over now and then. True once
// the daemon has ended; false for the stop.
bool WatchWhilePm2Runs(Pm2Daemon& pm2, const Pm2Logs& logs, HANDLE stopRequested, const ServiceLog& log)
{
    RepeatedFailure logsFailure(log);
    for (;;) {
        const HANDLE waits[] = {stopRequested, pm2.Process()};
        // Index 0 is the stop and 1 the daemon's end; when both are signalled WAIT_OBJECT_0 is
        // returned, so the stop wins. A timeout means it is time to look at the logs, and any
        // other result ends the watch as a stop.
        const DWORD waited = WaitForMultipleObjects(2, waits, FALSE, kLogsLookInterval);
        if (waited == WAIT_OBJECT_0 + 1) {
            return true;
        }
        if (waited != WAIT_TIMEOUT) {
            return false;
        }
        bool servicesLogsMoved = false;
        std::wstring errorText;
        bool kept = logs.TurnOver(servicesLogsMoved, errorText);
        // Reloaded even when TurnOver failed, because some services' logs may already have been
        // moved, and PM2 writes into the moved files until it reopens them.
        if (servicesLogsMoved) {
            std::wstring reloadError;
            const Pm2Daemon::Outcome reloaded = pm2.ReloadLogs(reloadError);
            if (reloaded == Pm2Daemon::Outcome::kStopRequested) {
                return false;
            }
            // An error from TurnOver stays the one reported; the reload's error replaces errorText
            // only when the logs themselves were kept.
            if (kept && reloaded != Pm2Daemon::Outcome::kDone) {
                kept = false;
                errorText = reloadError;
            }
        }
        if (kept) {
            logsFailure.Over();
        } else {
            logsFailure.Seen(L"Log PM2 tidak bisa dibatasi: " + errorText);
        }
    }
}

}  // namespace

void KeepPm2Running(Pm2Daemon& pm2, const Pm2Logs& logs, HANDLE stopRequested, const ServiceLog& log,
                    const HostEvents& events)
{
    RestartPause pause;
    bool ranBefore = false;
    for (;;) {
        // Taken before the start, so a daemon that cannot start, or ends soon after starting,
        // counts as a short run and lengthens the next pause.
        const ULONGLONG started = GetTickCount64();
        std::wstring errorText;
        const Pm2Daemon::Outcome start = pm2.Start(errorText);
        if (start == Pm2Daemon::Outcome::kStopRequested) {
            return;
        }
        DWORD wait = 0;
        if (start == Pm2Daemon::Outcome::kDone) {
            if (ranBefore) {
                log.Write(L"PM2 berjalan lagi.");
                events.Pm2RunningAgain();
            } else {
                log.Write(L"PM2 berjalan dengan daftar proses yang tersimpan.");
                events.ServiceStarted();
            }
            ranBefore = true;
            if (!WatchWhilePm2Runs(pm2, logs, stopRequested, log)) {
                return;
            }
            pm2.EndWhatItLeft();
            // With earlier pauses of 2 s and 4 s, a daemon that ended 5 s after its start waits 8
            // s.
            wait = pause.After(GetTickCount64() - started);
            log.Write(L"PM2 berhenti; dijalankan lagi dalam " + DecimalDigits(wait / 1000) + L" detik.");
            events.Pm2Ended(wait);
        } else {
            wait = pause.After(GetTickCount64() - started);
            log.Write(L"PM2 tidak bisa dijalankan: " + errorText + L"; dijalankan lagi dalam " +
                      DecimalDigits(wait / 1000) + L" detik.");
            events.Pm2DidNotStart(errorText, wait);
        }
        // The pause gives way to the stop; a failed wait also returns.
        if (WaitForSingleObject(stopRequested, wait) != WAIT_TIMEOUT) {
            return;
        }
    }
}
