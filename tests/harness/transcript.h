#pragma once

// Reading a run's output as the operator reads the console.

#include "console_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The whole output of a run, for a failure message: its standard output and
// error, and what its console showed.
std::string Transcript(const ConsoleProcessResult& result);

// The lines of one step: from its banner "[n/5] " up to the next step's banner.
// A banner may follow the prompt of the pause before it on the same line; the
// lines begin at the banner.
std::vector<std::string> StepLines(const ConsoleProcessResult& result, int step);
// The lines from a step's banner to the end of the run.
std::vector<std::string> LinesFromStep(const ConsoleProcessResult& result, int step);

// The run ended with this failure line, then the launcher's line for exit status
// 1, and the launcher itself exited with 0. Says what it saw otherwise, with the
// transcript.
::testing::AssertionResult EndedWithFailure(const ConsoleProcessResult& result, const std::string& failureLine);
