/*
 * Turns a PM2 JSON list into Pm2Process records. It feeds the JSON on standard input to
 * pm2_list.js under the test PC's Node.js, which prints one tab-separated line for each process:
 * name, pid, status, restarts and script. A failed run and each line without exactly five fields
 * are reported as non-fatal test failures, and such lines are skipped.
 */
#include "pm2_list.h"

#include "cashier_pc.h"
#include "standin.h"

#include <gtest/gtest.h>

std::vector<Pm2Process> ParsePm2List(const TestPc& pc, const std::string& json)
{
    ConsoleProcessOptions options = pc.ProgramOptions(CashierPc::NodePackageLayout() + L"\\node.exe",
                                                      L"\"" + SourcePath(L"tests\\harness\\pm2_list.js") + L"\"");
    options.inputBytes = json;
    const ConsoleProcessResult result = pc.Run(options, 60000);
    EXPECT_EQ(result.exitCode, 0u) << "cannot read the PM2 list:\n" << json << result.standardError;

    std::vector<Pm2Process> processes;
    for (const std::string& line : Lines(result.standardOutput)) {
        const std::vector<std::wstring> fields = standin::SplitFields(Wide(line), L'\t');
        if (fields.size() != 5) {
            ADD_FAILURE() << "unexpected line of the PM2 list: " << line;
            continue;
        }
        Pm2Process process;
        process.name = fields[0];
        // A pid or restart count that holds no digits parses as 0.
        process.pid = static_cast<DWORD>(std::wcstoul(fields[1].c_str(), nullptr, 10));
        process.status = fields[2];
        process.restarts = static_cast<int>(std::wcstol(fields[3].c_str(), nullptr, 10));
        process.script = fields[4];
        processes.push_back(process);
    }
    return processes;
}
