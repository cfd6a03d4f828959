#include "service_main.h"

#include "host_events.h"
#include "host_settings.h"
#include "number_text.h"
#include "pm2_daemon.h"
#include "pm2_logs.h"
#include "pm2_watch.h"
#include "process_job.h"
#include "service_identity.h"
#include "service_log.h"
#include "service_status.h"

#include <string>

namespace {

// The service's own error codes, as the service manager shows them.
enum ServiceError : DWORD { kNoSettings = 1, kNoJob = 2 };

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
    if (!job.Create(kServiceJobNamePrefix + DecimalDigits(GetCurrentProcessId()), errorText)) {
        log.Write(L"Service tidak bisa dijalankan: " + errorText);
        events.ServiceDidNotStart(errorText);
        status.ReportStopped(kNoJob);
        return;
    }

    // Running from here on, before PM2 is up: a start of PM2 may take minutes,
    // or fail for a while, and a stop (sc stop, the PC shutting down) reaches
    // only a running service. Whether PM2 is up shows in the log, and to an
    // administrator's program through PM2's pipes (pm2_check).
    status.ReportRunning();
    log.Write(L"Service berjalan: PM2 dijalankan dengan daftar proses yang tersimpan.");

    Pm2Daemon pm2(settings, job, status.StopRequested());
    KeepPm2Running(pm2, Pm2Logs(settings), status.StopRequested(), log, events);

    status.ReportStopPending();
    pm2.Stop(&status);
    log.Write(L"Service berhenti: PM2 dan semua prosesnya dihentikan.");
    events.ServiceStopped();
    status.ReportStopped();
}
