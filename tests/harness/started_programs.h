#pragma once

#include "unique_handle.h"

#include <windows.h>

#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A program that a run started: its process id, its command line as Windows
// keeps it for the process (what Task Manager, WMI's Win32_Process.CommandLine
// and an audit of process creation see), or why it could not be read, and when
// it started and ended, as Windows keeps those (system_clock.h).
struct StartedProgram {
    DWORD processId = 0;
    std::wstring commandLine;  // empty when it could not be read
    std::wstring readError;
    ULONGLONG startedAt = 0;  // 0 when Windows did not tell
    ULONGLONG endedAt = 0;    // 0 when it still ran as the watch stopped
    // Its program's file, and the folder it started in, read with the command
    // line; empty when they could not be read.
    std::wstring programPath;
    std::wstring currentDirectory;
};

// Watches a job from the moment it is made: the job's completion port reports
// every process that joins it (the program started in it and everything that
// starts in turn) as it is created, and a thread of its own reads that process's
// command line from its process parameters at once, while the process runs. The
// watch holds each process until it stops, and reads its end then.
class StartedProgramWatch {
public:
    explicit StartedProgramWatch(HANDLE job);
    // Stops watching if Stop() has not.
    ~StartedProgramWatch();
    StartedProgramWatch(const StartedProgramWatch&) = delete;
    StartedProgramWatch& operator=(const StartedProgramWatch&) = delete;

    bool Watching() const { return dispatcher_.joinable(); }
    // Stops watching; every program seen until now, in the order it started.
    std::vector<StartedProgram> Stop();

private:
    void Dispatch();
    void Read(HANDLE process, StartedProgram& program);

    UniqueHandle port_;
    std::thread dispatcher_;
    // One started program and the process, held for its end.
    struct Watched {
        StartedProgram program;
        UniqueHandle process;
    };

    std::mutex mutex_;
    std::deque<Watched> programs_;  // references stay valid as it grows
    std::vector<std::thread> readers_;
};
