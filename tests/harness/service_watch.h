#pragma once

#include "unique_handle.h"

#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Asks whether a service answers, twice a second, on a thread of its own, from
// the watch's construction until Stop(), and keeps when it answered and when
// not: what the shop's till sees of the service while the installer runs. With
// each question it notes whether the work that the test looks at (npm's, say)
// was under way.
class ServiceWatch {
public:
    static constexpr DWORD kIntervalMilliseconds = 500;

    // One question: when it was asked (milliseconds since the watch began),
    // whether the service answered, whether the work was under way, and how long
    // the question took.
    struct Probe {
        ULONGLONG atMilliseconds;
        bool answered;
        bool duringTheWork;
        ULONGLONG tookMilliseconds;
    };

    // A time without an answer: from the last answer before it (or the start of
    // the watch) to the first answer after it (or the end of the watch).
    struct Stretch {
        ULONGLONG fromMilliseconds = 0;
        ULONGLONG toMilliseconds = 0;
        bool endedWithAnAnswer = false;
        double Seconds() const { return static_cast<double>(toMilliseconds - fromMilliseconds) / 1000.0; }
    };

    // What the watch saw, from its start to its end.
    struct Record {
        std::vector<Probe> probes;
        ULONGLONG endMilliseconds = 0;
        ULONGLONG startedAt = 0;  // the watch's start on the system clock (system_clock.h)

        // A moment of the system clock (a process's start or end, say) in
        // milliseconds since the watch began; 0 for one before that.
        ULONGLONG SinceTheStart(ULONGLONG systemClockMoment) const;
        // The longest time that one question took: how late an answer, or the
        // next question, may come because of the question before.
        ULONGLONG LongestQuestionMilliseconds() const;

        // Every time between two answers, with the watch's start and end as the
        // outer bounds, in order.
        std::vector<Stretch> StretchesWithoutAnAnswer() const;
        // The longest of them: a watch that could not ask for a while shows that
        // time too, never less.
        Stretch LongestStretchWithoutAnAnswer() const;
        // The questions asked while the work was under way.
        std::vector<Probe> ProbesDuringTheWork() const;
        // For a failure message: how often it asked, during the work as well,
        // and every stretch of over a second without an answer.
        std::string Summary() const;
    };

    // `answers` asks the service once, without waiting; `workUnderWay` says
    // whether the work is under way. Both run on the watch's thread.
    ServiceWatch(std::function<bool()> answers, std::function<bool()> workUnderWay);
    ~ServiceWatch();
    ServiceWatch(const ServiceWatch&) = delete;
    ServiceWatch& operator=(const ServiceWatch&) = delete;

    bool Started() const { return thread_.IsValid(); }
    // Ends the watch after the question under way, and gives what it saw.
    Record Stop();

private:
    static DWORD WINAPI ThreadMain(void* self);
    void AskUntilStopped();

    std::function<bool()> answers_;
    std::function<bool()> workUnderWay_;
    ULONGLONG start_;
    ULONGLONG startedAt_;
    UniqueHandle stop_;
    std::mutex mutex_;
    std::vector<Probe> probes_;
    UniqueHandle thread_;
};
