/*
 * Cuts a launcher run's standard output into its numbered steps by finding banners of the form
 * "[n/5] ", and lays out whole runs for failure messages. StepLines stops at the next step's
 * banner, while LinesFromStep runs to the end. EndedWithFailure checks the exit code first and
 * then the last two lines.
 */
#include "transcript.h"

#include "operator_messages.h"
#include "test_pc.h"

namespace {

std::string Banner(int step) { return "[" + std::to_string(step) + "/5] "; }

// The output from the step's banner on, up to the end or the given banner.
std::string OutputFrom(const std::string& output, int step, const std::string& until)
{
    // The first occurrence of the banner counts, and starting there drops a pause prompt that
    // shares its line. When the banner is missing, there are no lines.
    const std::size_t start = output.find(Banner(step));
    if (start == std::string::npos) {
        return {};
    }
    // The end is searched for from the start banner on. For step 5 there is no "[6/5] ", so the
    // output runs to its end.
    const std::size_t end = until.empty() ? std::string::npos : output.find(until, start);
    return output.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

std::string Transcript(const ConsoleProcessResult& result)
{
    std::string transcript = "--- output ---\n" + result.standardOutput + "--- error output ---\n" + result.standardError;
    if (!result.consoleOutput.empty()) {
        transcript += "\n--- console ---\n" + result.consoleOutput;
    }
    return transcript;
}

std::vector<std::string> StepLines(const ConsoleProcessResult& result, int step)
{
    return Lines(OutputFrom(result.standardOutput, step, Banner(step + 1)));
}

std::vector<std::string> LinesFromStep(const ConsoleProcessResult& result, int step)
{
    return Lines(OutputFrom(result.standardOutput, step, {}));
}

::testing::AssertionResult EndedWithFailure(const ConsoleProcessResult& result, const std::string& failureLine)
{
    const std::vector<std::string> lines = Lines(result.standardOutput);
    if (result.exitCode != 0) {
        return ::testing::AssertionFailure() << "the launcher exited with " << result.exitCode << "\n"
                                             << Transcript(result);
    }
    // At least two lines are needed: the failure line second to last and the script-failed line
    // last, each compared whole.
    if (lines.size() < 2 || lines[lines.size() - 2] != failureLine || lines.back() != message::kScriptFailed) {
        return ::testing::AssertionFailure() << "the run did not end with\n  " << failureLine << "\n  "
                                             << message::kScriptFailed << "\n"
                                             << Transcript(result);
    }
    return ::testing::AssertionSuccess();
}
