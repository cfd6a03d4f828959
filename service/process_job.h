#pragma once

#include "unique_handle.h"

#include <windows.h>

#include <string>

// A job object for every process that the host starts and every process that
// those start in turn: none of them can leave it, and all of them end when the
// job is closed, the host's own end included, whatever the way. PM2's daemon and
// the services it runs therefore never outlive the host.
class ProcessJob {
public:
    // Makes the job under the name given. Only the system may change it or add
    // to it; the administrators may ask about it. A job of that name that exists
    // already is not this host's, and refused.
    bool Create(const std::wstring& name, std::wstring& errorText);
    // Opens the running host's job to ask about it.
    bool OpenToAsk(const std::wstring& name, std::wstring& errorText);

    // Starts a program in the job (it runs no instruction outside it), with its
    // standard handles on NUL, no window, the environment block given
    // ("NAME=value" entries, each ended by a null character, and one more at the
    // end) and the working directory given.
    bool Start(const std::wstring& program, const std::wstring& commandLine, const std::wstring& environmentBlock,
               const std::wstring& workingDirectory, UniqueHandle& process, std::wstring& errorText) const;

    // Whether the process runs in this job.
    bool Holds(HANDLE process) const;
    bool HoldsProcess(DWORD processId) const;

    // How many processes run in the job now, and how many ever joined it.
    struct Count {
        DWORD running = 0;
        DWORD everStarted = 0;
    };
    bool CountProcesses(Count& count, std::wstring& errorText) const;

    // Ends every process in the job and waits, up to the time given, until none
    // is left; says whether none is.
    bool EndAllProcesses(DWORD timeoutMilliseconds) const;

private:
    UniqueHandle job_;
};
