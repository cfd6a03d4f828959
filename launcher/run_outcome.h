#pragma once

#include <string>

// What the script reported of its run in its outcome file, which it leaves
// beside itself: the step under way when it ended (written as each step begins,
// none before step 1), and at its end which version runs now and why, with that
// version (its package.json's) and commit.
struct RunOutcome {
    enum class Kind { kInstalled, kUpdated, kRolledBack, kFailed };

    Kind kind = Kind::kFailed;
    int step = 0;                  // 0 to 5
    std::wstring serviceVersion;   // of the version that runs, unless kFailed
    std::wstring serviceCommit;    // 40 hexadecimal digits, unless kFailed

    // Whether the run got as far as the service's own steps, from the clone on.
    bool ReachedTheServiceSteps() const { return step >= 3; }
};

// Reads the outcome file. A run whose file names no outcome failed at the step
// written last. Values that are not what the script writes (a step outside 0
// to 5, a commit that is not hexadecimal, a version with control characters)
// are left out. False and an error text naming the file when it cannot be read.
bool ReadRunOutcome(const std::wstring& path, RunOutcome& outcome, std::wstring& errorText);
