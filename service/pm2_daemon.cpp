/*
 * Runs PM2 for the service host: each command is the settings' node.exe with PM2's script, started
 * in the host's job with the host's environment and PM2_HOME set. Start first clears PM2's pipes,
 * ending with pm2 kill a listener that pm2.pid names and failing on any other, then runs resurrect
 * and opens the daemon pm2.pid names. The daemon handle is the shared state: Start sets it,
 * ReloadLogs and Stop act only while it runs behind both pipes, and EndWhatItLeft drops it and
 * empties the job.
 */
#include "pm2_daemon.h"

#include "number_text.h"
#include "pm2_pipes.h"
#include "system_error.h"

#include <string_view>

namespace {

// PM2 with many services to bring back, or a PC busy after its start, may take
// long; PM2's stop waits 1.6 s for each service before it ends it.
const DWORD kLongestStart = 180000;
const DWORD kLongestStop = 30000;
const DWORD kLongestLogReload = 60000;
// Also the slice RunPm2 waits in; the deadline is looked at only after a slice, so a 30 s command
// is ended about 30 s in, at its sixth timeout, never more than one slice late.
const DWORD kProgressInterval = 5000;
// A daemon that "pm2 kill" ended lets go of its pipes within this time.
const DWORD kPipesFreedWithin = 10000;
// Up to 40 looks, 250 ms apart, within the 10 s.
const DWORD kPipesLookInterval = 250;

// The host's own environment, with PM2_HOME set to PM2's home and nothing of
// another PM2_HOME.
std::wstring EnvironmentWithPm2Home(const std::wstring& pm2Home)
{
    std::wstring block;
    wchar_t* own = GetEnvironmentStringsW();
    if (own != nullptr) {
        for (const wchar_t* entry = own; *entry != L'\0'; entry += std::wstring_view(entry).size() + 1) {
            const std::wstring_view text(entry);
            // Names are compared without case, as Windows' environment has them, so Pm2_Home is
            // dropped too.
            if (text.size() >= 9 && CompareStringOrdinal(text.data(), 9, L"PM2_HOME=", 9, TRUE) == CSTR_EQUAL) {
                continue;
            }
            block.append(text);
            block.push_back(L'\0');
        }
        FreeEnvironmentStringsW(own);
    }
    // Also the only entry when the host's block cannot be read; the second null closes the block.
    block.append(L"PM2_HOME=" + pm2Home);
    block.push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

bool ReadProcessIdFile(const std::wstring& path, DWORD& processId, std::wstring& errorText)
{
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.IsValid()) {
        errorText = L"membaca " + path + L": " + SystemErrorText(GetLastError());
        return false;
    }
    char text[16] = {};
    DWORD read = 0;
    if (!ReadFile(file.Get(), text, sizeof text - 1, &read, nullptr)) {
        errorText = L"membaca " + path + L": " + SystemErrorText(GetLastError());
        return false;
    }
    unsigned long long value = 0;
    DWORD digits = 0;
    // Takes the leading decimal digits and stops at the first other byte, so 1234 followed by a
    // line break gives 1234; at most 15 digits are read, far below 2^64, so the sum cannot
    // overflow.
    for (; digits < read && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        value = value * 10 + static_cast<unsigned>(text[digits] - '0');
    }
    // A file that starts with anything but a digit, holds 0, or a number above a DWORD fails.
    if (digits == 0 || value == 0 || value > MAXDWORD) {
        errorText = path + L" tidak berisi nomor proses";
        return false;
    }
    processId = static_cast<DWORD>(value);
    return true;
}

}  // namespace

Pm2Daemon::Pm2Daemon(const HostSettings& settings, const ProcessJob& job, HANDLE stopRequested)
    : settings_(settings), job_(job), stopRequested_(stopRequested),
      environment_(EnvironmentWithPm2Home(settings.pm2Home))
{
}

Pm2Daemon::Outcome Pm2Daemon::RunPm2(const wchar_t* arguments, DWORD timeoutMilliseconds, HANDLE interruption,
                                     Progress* progress, DWORD& exitCode, std::wstring& errorText) const
{
    const std::wstring commandLine =
        L"\"" + settings_.nodeProgram + L"\" \"" + settings_.pm2Program + L"\" " + arguments;
    UniqueHandle process;
    if (!job_.Start(settings_.nodeProgram, commandLine, environment_, settings_.workingDirectory, process,
                    errorText)) {
        return Outcome::kFailed;
    }
    const HANDLE waits[] = {process.Get(), interruption};
    // Without an interruption only the process is waited on, so the null handle is never passed.
    const DWORD waitCount = interruption != nullptr ? 2 : 1;
    const ULONGLONG deadline = GetTickCount64() + timeoutMilliseconds;
    for (;;) {
        const DWORD waited = WaitForMultipleObjects(waitCount, waits, FALSE, kProgressInterval);
        if (waited == WAIT_OBJECT_0) {
            break;
        }
        // The stop ends the command at once; exitCode is left unset.
        if (waited == WAIT_OBJECT_0 + 1) {
            TerminateProcess(process.Get(), ERROR_CANCELLED);
            return Outcome::kStopRequested;
        }
        // A failed wait ends the command as a timeout does.
        if (waited != WAIT_TIMEOUT || GetTickCount64() >= deadline) {
            TerminateProcess(process.Get(), ERROR_TIMEOUT);
            errorText = std::wstring(L"pm2 ") + arguments + L" tidak selesai dalam " +
                        DecimalDigits(timeoutMilliseconds / 1000) + L" detik";
            return Outcome::kFailed;
        }
        if (progress != nullptr) {
            progress->StillWorking();
        }
    }
    if (!GetExitCodeProcess(process.Get(), &exitCode)) {
        errorText = std::wstring(L"pm2 ") + arguments + L": " + SystemErrorText(GetLastError());
        return Outcome::kFailed;
    }
    return Outcome::kDone;
}

Pm2Daemon::Outcome Pm2Daemon::FreeThePipes(std::wstring& errorText)
{
    DWORD strayDaemon = 0;
    for (const wchar_t* pipe : kPm2Pipes) {
        PipeServer server;
        if (!FindPipeServer(pipe, server, errorText)) {
            errorText = L"pipa PM2 tidak bisa diperiksa: " + errorText;
            return Outcome::kFailed;
        }
        if (!server.listening) {
            continue;
        }
        DWORD fromPidFile = 0;
        std::wstring ignored;
        // A listener that pm2.pid names is a daemon of this PM2 home started outside the service;
        // the file is read again for each pipe, and an unreadable one leaves the pipe to another
        // program.
        if (ReadProcessIdFile(settings_.pm2Home + L"\\pm2.pid", fromPidFile, ignored) &&
            fromPidFile == server.processId) {
            strayDaemon = server.processId;
            continue;
        }
        errorText = L"pipa PM2 " + std::wstring(pipe) + L" dipakai program lain, " + ProcessDescription(server.processId);
        return Outcome::kFailed;
    }
    if (strayDaemon == 0) {
        return Outcome::kDone;
    }
    DWORD exitCode = 0;
    std::wstring ignored;
    // The kill's outcome counts only for the stop; whether the daemon went is seen in its pipes
    // below.
    const Outcome killed = RunPm2(L"kill", kLongestStop, stopRequested_, nullptr, exitCode, ignored);
    // Ends whatever the kill left in the job before the stop is looked at, so a start that gives
    // way leaves the job empty.
    job_.EndAllProcesses(kLongestStop);
    if (killed == Outcome::kStopRequested) {
        return killed;
    }
    // One deadline for both pipes: 10 s in all, not 10 s each.
    const ULONGLONG deadline = GetTickCount64() + kPipesFreedWithin;
    for (const wchar_t* pipe : kPm2Pipes) {
        for (;;) {
            PipeServer server;
            if (FindPipeServer(pipe, server, errorText) && !server.listening) {
                break;
            }
            if (GetTickCount64() >= deadline) {
                errorText = L"daemon PM2 di luar service (" + ProcessDescription(strayDaemon) +
                            L") tidak berhenti dengan pm2 kill";
                return Outcome::kFailed;
            }
            // The pause doubles as the look at the stop: a signal, or a failed wait, gives way.
            if (WaitForSingleObject(stopRequested_, kPipesLookInterval) != WAIT_TIMEOUT) {
                return Outcome::kStopRequested;
            }
        }
    }
    return Outcome::kDone;
}

Pm2Daemon::Outcome Pm2Daemon::RunPm2ToSuccess(const wchar_t* arguments, DWORD timeoutMilliseconds,
                                              std::wstring& errorText) const
{
    DWORD exitCode = 0;
    const Outcome ran = RunPm2(arguments, timeoutMilliseconds, stopRequested_, nullptr, exitCode, errorText);
    if (ran == Outcome::kDone && exitCode != 0) {
        errorText = std::wstring(L"pm2 ") + arguments + L" keluar dengan kode " + DecimalDigits(exitCode);
        return Outcome::kFailed;
    }
    return ran;
}

bool Pm2Daemon::OpenDaemon(std::wstring& errorText)
{
    DWORD processId = 0;
    if (!ReadProcessIdFile(settings_.pm2Home + L"\\pm2.pid", processId, errorText)) {
        return false;
    }
    // Wine answers IsProcessInJob only for a handle with the full query right.
    daemon_.Reset(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, processId));
    if (!daemon_.IsValid()) {
        errorText = L"membuka daemon PM2 (proses " + DecimalDigits(processId) + L"): " +
                    SystemErrorText(GetLastError());
        return false;
    }
    // A pid in pm2.pid that belongs to a process outside the job is refused and the handle
    // dropped, so DaemonRuns stays false.
    if (!job_.Holds(daemon_.Get())) {
        daemon_.Reset();
        errorText = L"daemon PM2 (" + ProcessDescription(processId) + L") berjalan di luar service";
        return false;
    }
    return true;
}

bool Pm2Daemon::ServesThePipes(std::wstring& errorText) const
{
    // Start, ReloadLogs and Stop call this only after OpenDaemon or DaemonRuns has succeeded.
    const DWORD daemon = GetProcessId(daemon_.Get());
    for (const wchar_t* pipe : kPm2Pipes) {
        PipeServer server;
        if (!FindPipeServer(pipe, server, errorText)) {
            errorText = L"pipa PM2 tidak bisa diperiksa: " + errorText;
            return false;
        }
        if (!server.listening) {
            errorText = L"daemon PM2 tidak mendengarkan di pipa " + std::wstring(pipe);
            return false;
        }
        // Both pipes must be held by the daemon itself, not by any other process, not even one in
        // the job.
        if (server.processId != daemon) {
            errorText = L"pipa PM2 " + std::wstring(pipe) + L" dipakai program lain, " +
                        ProcessDescription(server.processId);
            return false;
        }
    }
    return true;
}

Pm2Daemon::Outcome Pm2Daemon::Start(std::wstring& errorText)
{
    // Dropped first, so a failed start leaves no old daemon behind for DaemonRuns.
    daemon_.Reset();
    Outcome outcome = FreeThePipes(errorText);
    if (outcome == Outcome::kDone) {
        outcome = RunPm2ToSuccess(L"resurrect", kLongestStart, errorText);
    }
    if (outcome == Outcome::kDone && !(OpenDaemon(errorText) && ServesThePipes(errorText))) {
        outcome = Outcome::kFailed;
    }
    // Failure and the stop alike end every process in the job.
    if (outcome != Outcome::kDone) {
        EndWhatItLeft();
    }
    return outcome;
}

Pm2Daemon::Outcome Pm2Daemon::ReloadLogs(std::wstring& errorText)
{
    // Without a running daemon behind both pipes, reloadLogs would start a new daemon or talk to
    // another program.
    if (!DaemonRuns() || !ServesThePipes(errorText)) {
        return Outcome::kFailed;
    }
    return RunPm2ToSuccess(L"reloadLogs", kLongestLogReload, errorText);
}

bool Pm2Daemon::DaemonRuns() const
{
    // A zero wait that times out means the process is not yet signalled: it runs.
    return daemon_.IsValid() && WaitForSingleObject(daemon_.Get(), 0) == WAIT_TIMEOUT;
}

void Pm2Daemon::EndWhatItLeft()
{
    daemon_.Reset();
    job_.EndAllProcesses(kLongestStop);
}

void Pm2Daemon::Stop(Progress* progress)
{
    // Where no daemon of the service's runs, "pm2 kill" would start one only to
    // end it, or talk to another program's pipe.
    std::wstring ignored;
    if (DaemonRuns() && ServesThePipes(ignored)) {
        DWORD exitCode = 0;
        // Passes no interruption: the stop is what is under way, so this kill waits out its own 30
        // s.
        RunPm2(L"kill", kLongestStop, nullptr, progress, exitCode, ignored);
    }
    EndWhatItLeft();
}
