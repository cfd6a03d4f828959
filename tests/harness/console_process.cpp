/*
 * Runs a program under test on a Windows pseudo console, with its standard handles on pipes and
 * inside a job object, and collects what it writes and what the console shows. The constructor
 * builds the console, the pipes and the job in that order, starts the program suspended, puts it
 * in the job and only then resumes it. Reader threads append into strings under one mutex and wake
 * one condition variable, which the Wait methods block on. For input from the console, a shim is
 * started instead, and the program's handle that the shim leaves in a temporary file replaces the
 * shim's. Finish or the destructor ends the job when needed, closes the console and joins the
 * readers.
 */
#include "console_process.h"

#include "pipe_reader.h"
#include "test_paths.h"
#include "unique_handle.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// Both ends are created inheritable. The end the harness keeps then loses that flag: with
// childReads the harness keeps the write end, otherwise the read end. False when either call
// fails; any handle already created stays owned by its UniqueHandle.
bool CreateInheritablePipe(UniqueHandle& readEnd, UniqueHandle& writeEnd, bool childReads)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(readEnd.Put(), writeEnd.Put(), &inheritable, 0)) {
        return false;
    }
    // Only the child's end is inherited.
    return SetHandleInformation(childReads ? writeEnd.Get() : readEnd.Get(), HANDLE_FLAG_INHERIT, 0) != FALSE;
}

// Each entry, such as "A=1", is followed by a NUL, and one more NUL ends the block: {"A=1", "B=2"}
// gives "A=1\0B=2\0\0". An empty list gives a single NUL, followed by the string's own terminator.
std::wstring EnvironmentBlock(const std::vector<std::wstring>& entries)
{
    std::wstring block;
    for (const std::wstring& entry : entries) {
        block += entry;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

// Owns an initialised attribute list that hands the child its pseudo console.
class PseudoConsoleAttribute {
public:
    // The first call only reports the size the list needs, so its failure is expected. list_ is
    // set only once the second call has initialised the buffer, so the destructor deletes only an
    // initialised list. ok_ stays false if either the initialisation or the update fails. The
    // attribute carries the HPCON value itself.
    explicit PseudoConsoleAttribute(HPCON console)
    {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            list_ = list;
            ok_ = UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console, sizeof console,
                                            nullptr, nullptr) != FALSE;
        }
    }
    ~PseudoConsoleAttribute()
    {
        if (list_ != nullptr) {
            DeleteProcThreadAttributeList(list_);
        }
    }
    PseudoConsoleAttribute(const PseudoConsoleAttribute&) = delete;
    PseudoConsoleAttribute& operator=(const PseudoConsoleAttribute&) = delete;

    bool Ok() const { return ok_; }
    LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return list_; }

private:
    std::vector<unsigned char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
    bool ok_ = false;
};

// What a program started on a pseudo console gets besides the console itself.
struct ConsoleStart {
    // RunOnTheConsole leaves this nullptr and passes only output and error.
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    HANDLE error = nullptr;
    DWORD flags = 0;                         // beyond EXTENDED_STARTUPINFO_PRESENT
    wchar_t* environment = nullptr;          // nullptr: the harness's own
    const wchar_t* workingDirectory = nullptr;  // nullptr: the harness's own
    HANDLE token = nullptr;                  // nullptr: the harness's own
};

// A copy of the harness's token without administrator rights: the Administrators
// group for denial only, as in the token of a program that an administrator
// starts without elevation, and no privileges but the basic ones.
bool CreateTokenWithoutAdministratorRights(UniqueHandle& restricted, DWORD& error)
{
    UniqueHandle own;
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof administrators;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, own.Put()) ||
        !CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &sidSize)) {
        error = GetLastError();
        return false;
    }
    // Listed among the SIDs to disable, the Administrators group becomes deny-only in the new
    // token.
    SID_AND_ATTRIBUTES denyOnly{administrators, 0};
    if (!CreateRestrictedToken(own.Get(), DISABLE_MAX_PRIVILEGE, 1, &denyOnly, 0, nullptr, 0, nullptr,
                               restricted.Put())) {
        // error is read right after the failing call, before any other call can overwrite the last
        // error.
        error = GetLastError();
        return false;
    }
    return true;
}

// Starts a program attached to the pseudo console, with the standard handles
// given (inheritable, as is every inheritable handle of the harness). False, with
// the system's error code, when it cannot be started.
bool CreateProcessOnConsole(HPCON console, const std::wstring& program, std::wstring commandLine,
                            const ConsoleStart& start, PROCESS_INFORMATION& info, DWORD& error)
{
    // The attribute list must stay alive until CreateProcessAsUserW returns; it is destroyed when
    // this function returns.
    const PseudoConsoleAttribute attribute(console);
    if (!attribute.Ok()) {
        error = GetLastError();
        return false;
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = attribute.Get();
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = start.input;
    startup.StartupInfo.hStdOutput = start.output;
    startup.StartupInfo.hStdError = start.error;
    // commandLine is taken by value because CreateProcess may write into the buffer it is given.
    // Handle inheritance is on, which is why every end the harness keeps has its inherit flag
    // cleared.
    if (!CreateProcessAsUserW(start.token, program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                              EXTENDED_STARTUPINFO_PRESENT | start.flags, start.environment, start.workingDirectory,
                              &startup.StartupInfo, &info)) {
        error = GetLastError();
        return false;
    }
    return true;
}

}  // namespace

// How long a program's own pipes must stay empty after its end before the harness
// stops reading them, when another process (PM2's daemon) still holds them: what
// the program wrote just before it ended may come a moment later under load.
constexpr DWORD kPipeQuietTime = 300;
// How long the console must stay quiet once it is closed: its host may still be
// drawing the last lines, and under load Wine's host can take most of a minute
// to exit.
constexpr DWORD kConsoleQuietTime = 5000;

// The three strings are written by reader threads and are read only while mutex is held.
struct ConsoleProcess::State {
    std::wstring startError;
    // True when the test writes the input itself. Then no writer thread is started, and childInput
    // stays open until CloseInput or Finish.
    bool keepInputOpen = false;
    UniqueHandle process;
    UniqueHandle job;  // the program and everything it starts, to end on a timeout
    std::unique_ptr<StartedProgramWatch> startedPrograms;  // of the job
    HPCON console = nullptr;
    UniqueHandle consoleInput;   // we write: keys typed into the console
    UniqueHandle consoleOutput;  // we read: what the console shows
    UniqueHandle childInput, childOutput, childError;  // our ends of the pipes
    UniqueHandle inputRead, outputWrite, errorWrite;   // the child's ends, until it runs

    std::mutex mutex;
    std::condition_variable changed;
    std::string standardOutput, standardError, console_text;
    std::unique_ptr<PipeReader> outputReader, errorReader, consoleReader;
    std::thread inputWriter;

    // These pipes are not inheritable, since only the console host uses their other ends.
    bool CreateConsole()
    {
        UniqueHandle consoleInputRead, consoleOutputWrite;
        if (!CreatePipe(consoleInputRead.Put(), consoleInput.Put(), nullptr, 0) ||
            !CreatePipe(consoleOutput.Put(), consoleOutputWrite.Put(), nullptr, 0)) {
            startError = L"CreatePipe failed";
            return false;
        }
        // The console is 200 columns by 50 rows.
        if (FAILED(CreatePseudoConsole(COORD{200, 50}, consoleInputRead.Get(), consoleOutputWrite.Get(), 0, &console))) {
            startError = L"CreatePseudoConsole failed";
            return false;
        }
        // Reading starts at once, so the host's output is drained from the moment the console
        // exists.
        consoleReader = ReaderInto(consoleOutput.Get(), console_text);
        return true;
    }

    // With kNul the child reads the NUL device, and childInput stays invalid, so no input writer
    // is started. Any other choice gets a pipe whose write end the harness keeps. Every failure
    // reports "CreatePipe failed", including failing to open NUL.
    bool CreateStandardPipes(StandardInput input)
    {
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        const bool inputFromNul = input == StandardInput::kNul;
        if (inputFromNul) {
            *inputRead.Put() = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                           OPEN_EXISTING, 0, nullptr);
        }
        if ((inputFromNul ? !inputRead.IsValid() : !CreateInheritablePipe(inputRead, childInput, true)) ||
            !CreateInheritablePipe(childOutput, outputWrite, false) ||
            !CreateInheritablePipe(childError, errorWrite, false)) {
            startError = L"CreatePipe failed";
            return false;
        }
        return true;
    }

    bool CreateJob()
    {
        *job.Put() = CreateJobObjectW(nullptr, nullptr);
        if (!job.IsValid()) {
            startError = L"CreateJobObject failed: " + std::to_wstring(GetLastError());
            return false;
        }
        // The watch is built on the job before any process is assigned to it; Finish later
        // collects its result.
        startedPrograms = std::make_unique<StartedProgramWatch>(job.Get());
        if (!startedPrograms->Watching()) {
            startError = L"cannot watch the job's processes: " + std::to_wstring(GetLastError());
            return false;
        }
        return true;
    }

    bool StartProgram(const std::wstring& program, std::wstring commandLine, const ConsoleProcessOptions& options)
    {
        // The listed entries form the child's whole environment, since start.environment is never
        // left nullptr here.
        std::wstring environment = EnvironmentBlock(options.environment);
        ConsoleStart start;
        start.input = inputRead.Get();
        start.output = outputWrite.Get();
        start.error = options.errorIntoOutput ? outputWrite.Get() : errorWrite.Get();
        // Suspended, the program cannot run or start children before it is in the job. Children
        // started earlier would not be in the job, so TerminateJobObject would miss them.
        start.flags = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
        start.environment = environment.data();
        // An empty directory lets the child inherit the harness's working directory.
        start.workingDirectory = options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();
        PROCESS_INFORMATION info{};
        DWORD error = 0;
        UniqueHandle restricted;
        if (options.withoutAdministratorRights) {
            // restricted must stay open until CreateProcessOnConsole has returned, since the call
            // uses its token.
            if (!CreateTokenWithoutAdministratorRights(restricted, error)) {
                startError = L"CreateRestrictedToken failed: " + std::to_wstring(error);
                return false;
            }
            start.token = restricted.Get();
        }
        if (!CreateProcessOnConsole(console, program, std::move(commandLine), start, info, error)) {
            startError = L"CreateProcess failed: " + std::to_wstring(error);
            return false;
        }
        UniqueHandle thread(info.hThread);
        *process.Put() = info.hProcess;
        if (!AssignProcessToJobObject(job.Get(), process.Get())) {
            startError = L"AssignProcessToJobObject failed: " + std::to_wstring(GetLastError());
            // The process never ran: it is killed while still suspended, and Started() reports
            // false.
            TerminateProcess(process.Get(), 1);
            process.Reset();
            return false;
        }
        ResumeThread(thread.Get());
        // Once the child runs, the harness closes its copies of the child's ends. Otherwise its
        // own write ends would keep the output pipes from reaching end of file after the program
        // ends.
        inputRead.Reset();
        outputWrite.Reset();
        errorWrite.Reset();
        return true;
    }

    void StartReadersAndInput(const std::string& standardInput)
    {
        outputReader = ReaderInto(childOutput.Get(), standardOutput);
        errorReader = ReaderInto(childError.Get(), standardError);
        // The writer runs on its own thread because writing into a full pipe blocks until the
        // program reads. Closing childInput afterwards gives the program the end of its input,
        // even when no bytes were given.
        if (!keepInputOpen && childInput.IsValid()) {
            inputWriter = std::thread([this, input = standardInput] {
                DWORD written = 0;
                if (!input.empty()) {
                    WriteFile(childInput.Get(), input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
                }
                childInput.Reset();
            });
        }
    }

    // The console shim ends as soon as the program runs; from then on the
    // program's own process handle, duplicated into this process, stands for it.
    bool TakeOverFromShim(const std::wstring& handleFile)
    {
        // A timeout after 30 seconds, a failed query or a non-zero exit all count as failure. On a
        // timeout, shimExit is still STILL_ACTIVE, and the message shows that value.
        DWORD shimExit = STILL_ACTIVE;
        if (WaitForSingleObject(process.Get(), 30000) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(process.Get(), &shimExit) || shimExit != 0) {
            startError = L"console shim failed: " + std::to_wstring(shimExit);
            process.Reset();
            return false;
        }
        // FILE_FLAG_DELETE_ON_CLOSE removes the temporary file when file is closed.
        UniqueHandle file(CreateFileW(handleFile.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        char value[32] = {};
        DWORD read = 0;
        // At most 31 bytes are read, so the zeroed last byte ends the text for strtoull.
        if (!file.IsValid() || !ReadFile(file.Get(), value, sizeof value - 1, &read, nullptr) || read == 0) {
            startError = L"console shim left no process handle";
            process.Reset();
            return false;
        }
        *process.Put() = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(std::strtoull(value, nullptr, 10)));
        return true;
    }

    // The callback runs on the reader's thread. It appends under the mutex and wakes every waiter,
    // so each Wait method checks its text again. sink is a member of State and lives as long as
    // the reader.
    std::unique_ptr<PipeReader> ReaderInto(HANDLE pipe, std::string& sink)
    {
        return std::make_unique<PipeReader>(pipe, [this, &sink](const char* bytes, DWORD count) {
            std::lock_guard<std::mutex> lock(mutex);
            sink.append(bytes, count);
            changed.notify_all();
        });
    }

    // The program has ended: its own pipes are read until they have been quiet a
    // moment, the console (closed here) until its host has been quiet longer.
    void StopReading()
    {
        // The program's pipes get the short quiet time before the console is closed, so their
        // readers can finish while the console host drains.
        for (const auto& reader : {&outputReader, &errorReader}) {
            if (*reader) {
                (*reader)->StopWhenQuiet(kPipeQuietTime);
            }
        }
        if (console != nullptr) {
            ClosePseudoConsole(console);
            // With console reset, a second call skips the close, and RunOnTheConsole refuses to
            // start anything afterwards.
            console = nullptr;
        }
        if (consoleReader) {
            consoleReader->StopWhenQuiet(kConsoleQuietTime);
        }
        // The joinable check lets a second call pass without joining the thread twice.
        if (inputWriter.joinable()) {
            inputWriter.join();
        }
        for (const auto& reader : {&outputReader, &errorReader, &consoleReader}) {
            if (*reader) {
                (*reader)->Join();
            }
        }
    }
};

ConsoleProcess::ConsoleProcess(const ConsoleProcessOptions& options) : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.keepInputOpen = options.input == StandardInput::kWrittenByTheTest;
    // On any failure the constructor returns early with process empty, so Started() is false and
    // StartError() says why.
    if (!s.CreateConsole() || !s.CreateStandardPipes(options.input) || !s.CreateJob()) {
        return;
    }
    std::wstring program = options.program;
    // The program's path is quoted as the first word, so a path with spaces stays one argument.
    std::wstring commandLine = L"\"" + options.program + L"\"";
    if (!options.arguments.empty()) {
        commandLine += L" " + options.arguments;
    }
    std::wstring handleFile;
    const bool handlesAreTheConsole = options.input == StandardInput::kTheConsole;
    if (handlesAreTheConsole) {
        wchar_t tempDirectory[MAX_PATH];
        wchar_t tempFile[MAX_PATH];
        // GetTempFileNameW with 0 creates the empty file; the shim fills it, and TakeOverFromShim
        // reads and deletes it.
        if (GetTempPathW(MAX_PATH, tempDirectory) == 0 || GetTempFileNameW(tempDirectory, L"shm", 0, tempFile) == 0) {
            s.startError = L"no file for the console shim";
            return;
        }
        handleFile = tempFile;
        program = std::wstring(kBuildDirectory) + L"\\tests\\console_shim.exe";
        // The shim gets the harness's process id, the file's path, and then the program's full
        // command line.
        commandLine = L"\"" + program + L"\" " + std::to_wstring(GetCurrentProcessId()) + L" \"" + handleFile +
                      L"\" " + commandLine;
    }
    if (!s.StartProgram(program, commandLine, options)) {
        return;
    }
    s.StartReadersAndInput(options.inputBytes);
    if (handlesAreTheConsole) {
        // The result is not checked here: on failure process is reset, so Started() reports false.
        s.TakeOverFromShim(handleFile);
    }
}

void ConsoleProcess::WriteInput(const std::string& bytes)
{
    DWORD written = 0;
    // Used while the input stays open (kWrittenByTheTest). The call blocks while the pipe is full,
    // and its result is ignored.
    WriteFile(state_->childInput.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void ConsoleProcess::CloseInput() { state_->childInput.Reset(); }

ConsoleProcess::~ConsoleProcess()
{
    State& s = *state_;
    // The job is ended only while the program still runs, so that the readers can reach the end of
    // the pipes.
    if (s.process.Get() != nullptr && !HasExited()) {
        TerminateJobObject(s.job.Get(), 1);
    }
    s.StopReading();
}

bool ConsoleProcess::Started() const { return state_->process.Get() != nullptr; }
const std::wstring& ConsoleProcess::StartError() const { return state_->startError; }

// A zero timeout only polls.
bool ConsoleProcess::HasExited() const { return WaitForExit(0); }

// After a shim takeover this is the program's id, not the shim's.
DWORD ConsoleProcess::ProcessId() const { return Started() ? GetProcessId(state_->process.Get()) : 0; }

bool ConsoleProcess::WaitForExit(DWORD timeoutMilliseconds) const
{
    // On an empty handle the wait fails, so this returns false.
    return WaitForSingleObject(state_->process.Get(), timeoutMilliseconds) == WAIT_OBJECT_0;
}

void ConsoleProcess::TypeIntoConsole(const std::string& keys)
{
    DWORD written = 0;
    // Unlike WriteInput, the bytes go into the console host's input, as if typed, and reach
    // programs that read the console rather than the pipe.
    WriteFile(state_->consoleInput.Get(), keys.data(), static_cast<DWORD>(keys.size()), &written, nullptr);
}

bool ConsoleProcess::RunOnTheConsole(const wchar_t* harnessProgram, std::string& output)
{
    State& s = *state_;
    UniqueHandle readEnd, writeEnd;
    // Fails once StopReading has closed the console.
    if (s.console == nullptr || !CreateInheritablePipe(readEnd, writeEnd, false)) {
        return false;
    }
    ConsoleStart start;
    start.output = writeEnd.Get();
    start.error = writeEnd.Get();
    const std::wstring program = std::wstring(kBuildDirectory) + L"\\tests\\" + harnessProgram;
    PROCESS_INFORMATION info{};
    DWORD error = 0;
    // The helper is not put in the job and gets no token, so it inherits the harness's
    // environment, directory and rights.
    if (!CreateProcessOnConsole(s.console, program, L"\"" + program + L"\"", start, info, error)) {
        return false;
    }
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);
    // With the harness's write end closed, ReadFile fails once the helper ends and closes its own,
    // and the loop stops.
    writeEnd.Reset();
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(readEnd.Get(), buffer, sizeof buffer, &read, nullptr) && read > 0) {
        output.append(buffer, read);
    }
    DWORD exitCode = STILL_ACTIVE;
    if (WaitForSingleObject(process.Get(), 30000) != WAIT_OBJECT_0 || !GetExitCodeProcess(process.Get(), &exitCode) ||
        exitCode != 0) {
        // The helper is killed on a timeout or a non-zero exit, and output keeps what it had
        // written so far.
        TerminateProcess(process.Get(), 1);
        return false;
    }
    return true;
}

std::string ConsoleProcess::ScreenText()
{
    std::string text;
    // An empty string stands for both an empty screen and a failure.
    return RunOnTheConsole(L"console_screen_reader.exe", text) ? text : std::string();
}

bool ConsoleProcess::PressCtrlC()
{
    std::string ignored;
    // The helper writes the key records of Ctrl+C into the console's input; whether they become a
    // signal depends on the console's input mode.
    return RunOnTheConsole(L"console_ctrl_c.exe", ignored);
}

bool ConsoleProcess::WaitForConsoleText(const std::string& text, DWORD timeoutMilliseconds)
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    // The predicate is checked once before waiting, so text that has already arrived returns at
    // once. The search covers all console text gathered so far, and the call returns false on a
    // timeout.
    return state_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds), [&] {
        return state_->console_text.find(text) != std::string::npos;
    });
}

bool ConsoleProcess::WaitForOutputText(const std::string& text, DWORD timeoutMilliseconds)
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    // Same as WaitForConsoleText, but it searches the program's standard output.
    return state_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds), [&] {
        return state_->standardOutput.find(text) != std::string::npos;
    });
}

ConsoleProcessResult ConsoleProcess::Finish(DWORD timeoutMilliseconds)
{
    ConsoleProcessResult result;
    State& s = *state_;
    if (!Started()) {
        result.startError = s.startError.empty() ? L"not started" : s.startError;
        return result;
    }
    // No more input comes: a program still reading gets the end of its input.
    // (With the bytes given, the writer thread closes it.)
    if (s.keepInputOpen) {
        s.childInput.Reset();
    }
    if (WaitForSingleObject(s.process.Get(), timeoutMilliseconds) != WAIT_OBJECT_0) {
        result.timedOut = true;
        // The whole tree: an interpreter or a tool left running would hold the
        // pipes and the files of the test.
        TerminateJobObject(s.job.Get(), 1);
        // After the kill it waits up to 10 seconds more. If the program still has not ended, the
        // exit code read next is STILL_ACTIVE.
        WaitForSingleObject(s.process.Get(), 10000);
    }
    GetExitCodeProcess(s.process.Get(), &result.exitCode);
    // The started programs are collected before StopReading joins the readers.
    result.startedPrograms = s.startedPrograms->Stop();
    s.StopReading();
    std::lock_guard<std::mutex> lock(s.mutex);
    result.standardOutput = s.standardOutput;
    result.standardError = s.standardError;
    result.consoleOutput = s.console_text;
    return result;
}
