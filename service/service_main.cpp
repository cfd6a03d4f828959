#include "service_main.h"

#include "host_events.h"
#include "host_settings.h"
#include "number_text.h"
#include "pm2_daemon.h"
#include "process_job.h"
#include "restart_pause.h"
#include "service_identity.h"
#include "service_log.h"
#include "service_status.h"

#include <string>

namespace {

// The service's own error codes, as the service manager shows them.
enum ServiceError : DWORD { kNoSettings = 1, kNoJob = 2, kPm2DidNotStart = 3 };

// Waits while PM2 runs; when its daemon ends, ends what it left and starts it
// again after a pause. Returns once the service is to stop.
void KeepPm2Running(Pm2Daemon& pm2, HANDLE stopRequested, const ServiceLog& log)
{
    const HostEvents events(log);
    RestartPause pause;
    for (;;) {
        const ULONGLONG started = GetTickCount64();
        if (pm2.Process() != nullptr) {
            const HANDLE waits[] = {stopRequested, pm2.Process()};
            if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
                return;
            }
            pm2.EndWhatItLeft();
        }
        const DWORD wait = pause.After(GetTickCount64() - started);
        log.Write(L"PM2 berhenti; dijalankan lagi dalam " + DecimalDigits(wait / 1000) + L" detik.");
        events.Pm2Ended(wait);
        if (WaitForSingleObject(stopRequested, wait) != WAIT_TIMEOUT) {
            return;
        }
        std::wstring errorText;
        if (pm2.Start(nullptr, errorText)) {
            log.Write(L"PM2 berjalan lagi.");
            events.Pm2RunningAgain();
        } else {
            log.Write(L"PM2 tidak bisa dijalankan: " + errorText);
            events.Pm2DidNotStart(errorText);
        }
    }
}

}  // namespace

void WINAPI RunService(DWORD, LPWSTR*)
{
    ServiceStatus status;
    if (!status.Register(kServiceName)) {
        return;
    }
    status.ReportStartPending();

    HostSettings settings;
    std::wstring errorText;
    if (!ReadHostSettings(settings, errorText)) {
        HostEvents().ServiceDidNotStart(errorText);
        status.ReportStopped(kNoSettings);
        return;
    }
    const ServiceLog log(settings.logFile);
    const HostEvents events(log);
    ProcessJob job;
    if (!job.Create(errorText)) {
        log.Write(L"Service tidak bisa dijalankan: " + errorText);
        events.ServiceDidNotStart(errorText);
        status.ReportStopped(kNoJob);
        return;
    }

    Pm2Daemon pm2(settings, job);
    if (!pm2.Start(&status, errorText)) {
        log.Write(L"PM2 tidak bisa dijalankan: " + errorText);
        events.Pm2DidNotStart(errorText);
        status.ReportStopped(kPm2DidNotStart);
        return;
    }
    log.Write(L"Service berjalan: PM2 berjalan dengan daftar proses yang tersimpan.");
    events.ServiceStarted();
    status.ReportRunning();

    KeepPm2Running(pm2, status.StopRequested(), log);

    status.ReportStopPending();
    pm2.Stop(&status);
    log.Write(L"Service berhenti: PM2 dan semua prosesnya dihentikan.");
    events.ServiceStopped();
    status.ReportStopped();
}
