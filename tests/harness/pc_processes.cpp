/*
 * Finds, counts, ends and inspects other processes for the tests. The process functions walk a
 * Toolhelp snapshot and match each process by the full path of its program, compared without case.
 * The reading functions go from a process's PEB to its process parameters with ReadProcessMemory,
 * using layouts written out here for 64-bit Windows, and take the current directory, command line
 * or environment from there. ProcessorMillisecondsOf instead lists Linux's /proc through drive Z:
 * and reads the times of the Linux process whose command line starts with the program.
 */
#include "pc_processes.h"

#include "standin.h"
#include "unique_handle.h"

#include <windows.h>

#include <tlhelp32.h>
#include <winternl.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

// True only when the path is longer than the folder and has a backslash right after it, so
// "C:\pc\node\x.exe" does not lie below "C:\pc\no". A folder given with a trailing backslash
// matches nothing, since the character after it would then have to be a second backslash.
bool LiesBelow(const std::wstring& path, const std::wstring& folder)
{
    return path.size() > folder.size() && path[folder.size()] == L'\\' &&
           standin::EqualsIgnoringCase(path.substr(0, folder.size()), folder);
}

// Empty when the path cannot be queried, and an empty path lies below no folder. The length goes
// in as the buffer's size in characters and comes back as the path's length without its
// terminator.
std::wstring ProgramOf(HANDLE process)
{
    wchar_t path[MAX_PATH * 2];
    DWORD length = MAX_PATH * 2;
    return QueryFullProcessImageNameW(process, 0, path, &length) ? std::wstring(path, length) : std::wstring();
}

// What of a 64-bit process's PEB and of its process parameters
// (RTL_USER_PROCESS_PARAMETERS) leads to its current directory and its command
// line, laid out as on x64 Windows; the system headers declare neither part.
static_assert(sizeof(void*) == 8, "the layout below is that of a 64-bit process");

// Only the PEB's start up to ProcessParameters is read, so one small read is enough. The four flag
// bytes are padded to eight, which puts the four pointers at 0x08, 0x10, 0x18 and 0x20.
struct PebStart {
    BYTE flags[4];  // InheritedAddressSpace, ReadImageFileExecOptions, BeingDebugged, BitField
    PVOID mutant;
    PVOID imageBaseAddress;
    PVOID loaderData;
    PVOID processParameters;
};
static_assert(offsetof(PebStart, processParameters) == 0x20, "PEB.ProcessParameters is at 0x20");

// Mirrors the parameters' fields up to CommandLine, with padding that the compiler inserts where
// the layout has it. The static_asserts below stop the build if an offset drifts.
struct ProcessParametersStart {
    ULONG maximumLength;
    ULONG length;
    ULONG flags;
    ULONG debugFlags;
    HANDLE consoleHandle;
    ULONG consoleFlags;
    HANDLE standardInput;
    HANDLE standardOutput;
    HANDLE standardError;
    UNICODE_STRING currentDirectoryDosPath;  // CurrentDirectory (a CURDIR): DosPath,
    HANDLE currentDirectoryHandle;           // then Handle
    UNICODE_STRING dllPath;
    UNICODE_STRING imagePathName;
    UNICODE_STRING commandLine;
};
static_assert(offsetof(ProcessParametersStart, currentDirectoryDosPath) == 0x38,
              "RTL_USER_PROCESS_PARAMETERS.CurrentDirectory is at 0x38");
static_assert(offsetof(ProcessParametersStart, dllPath) == 0x50, "RTL_USER_PROCESS_PARAMETERS.DllPath is at 0x50");
static_assert(offsetof(ProcessParametersStart, commandLine) == 0x70,
              "RTL_USER_PROCESS_PARAMETERS.CommandLine is at 0x70");

// Further into the process parameters: the environment block and its size in
// bytes, as on x64 Windows.
constexpr std::size_t kEnvironmentOffset = 0x80;
// Both lie beyond ProcessParametersStart, so ReadEnvironment reads them by byte offset from the
// parameters' address, not through the struct.
constexpr std::size_t kEnvironmentSizeOffset = 0x3F0;

// Set once the parameters' strings hold addresses, not offsets: so for every
// process that has started.
constexpr ULONG kProcessParametersNormalized = 0x01;

// Reads exactly size bytes. A short read counts as a failure too, and the error then names what
// was being read together with the last error code.
bool ReadFrom(HANDLE process, const void* address, void* into, SIZE_T size, const wchar_t* what, std::wstring& error)
{
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, address, into, size, &read) || read != size) {
        error = std::wstring(L"cannot read the process's ") + what + L": error " + std::to_wstring(GetLastError());
        return false;
    }
    return true;
}

// One string of a 64-bit process's parameters, read from outside.
bool ReadParameterString(HANDLE process, UNICODE_STRING ProcessParametersStart::*field, const wchar_t* what,
                         std::wstring& text, std::wstring& error)
{
    BOOL isWow64 = FALSE;
    // A 32-bit (WOW64) process keeps 32-bit structures that the layouts here do not describe, so
    // it is refused, and so is one whose kind cannot be found out.
    if (!IsWow64Process(process, &isWow64) || isWow64) {
        error = L"not a 64-bit process, or its kind is unknown";
        return false;
    }
    PROCESS_BASIC_INFORMATION basic{};
    ULONG returned = 0;
    // The PEB's address belongs to the other process. It is only passed to ReadProcessMemory and
    // never dereferenced here.
    const NTSTATUS status = NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, &returned);
    if (status != 0 || returned != sizeof basic || basic.PebBaseAddress == nullptr) {
        error = L"cannot find the PEB: status " + std::to_wstring(static_cast<unsigned long>(status));
        return false;
    }
    PebStart peb{};
    if (!ReadFrom(process, basic.PebBaseAddress, &peb, sizeof peb, L"PEB", error)) {
        return false;
    }
    if (peb.processParameters == nullptr) {
        error = L"the PEB names no process parameters";
        return false;
    }
    ProcessParametersStart parameters{};
    if (!ReadFrom(process, peb.processParameters, &parameters, sizeof parameters, L"process parameters", error)) {
        return false;
    }
    // The field is a pointer to member, so this one routine serves both the current directory and
    // the command line.
    const UNICODE_STRING& string = parameters.*field;
    // Until the normalized flag is set, Buffer holds an offset rather than an address. An empty
    // string, an odd byte count or a length above the capacity is refused as well, since any of
    // them would make the read below wrong.
    if ((parameters.flags & kProcessParametersNormalized) == 0 || string.Buffer == nullptr || string.Length == 0 ||
        string.Length % sizeof(wchar_t) != 0 || string.Length > string.MaximumLength) {
        error = std::wstring(L"the process parameters hold no ") + what + L" (flags " +
                std::to_wstring(parameters.flags) + L", length " + std::to_wstring(string.Length) + L" of " +
                std::to_wstring(string.MaximumLength) + L")";
        return false;
    }
    // Length counts bytes without a terminator: a Length of 20 gives 10 characters, read straight
    // into the string's storage.
    text.assign(string.Length / sizeof(wchar_t), L'\0');
    return ReadFrom(process, string.Buffer, text.data(), string.Length, what, error);
}

// Everything a file of Linux's /proc holds: its size there is 0.
std::string ReadProcFile(const std::wstring& path)
{
    // Reads until ReadFile returns no bytes, instead of trusting the file's size. A file that
    // cannot be opened gives empty text, which the caller skips as it would a non-matching
    // process.
    std::string text;
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    if (!file.IsValid()) {
        return text;
    }
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr) && read > 0) {
        text.append(buffer, read);
    }
    return text;
}

// Linux's clock ticks per second in /proc's times (USER_HZ).
const ULONGLONG kProcTicksPerSecond = 100;

}  // namespace

// Terminates every match first and only then waits, so the processes end together rather than one
// after another; the handles are kept in ended for that second pass. A process that cannot be
// opened with terminate rights is skipped, and each wait gives up after 10 seconds.
void EndProcessesBelow(const std::wstring& folder)
{
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.IsValid()) {
        return;
    }
    std::vector<UniqueHandle> ended;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
        UniqueHandle process(
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
        if (process.IsValid() && LiesBelow(ProgramOf(process.Get()), folder) && TerminateProcess(process.Get(), 1)) {
            ended.push_back(std::move(process));
        }
    }
    for (const UniqueHandle& process : ended) {
        WaitForSingleObject(process.Get(), 10000);
    }
}

int RunningProcessesOf(const std::wstring& program)
{
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.IsValid()) {
        return 0;
    }
    int running = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
        UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, entry.th32ProcessID));
        // The zero-timeout wait returns WAIT_TIMEOUT only while the process has not ended, so a
        // listed process that has already ended is not counted.
        if (process.IsValid() && WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT &&
            standin::EqualsIgnoringCase(ProgramOf(process.Get()), program)) {
            ++running;
        }
    }
    return running;
}

bool ProgramIsRunning(const std::wstring& program) { return RunningProcessesOf(program) > 0; }

// Opens the process with the rights that the handle overload needs. It first checks that the
// process still runs, so an ended process gets its own reason. A failure of the handle overload
// gets the process id put before its reason.
bool ReadCurrentDirectory(DWORD processId, std::wstring& directory, std::wstring& error)
{
    UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE, processId));
    if (!process.IsValid()) {
        error = L"cannot open process " + std::to_wstring(processId) + L": error " + std::to_wstring(GetLastError());
        return false;
    }
    if (WaitForSingleObject(process.Get(), 0) != WAIT_TIMEOUT) {
        error = L"process " + std::to_wstring(processId) + L" has ended";
        return false;
    }
    if (!ReadCurrentDirectory(process.Get(), directory, error)) {
        error = L"process " + std::to_wstring(processId) + L": " + error;
        return false;
    }
    return true;
}

bool ReadCurrentDirectory(HANDLE process, std::wstring& directory, std::wstring& error)
{
    std::wstring text;
    if (!ReadParameterString(process, &ProcessParametersStart::currentDirectoryDosPath, L"current directory", text,
                             error)) {
        return false;
    }
    // Windows keeps the current directory with a trailing backslash.
    const bool isDriveRoot = text.size() == 3 && text[1] == L':';
    if (!isDriveRoot && text.size() > 1 && text.back() == L'\\') {
        text.pop_back();
    }
    directory = text;
    return true;
}

// Reads the block's address and its size in bytes at the two offsets above, both counted from the
// parameters' address, and then reads the whole block at once.
bool ReadEnvironment(DWORD processId, std::vector<std::wstring>& environment, std::wstring& error)
{
    UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE, processId));
    if (!process.IsValid()) {
        error = L"cannot open process " + std::to_wstring(processId) + L": error " + std::to_wstring(GetLastError());
        return false;
    }
    PROCESS_BASIC_INFORMATION basic{};
    ULONG returned = 0;
    const NTSTATUS status =
        NtQueryInformationProcess(process.Get(), ProcessBasicInformation, &basic, sizeof basic, &returned);
    if (status != 0 || basic.PebBaseAddress == nullptr) {
        error = L"cannot find the PEB of process " + std::to_wstring(processId);
        return false;
    }
    PebStart peb{};
    if (!ReadFrom(process.Get(), basic.PebBaseAddress, &peb, sizeof peb, L"PEB", error) ||
        peb.processParameters == nullptr) {
        // After a failed read the error already names that read. A null parameters address leaves
        // the error as it came in, and the note is added in both cases.
        error += L" (no process parameters)";
        return false;
    }
    const auto* parameters = static_cast<const BYTE*>(peb.processParameters);
    PVOID block = nullptr;
    SIZE_T size = 0;
    if (!ReadFrom(process.Get(), parameters + kEnvironmentOffset, &block, sizeof block, L"environment's address",
                  error) ||
        !ReadFrom(process.Get(), parameters + kEnvironmentSizeOffset, &size, sizeof size, L"environment's size",
                  error)) {
        return false;
    }
    // The size is checked before anything is allocated: zero, more than 1 MiB or an odd byte count
    // means the block is not read.
    if (block == nullptr || size == 0 || size > 1024 * 1024 || size % sizeof(wchar_t) != 0) {
        error = L"the process parameters hold no environment (size " + std::to_wstring(size) + L")";
        return false;
    }
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (!ReadFrom(process.Get(), block, text.data(), size, L"environment", error)) {
        return false;
    }
    environment.clear();
    // The block holds NAME=value strings, each ended by a NUL, with an empty string after the
    // last. The loop stops at that empty string, or at the end of what was read. For
    // "A=1\0B=2\0\0" it gives "A=1" and "B=2".
    for (std::size_t start = 0; start < text.size() && text[start] != L'\0';) {
        const std::size_t end = text.find(L'\0', start);
        environment.push_back(text.substr(start, end - start));
        if (end == std::wstring::npos) {
            break;
        }
        start = end + 1;
    }
    return true;
}

bool ReadCommandLine(HANDLE process, std::wstring& commandLine, std::wstring& error)
{
    return ReadParameterString(process, &ProcessParametersStart::commandLine, L"command line", commandLine, error);
}

// Walks the numeric entries of Z:\proc, one for each Linux process id; the digit check skips
// entries such as "self". It takes the first process whose first command-line argument, with any
// quotes removed, equals the program without case.
ULONGLONG ProcessorMillisecondsOf(const std::wstring& program)
{
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(L"Z:\\proc\\*", &found);
    if (search == INVALID_HANDLE_VALUE) {
        // ~0 means both that no process matched and that /proc could not be listed.
        return ~0ull;
    }
    ULONGLONG milliseconds = ~0ull;
    do {
        const std::wstring name = found.cFileName;
        if (name.empty() || name.find_first_not_of(L"0123456789") != std::wstring::npos) {
            continue;
        }
        // Wine gives the Linux process the Windows command line, its program first.
        const std::string commandLine = ReadProcFile(L"Z:\\proc\\" + name + L"\\cmdline");
        // cmdline separates arguments with NUL bytes, so the first argument ends at the first NUL.
        // Each byte then becomes one wide character as it stands.
        const std::string first = commandLine.substr(0, commandLine.find('\0'));
        std::wstring firstWide(first.begin(), first.end());
        // For a quoted program, as in "C:\node\node.exe" app.js, only what lies between the quotes
        // is kept.
        if (!firstWide.empty() && firstWide.front() == L'"') {
            firstWide = firstWide.substr(1, firstWide.find(L'"', 1) - 1);
        }
        if (!standin::EqualsIgnoringCase(firstWide, program)) {
            continue;
        }
        // "pid (name) state ...": utime and stime are the 12th and 13th fields
        // after the name.
        const std::string stat = ReadProcFile(L"Z:\\proc\\" + name + L"\\stat");
        // The name in parentheses may itself hold spaces or ')', so the fields are counted from
        // the last ')'. nameEnd + 2 skips the ')' and the space after it.
        const std::size_t nameEnd = stat.rfind(')');
        if (nameEnd == std::string::npos) {
            continue;
        }
        std::vector<std::string> fields;
        std::size_t at = nameEnd + 2;
        while (at < stat.size()) {
            const std::size_t end = stat.find(' ', at);
            fields.push_back(stat.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? stat.size() : end + 1;
        }
        // fields[0] is the state, which puts utime and stime at indexes 11 and 12. At 100 ticks
        // per second, 250 + 50 ticks give (250 + 50) * 1000 / 100 = 3000 ms.
        if (fields.size() > 12) {
            milliseconds = (std::stoull(fields[11]) + std::stoull(fields[12])) * 1000 / kProcTicksPerSecond;
            // Only the first matching process is counted, even if several processes run the
            // program.
            break;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return milliseconds;
}
