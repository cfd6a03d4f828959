#pragma once

#include "host_settings.h"
#include "process_job.h"
#include "unique_handle.h"

#include <windows.h>

#include <string>

// Told every few seconds while PM2 starts or stops.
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
    Pm2Daemon(const HostSettings& settings, const ProcessJob& job);

    // Brings PM2's daemon up with its saved list ("pm2 resurrect"), telling the
    // progress, when one is given, every few seconds while PM2 starts.
    // Afterwards Process() is the daemon, which runs in the job. Every PM2
    // command starts a daemon where none answers, wherever it runs: one that
    // another PM2 command started outside the job answers in its place, and is
    // ended, and PM2 brought up once more, with a daemon of the host's own.
    bool Start(Progress* progress, std::wstring& errorText);

    // The daemon's process while it runs, signalled when it has ended.
    HANDLE Process() const { return daemon_.Get(); }

    // After the daemon has ended: the services it ran, which it leaves running,
    // end too, so that none of them keeps the service folder or its port.
    void EndWhatItLeft();

    // Stops PM2 ("pm2 kill": its services, then the daemon) where its daemon
    // runs, and then ends every process that is left in the job, telling the
    // progress, when one is given, every few seconds.
    void Stop(Progress* progress = nullptr);

private:
    bool RunPm2(const wchar_t* arguments, DWORD timeoutMilliseconds, Progress* progress, DWORD& exitCode,
                std::wstring& errorText) const;
    bool Resurrect(Progress* progress, std::wstring& errorText);
    // Opens the daemon whose process id PM2 wrote; says whether it runs in the job.
    bool OpenDaemonOfPidFile(bool& inTheJob, std::wstring& errorText);
    bool DaemonRuns() const;

    const HostSettings& settings_;
    const ProcessJob& job_;
    std::wstring environment_;
    UniqueHandle daemon_;
};
