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
    bool Create(std::wstring& errorText);

    // Starts a program in the job (it runs no instruction outside it), with its
    // standard handles on NUL, no window, the environment block given
    // ("NAME=value" entries, each ended by a null character, and one more at the
    // end) and the working directory given.
    bool Start(const std::wstring& program, const std::wstring& commandLine, const std::wstring& environmentBlock,
               const std::wstring& workingDirectory, UniqueHandle& process, std::wstring& errorText) const;

    // Whether the process runs in this job.
    bool Holds(HANDLE process) const;

    // Ends every process in the job and waits, up to the time given, until none
    // is left; says whether none is.
    bool EndAllProcesses(DWORD timeoutMilliseconds) const;

private:
    DWORD ActiveProcesses() const;

    UniqueHandle job_;
};
