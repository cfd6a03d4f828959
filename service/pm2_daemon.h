#pragma once

#include "host_settings.h"
#include "process_job.h"
#include "unique_handle.h"

#include <windows.h>

#include <string>

// Told every few seconds while PM2 stops.
class Progress {
public:
    virtual void StillWorking() = 0;

protected:
    ~Progress() = default;
};

// PM2 as the host runs it: its command line through the Node.js and the PM2 of
// the settings, by absolute paths, with PM2's home set and the host's folder as
// working directory, every process of it in the host's job.
class Pm2Daemon {
public:
    // What came of a start or a command of PM2: done, failed (with an error
    // text), or given up for the service's stop.
    enum class Outcome { kDone, kFailed, kStopRequested };

    // stopRequested is signalled once the service is to stop: every wait of a
    // start and of a command gives way to it.
    Pm2Daemon(const HostSettings& settings, const ProcessJob& job, HANDLE stopRequested);

    // Brings PM2's daemon up with its saved list ("pm2 resurrect"). Every PM2
    // command talks to whatever listens on PM2's pipes, and starts a daemon
    // where nothing does: so the pipes are looked at first. A daemon of this PM2
    // home that another PM2 command started outside the service (the one that
    // wrote pm2.pid) is ended ("pm2 kill"); a pipe that another program holds
    // fails the start, and no PM2 command runs. Afterwards Process() is the
    // daemon, in the job, and the process behind both pipes. A start that
    // fails or gives way to the stop leaves no process in the job.
    Outcome Start(std::wstring& errorText);

    // The daemon's process while it runs, signalled when it has ended.
    HANDLE Process() const { return daemon_.Get(); }

    // Whether both of PM2's pipes are served by the daemon now.
    bool ServesThePipes(std::wstring& errorText) const;

    // "pm2 reloadLogs": the daemon reopens the log files of its services, once
    // they have been moved aside. Only while it serves the pipes.
    Outcome ReloadLogs(std::wstring& errorText);

    // After the daemon has ended: the services it ran, which it leaves running,
    // end too, so that none of them keeps the service folder or its port.
    void EndWhatItLeft();

    // Stops PM2 ("pm2 kill": its services, then the daemon) where its daemon
    // runs and serves the pipes, and then ends every process that is left in the
    // job, telling the progress, when one is given, every few seconds.
    void Stop(Progress* progress = nullptr);

private:
    Outcome RunPm2(const wchar_t* arguments, DWORD timeoutMilliseconds, HANDLE interruption, Progress* progress,
                   DWORD& exitCode, std::wstring& errorText) const;
    // A PM2 command that must succeed: an exit code other than 0 fails it too,
    // with that code in the error text. It gives way to the stop.
    Outcome RunPm2ToSuccess(const wchar_t* arguments, DWORD timeoutMilliseconds, std::wstring& errorText) const;
    Outcome FreeThePipes(std::wstring& errorText);
    // Opens the daemon whose process id PM2 wrote, which must run in the job.
    bool OpenDaemon(std::wstring& errorText);
    bool DaemonRuns() const;

    const HostSettings& settings_;
    const ProcessJob& job_;
    HANDLE stopRequested_;
    std::wstring environment_;
    UniqueHandle daemon_;
};
