#include "pm2_daemon.h"

#include "number_text.h"
#include "system_error.h"

#include <string_view>

namespace {

// PM2 with many services to bring back, or a PC busy after its start, may take
// long; PM2's stop waits 1.6 s for each service before it ends it.
const DWORD kLongestStart = 180000;
const DWORD kLongestStop = 30000;
const DWORD kProgressInterval = 5000;

// The host's own environment, with PM2_HOME set to PM2's home and nothing of
// another PM2_HOME.
std::wstring EnvironmentWithPm2Home(const std::wstring& pm2Home)
{
    std::wstring block;
    wchar_t* own = GetEnvironmentStringsW();
    if (own != nullptr) {
        for (const wchar_t* entry = own; *entry != L'\0'; entry += std::wstring_view(entry).size() + 1) {
            const std::wstring_view text(entry);
            if (text.size() >= 9 && CompareStringOrdinal(text.data(), 9, L"PM2_HOME=", 9, TRUE) == CSTR_EQUAL) {
                continue;
            }
            block.append(text);
            block.push_back(L'\0');
        }
        FreeEnvironmentStringsW(own);
    }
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
    for (; digits < read && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        value = value * 10 + static_cast<unsigned>(text[digits] - '0');
    }
    if (digits == 0 || value == 0 || value > MAXDWORD) {
        errorText = path + L" tidak berisi nomor proses";
        return false;
    }
    processId = static_cast<DWORD>(value);
    return true;
}

}  // namespace

Pm2Daemon::Pm2Daemon(const HostSettings& settings, const ProcessJob& job)
    : settings_(settings), job_(job), environment_(EnvironmentWithPm2Home(settings.pm2Home))
{
}

bool Pm2Daemon::RunPm2(const wchar_t* arguments, DWORD timeoutMilliseconds, Progress* progress,
                       DWORD& exitCode, std::wstring& errorText) const
{
    const std::wstring commandLine =
        L"\"" + settings_.nodeProgram + L"\" \"" + settings_.pm2Program + L"\" " + arguments;
    UniqueHandle process;
    if (!job_.Start(settings_.nodeProgram, commandLine, environment_, settings_.workingDirectory, process,
                    errorText)) {
        return false;
    }
    const ULONGLONG deadline = GetTickCount64() + timeoutMilliseconds;
    for (;;) {
        const DWORD waited = WaitForSingleObject(process.Get(), kProgressInterval);
        if (waited == WAIT_OBJECT_0) {
            break;
        }
        if (waited != WAIT_TIMEOUT || GetTickCount64() >= deadline) {
            TerminateProcess(process.Get(), ERROR_TIMEOUT);
            errorText = std::wstring(L"pm2 ") + arguments + L" tidak selesai dalam " +
                        DecimalDigits(timeoutMilliseconds / 1000) + L" detik";
            return false;
        }
        if (progress != nullptr) {
            progress->StillWorking();
        }
    }
    if (!GetExitCodeProcess(process.Get(), &exitCode)) {
        errorText = std::wstring(L"pm2 ") + arguments + L": " + SystemErrorText(GetLastError());
        return false;
    }
    return true;
}

bool Pm2Daemon::OpenDaemonOfPidFile(bool& inTheJob, std::wstring& errorText)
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
    inTheJob = job_.Holds(daemon_.Get());
    if (!inTheJob) {
        errorText = L"daemon PM2 (proses " + DecimalDigits(processId) + L") berjalan di luar service";
    }
    return true;
}

bool Pm2Daemon::Resurrect(Progress* progress, std::wstring& errorText)
{
    DWORD exitCode = 0;
    if (!RunPm2(L"resurrect", kLongestStart, progress, exitCode, errorText)) {
        return false;
    }
    if (exitCode != 0) {
        errorText = L"pm2 resurrect keluar dengan kode " + DecimalDigits(exitCode);
        return false;
    }
    return true;
}

bool Pm2Daemon::Start(Progress* progress, std::wstring& errorText)
{
    daemon_.Reset();
    bool inTheJob = false;
    if (!Resurrect(progress, errorText) || !OpenDaemonOfPidFile(inTheJob, errorText)) {
        Stop(progress);
        return false;
    }
    if (inTheJob) {
        return true;
    }
    Stop(progress);
    if (!Resurrect(progress, errorText) || !OpenDaemonOfPidFile(inTheJob, errorText) || !inTheJob) {
        Stop(progress);
        return false;
    }
    return true;
}

bool Pm2Daemon::DaemonRuns() const
{
    return daemon_.IsValid() && WaitForSingleObject(daemon_.Get(), 0) == WAIT_TIMEOUT;
}

void Pm2Daemon::EndWhatItLeft()
{
    daemon_.Reset();
    job_.EndAllProcesses(kLongestStop);
}

void Pm2Daemon::Stop(Progress* progress)
{
    // Where no daemon runs, "pm2 kill" would start one only to end it.
    if (DaemonRuns()) {
        DWORD exitCode = 0;
        std::wstring ignored;
        RunPm2(L"kill", kLongestStop, progress, exitCode, ignored);
    }
    EndWhatItLeft();
}
