// Runs the installer on a throwaway cashier PC of the test world, a fresh one
// without Node.js, Git or PM2, and prints the console transcript that the
// operator would see, then what the run left on the PC. Exits with 1 when the
// run failed, the service is not up, or any check of the harness failed on the
// way (the harness reports those as GoogleTest failures outside a test).

#include "cashier_pc.h"
#include "operator_messages.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

namespace {

void Print(const std::string& text)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The run and its report; whether the run left the service running. The PC's
// teardown, with its own checks, comes when this returns.
bool RunTheInstallationAndReport()
{
    CashierPc pc(L"demo");
    Print("A fresh cashier PC (sandbox: " + Utf8(pc.Root()) + ")\n"
          "USER=" + Utf8(CashierPc::kUser) + ", TOKEN=<40 hex digits>; the operator presses a key at each pause.\n"
          "---------------------------------------------------------------------------\n");

    ConsoleProcessOptions options = pc.InstallerOptions(CashierPc::kInstallerWithFixtureDigests);
    options.inputBytes = "xx";
    options.errorIntoOutput = true;
    const ConsoleProcessResult result = pc.Run(options, 300000);
    Print(result.standardOutput);

    Print("\n---------------------------------------------------------------------------\n");
    Print("Installer exit status: " + std::to_string(result.exitCode) + "\n");
    const std::vector<Pm2Process> processes = pc.Pm2Processes();
    for (const Pm2Process& process : processes) {
        Print("PM2 runs " + Utf8(process.name) + " (" + Utf8(process.script) + "), pid " + std::to_string(process.pid) +
              ", " + Utf8(process.status) + ", restarts: " + std::to_string(process.restarts) + "\n");
    }
    const bool answers = pc.ServiceAnswers();
    Print(std::string("The service answers on 127.0.0.1:") + Utf8(pc.Env(L"PORT")) + ": " +
          (answers ? pc.ServiceResponse() : "no answer\n"));
    const CashierPc::ServiceRecord service = CashierPc::WindowsService();
    const bool serviceRuns = service.registered && service.startType == SERVICE_AUTO_START &&
                             service.state == SERVICE_RUNNING;
    Print("Windows service zembrali: " +
          (service.registered ? Utf8(service.commandLine) + ", " +
                                    (service.startType == SERVICE_AUTO_START ? "starts with the PC" : "not automatic") +
                                    ", " + (service.state == SERVICE_RUNNING ? "running" : "not running")
                              : std::string("not registered")) +
          "\n");
    Print("Left in the starting directory:");
    for (const wchar_t* file : {L"zadig.exe", L"node20.msi", L"git-installer.exe"}) {
        if (FileExists(pc.StartDir() + L"\\" + file)) {
            Print(" " + Utf8(file));
        }
    }
    Print("\n");
    const bool zembraliOnline = std::any_of(processes.begin(), processes.end(), [](const Pm2Process& process) {
        return process.name == L"zembrali" && process.status == L"online";
    });
    return result.exitCode == 0 && Contains(result.standardOutput, message::kSuccess) && zembraliOnline && answers &&
           serviceRuns && CashierPc::RunValue().empty();
}

}  // namespace

int main()
{
    const bool succeeded = RunTheInstallationAndReport();
    const bool harnessFailed = ::testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed();
    if (!succeeded || harnessFailed) {
        Print(std::string("\nThe demo FAILED: ") + (succeeded ? "a check of the harness failed (see above)\n"
                                                                : "the run did not leave the service running\n"));
        return 1;
    }
    return 0;
}
