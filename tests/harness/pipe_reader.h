#pragma once

#include "unique_handle.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

// Reads a pipe on a thread of its own, which sleeps in ReadFile until data
// comes. The reader ends when every writer has closed the pipe, or once it is
// told to stop and the pipe has then stayed quiet for a while: a process that
// outlives the program (PM2's daemon, say) may hold the pipe open for ever, and
// what the program wrote just before it ended may come a moment later under
// load. The read that still waits then is cancelled.
class PipeReader {
public:
    using Sink = std::function<void(const char* bytes, DWORD count)>;

    // Starts reading; `sink` gets every chunk, on the reader's thread.
    PipeReader(HANDLE pipe, Sink sink);
    // Ends the reader at once if Stop has not ended it.
    ~PipeReader();
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    bool Started() const { return thread_.IsValid(); }
    // From now on the reader ends after `quietMilliseconds` without data.
    void StopWhenQuiet(DWORD quietMilliseconds);
    // Waits until the reader has ended (after StopWhenQuiet, at the latest once
    // the pipe has been quiet that long).
    void Join();

private:
    static DWORD WINAPI ThreadMain(void* self);
    void ReadUntilEnd();
    void CancelRead();

    HANDLE pipe_;
    Sink sink_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
    bool stopRequested_ = false;
    ULONGLONG quietSince_ = 0;  // the later of the stop request and the last data
    DWORD quietMilliseconds_ = 0;
    std::atomic<bool> cancelled_{false};
    UniqueHandle thread_;
};
