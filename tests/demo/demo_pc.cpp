// Runs the installer on a throwaway cashier PC of the test world, a fresh one
// without Node.js, Git or PM2, and prints the console transcript that the
// operator would see, then what the run left on the PC.

#include "cashier_pc.h"

#include <windows.h>

#include <cstdio>

namespace {

void Print(const std::string& text)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

int main()
{
    CashierPc pc(L"demo");
    Print("A fresh cashier PC (sandbox: " + Utf8(pc.Root()) + ")\n"
          "USER=" + Utf8(CashierPc::kUser) + ", TOKEN=<40 hex digits>; the operator presses a key at each pause.\n"
          "---------------------------------------------------------------------------\n");

    ConsoleProcessOptions options = pc.InstallerOptions(CashierPc::kInstallerWithFixtureDigests);
    options.standardInput = "xx";
    options.errorIntoOutput = true;
    const ConsoleProcessResult result = pc.Run(options, 300000);
    Print(result.standardOutput);

    Print("\n---------------------------------------------------------------------------\n");
    Print("Installer exit status: " + std::to_string(result.exitCode) + "\n");
    for (const Pm2Process& process : pc.Pm2Processes()) {
        Print("PM2 runs " + Utf8(process.name) + " (" + Utf8(process.script) + "), pid " + std::to_string(process.pid) +
              ", " + Utf8(process.status) + ", restarts: " + std::to_string(process.restarts) + "\n");
    }
    Print(std::string("The service answers on 127.0.0.1:") + Utf8(pc.Env(L"PORT")) + ": " +
          (pc.ServiceAnswers() ? pc.ServiceResponse() : "no answer\n"));
    Print("Logon start (HKCU\\...\\Run\\zembrali): " + Utf8(CashierPc::RunValue()) + "\n");
    Print("Left in the starting directory:");
    for (const wchar_t* file : {L"zadig.exe", L"node20.msi", L"git-installer.exe"}) {
        if (FileExists(pc.StartDir() + L"\\" + file)) {
            Print(" " + Utf8(file));
        }
    }
    Print("\n");
    const bool succeeded = result.exitCode == 0 &&
                           Contains(result.standardOutput, "\xE2\x9C\x85 Instalasi dan service berjalan.");
    return succeeded ? 0 : 1;
}
