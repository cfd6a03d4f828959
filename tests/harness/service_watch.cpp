/*
 * Records, on a thread of its own, whether a service answers at a half-second beat, and turns that
 * record into stretches without an answer for failure messages. The constructor starts both clocks
 * and the thread. AskUntilStopped appends each probe under the mutex, then waits on the stop event
 * until the next beat. Stop signals the event, joins the thread and copies the probes out, so a
 * Record is only read after the thread has ended. Record's helpers work in milliseconds since the
 * tick-count start.
 */
#include "service_watch.h"

#include "system_clock.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// The count is printed with %lld in Summary.
long long Answered(const std::vector<ServiceWatch::Probe>& probes)
{
    return std::count_if(probes.begin(), probes.end(), [](const ServiceWatch::Probe& probe) { return probe.answered; });
}

}  // namespace

ServiceWatch::ServiceWatch(std::function<bool()> answers, std::function<bool()> workUnderWay)
    : answers_(std::move(answers)),
      workUnderWay_(std::move(workUnderWay)),
      start_(GetTickCount64()),
      startedAt_(SystemClockMilliseconds()),
      stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    // Without the stop event no thread starts, and Started() reports false; Stop then still
    // returns a record with no probes.
    if (stop_.IsValid()) {
        *thread_.Put() = CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
    }
}

ServiceWatch::~ServiceWatch() { Stop(); }

DWORD WINAPI ServiceWatch::ThreadMain(void* self)
{
    static_cast<ServiceWatch*>(self)->AskUntilStopped();
    return 0;
}

void ServiceWatch::AskUntilStopped()
{
    // The questions keep to their half-second beat: one that took longer moves
    // the next to the following beat.
    ULONGLONG next = start_;
    for (;;) {
        const ULONGLONG asked = GetTickCount64();
        // The work's state is read before the question, so duringTheWork describes the moment the
        // question began.
        const bool duringTheWork = workUnderWay_();
        const bool answered = answers_();
        const ULONGLONG now = GetTickCount64();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            probes_.push_back({asked - start_, answered, duringTheWork, now - asked});
        }
        // Example: with next at 1000 and a question ending at 1730, next moves to 1500 and then
        // 2000. The wait is therefore 270 ms, and the passed 1500 beat is skipped rather than
        // asked late.
        while (next <= now) {
            next += kIntervalMilliseconds;
        }
        // Any result but a timeout ends the thread: the stop signal or a failed wait.
        if (WaitForSingleObject(stop_.Get(), static_cast<DWORD>(next - now)) != WAIT_TIMEOUT) {
            return;
        }
    }
}

ServiceWatch::Record ServiceWatch::Stop()
{
    Record record;
    // Stop also runs from the destructor; resetting the handle makes a second call skip the signal
    // and join and just copy the probes again.
    if (thread_.IsValid()) {
        SetEvent(stop_.Get());
        WaitForSingleObject(thread_.Get(), INFINITE);
        thread_.Reset();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    record.probes = probes_;
    // The end is taken when Stop runs, so the last stretch reaches that moment rather than the
    // last probe.
    record.endMilliseconds = GetTickCount64() - start_;
    record.startedAt = startedAt_;
    return record;
}

ULONGLONG ServiceWatch::Record::SinceTheStart(ULONGLONG systemClockMoment) const
{
    // Moments before the watch began are clamped to 0 instead of letting the unsigned subtraction
    // wrap.
    return systemClockMoment > startedAt ? systemClockMoment - startedAt : 0;
}

ULONGLONG ServiceWatch::Record::LongestQuestionMilliseconds() const
{
    ULONGLONG longest = 0;
    for (const Probe& probe : probes) {
        longest = std::max(longest, probe.tookMilliseconds);
    }
    return longest;
}

std::vector<ServiceWatch::Stretch> ServiceWatch::Record::StretchesWithoutAnAnswer() const
{
    std::vector<Stretch> stretches;
    // The first stretch starts at 0. Example: answers at 500 and 3000 with the end at 5000 give
    // 0–500 and 500–3000, both ending with answers, then 3000–5000, ending with the watch.
    ULONGLONG lastAnswer = 0;
    for (const Probe& probe : probes) {
        if (probe.answered) {
            stretches.push_back({lastAnswer, probe.atMilliseconds, true});
            lastAnswer = probe.atMilliseconds;
        }
    }
    // This last stretch is always added, so the list is never empty, which
    // LongestStretchWithoutAnAnswer relies on when it dereferences max_element.
    stretches.push_back({lastAnswer, endMilliseconds, false});
    return stretches;
}

ServiceWatch::Stretch ServiceWatch::Record::LongestStretchWithoutAnAnswer() const
{
    const std::vector<Stretch> stretches = StretchesWithoutAnAnswer();
    // On ties the earliest stretch wins, since max_element returns the first largest.
    return *std::max_element(stretches.begin(), stretches.end(), [](const Stretch& a, const Stretch& b) {
        return a.toMilliseconds - a.fromMilliseconds < b.toMilliseconds - b.fromMilliseconds;
    });
}

std::vector<ServiceWatch::Probe> ServiceWatch::Record::ProbesDuringTheWork() const
{
    std::vector<Probe> during;
    std::copy_if(probes.begin(), probes.end(), std::back_inserter(during),
                 [](const Probe& probe) { return probe.duringTheWork; });
    return during;
}

std::string ServiceWatch::Record::Summary() const
{
    const std::vector<Probe> during = ProbesDuringTheWork();
    char line[160];
    std::snprintf(line, sizeof line, "the service was asked %zu times in %.1f s and answered %lld times\n", probes.size(),
                  static_cast<double>(endMilliseconds) / 1000.0, Answered(probes));
    std::string summary = line;
    std::snprintf(line, sizeof line, "  while the work was under way: asked %zu times, answered %lld times\n",
                  during.size(), Answered(during));
    summary += line;
    std::snprintf(line, sizeof line, "  the longest question took %.1f s\n",
                  static_cast<double>(LongestQuestionMilliseconds()) / 1000.0);
    summary += line;
    for (const Stretch& stretch : StretchesWithoutAnAnswer()) {
        // Only gaps over one second are listed. With a 500 ms beat, one missed answer gives a
        // stretch of about 1000 ms and is left out.
        if (stretch.toMilliseconds - stretch.fromMilliseconds > 1000) {
            std::snprintf(line, sizeof line, "  no answer from %.1f s to %.1f s (%.1f s), then %s\n",
                          static_cast<double>(stretch.fromMilliseconds) / 1000.0,
                          static_cast<double>(stretch.toMilliseconds) / 1000.0, stretch.Seconds(),
                          stretch.endedWithAnAnswer ? "an answer" : "the end of the watch");
            summary += line;
        }
    }
    return summary;
}
