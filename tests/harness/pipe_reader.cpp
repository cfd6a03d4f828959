/*
 * Runs the reader thread and lets its owner end it. ReadUntilEnd hands every chunk to the sink
 * and, once a stop is requested, moves quietSince_ forward with each chunk. Join waits under the
 * mutex until the thread ends or the quiet window has passed; then CancelRead sets the flag and
 * cancels the thread's pending ReadFile until the thread exits.
 */
#include "pipe_reader.h"

#include <algorithm>
#include <chrono>

PipeReader::PipeReader(HANDLE pipe, Sink sink) : pipe_(pipe), sink_(std::move(sink))
{
    *thread_.Put() = CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
    // Without a thread the reader counts as ended at once, and Started reports false.
    if (!thread_.IsValid()) {
        ended_ = true;
    }
}

PipeReader::~PipeReader()
{
    if (thread_.IsValid()) {
        CancelRead();
    }
}

DWORD WINAPI PipeReader::ThreadMain(void* self)
{
    static_cast<PipeReader*>(self)->ReadUntilEnd();
    return 0;
}

void PipeReader::ReadUntilEnd()
{
    char buffer[4096];
    while (!cancelled_) {
        DWORD read = 0;
        // Fails once every writer has closed its end, or when cancelled.
        if (!ReadFile(pipe_, buffer, sizeof buffer, &read, nullptr)) {
            break;
        }
        if (read == 0) {
            continue;
        }
        sink_(buffer, read);
        // The sink runs outside the lock, so a slow sink never holds up Join; only the timestamp
        // and the wake-up are guarded.
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopRequested_) {
            quietSince_ = GetTickCount64();
        }
        changed_.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

void PipeReader::StopWhenQuiet(DWORD quietMilliseconds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    stopRequested_ = true;
    quietSince_ = GetTickCount64();
    quietMilliseconds_ = quietMilliseconds;
    changed_.notify_all();
}

void PipeReader::Join()
{
    if (!thread_.IsValid()) {
        return;
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (ended_) {
                break;
            }
            if (!stopRequested_) {
                changed_.wait(lock);
                continue;
            }
            const ULONGLONG now = GetTickCount64();
            const ULONGLONG quietUntil = quietSince_ + quietMilliseconds_;
            if (now >= quietUntil) {
                break;
            }
            // Each wake-up checks again, because new data may have moved quietSince_ later. With a
            // stop at t=1000, 500 ms of quiet and data at t=1300, Join waits until t=1800.
            changed_.wait_for(lock, std::chrono::milliseconds(quietUntil - now));
        }
    }
    CancelRead();
}

void PipeReader::CancelRead()
{
    cancelled_ = true;
    // The thread may be between two reads when the first cancel comes: it sees
    // the flag before its next read, or the next cancel ends that read.
    while (WaitForSingleObject(thread_.Get(), 0) == WAIT_TIMEOUT) {
        CancelSynchronousIo(thread_.Get());
        WaitForSingleObject(thread_.Get(), 10);
    }
    // Resetting the handle makes Started false and keeps the destructor from cancelling a second
    // time.
    thread_.Reset();
}
