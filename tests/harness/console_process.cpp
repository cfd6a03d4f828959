#include "console_process.h"

#include "test_paths.h"
#include "unique_handle.h"

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

bool CreateInheritablePipe(UniqueHandle& readEnd, UniqueHandle& writeEnd, bool childReads)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(readEnd.Put(), writeEnd.Put(), &inheritable, 0)) {
        return false;
    }
    // Only the child's end is inherited.
    return SetHandleInformation(childReads ? writeEnd.Get() : readEnd.Get(), HANDLE_FLAG_INHERIT, 0) != FALSE;
}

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

}  // namespace

struct ConsoleProcess::State {
    std::wstring startError;
    bool keepInputOpen = false;
    UniqueHandle process;
    HPCON console = nullptr;
    UniqueHandle consoleInput;   // we write: keys typed into the console
    UniqueHandle consoleOutput;  // we read: what the console shows
    UniqueHandle childInput, childOutput, childError;  // our ends of the pipes

    std::mutex mutex;
    std::condition_variable changed;
    std::string standardOutput, standardError, console_text;
    std::thread outputReader, errorReader, consoleReader, inputWriter;

    void ReadAll(HANDLE pipe, std::string& sink)
    {
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) {
            std::lock_guard<std::mutex> lock(mutex);
            sink.append(buffer, read);
            changed.notify_all();
        }
    }

    void Join()
    {
        for (std::thread* thread : {&inputWriter, &outputReader, &errorReader, &consoleReader}) {
            if (thread->joinable()) {
                thread->join();
            }
        }
    }
};

ConsoleProcess::ConsoleProcess(const ConsoleProcessOptions& options) : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.keepInputOpen = options.keepInputOpen;
    UniqueHandle consoleInputRead, consoleOutputWrite;
    if (!CreatePipe(consoleInputRead.Put(), s.consoleInput.Put(), nullptr, 0) ||
        !CreatePipe(s.consoleOutput.Put(), consoleOutputWrite.Put(), nullptr, 0)) {
        s.startError = L"CreatePipe failed";
        return;
    }
    if (FAILED(CreatePseudoConsole(COORD{200, 50}, consoleInputRead.Get(), consoleOutputWrite.Get(), 0, &s.console))) {
        s.startError = L"CreatePseudoConsole failed";
        return;
    }
    s.consoleReader = std::thread([&s] { s.ReadAll(s.consoleOutput.Get(), s.console_text); });

    UniqueHandle inputRead, outputWrite, errorWrite;
    if (!CreateInheritablePipe(inputRead, s.childInput, true) ||
        !CreateInheritablePipe(s.childOutput, outputWrite, false) ||
        !CreateInheritablePipe(s.childError, errorWrite, false)) {
        s.startError = L"CreatePipe failed";
        return;
    }

    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size) ||
        !UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, s.console, sizeof s.console,
                                   nullptr, nullptr)) {
        s.startError = L"attribute list failed";
        return;
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = attributes;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = inputRead.Get();
    startup.StartupInfo.hStdOutput = outputWrite.Get();
    startup.StartupInfo.hStdError = options.errorIntoOutput ? outputWrite.Get() : errorWrite.Get();

    std::wstring program = options.program;
    std::wstring commandLine = L"\"" + options.program + L"\"";
    if (!options.arguments.empty()) {
        commandLine += L" " + options.arguments;
    }
    std::wstring handleFile;
    if (options.standardHandlesAreConsole) {
        wchar_t tempDirectory[MAX_PATH];
        wchar_t tempFile[MAX_PATH];
        GetTempPathW(MAX_PATH, tempDirectory);
        GetTempFileNameW(tempDirectory, L"shm", 0, tempFile);
        handleFile = tempFile;
        program = std::wstring(kBuildDirectory) + L"\\tests\\console_shim.exe";
        commandLine = L"\"" + program + L"\" " + std::to_wstring(GetCurrentProcessId()) + L" \"" + handleFile +
                      L"\" " + commandLine;
    }
    std::wstring environment = EnvironmentBlock(options.environment);
    PROCESS_INFORMATION info{};
    const BOOL created = CreateProcessW(
        program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
        EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, environment.data(),
        options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str(), &startup.StartupInfo, &info);
    const DWORD createError = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    if (!created) {
        s.startError = L"CreateProcess failed: " + std::to_wstring(createError);
        return;
    }
    CloseHandle(info.hThread);
    *s.process.Put() = info.hProcess;
    inputRead.Reset();
    outputWrite.Reset();
    errorWrite.Reset();

    s.outputReader = std::thread([&s] { s.ReadAll(s.childOutput.Get(), s.standardOutput); });
    s.errorReader = std::thread([&s] { s.ReadAll(s.childError.Get(), s.standardError); });
    if (!options.keepInputOpen) {
        s.inputWriter = std::thread([&s, input = options.standardInput] {
            DWORD written = 0;
            if (!input.empty()) {
                WriteFile(s.childInput.Get(), input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
            }
            s.childInput.Reset();
        });
    }

    if (options.standardHandlesAreConsole) {
        // The shim ends as soon as the program runs; from then on the program's own
        // process handle, duplicated into this process, stands for it.
        DWORD shimExit = STILL_ACTIVE;
        if (WaitForSingleObject(s.process.Get(), 30000) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(s.process.Get(), &shimExit) || shimExit != 0) {
            s.startError = L"console shim failed: " + std::to_wstring(shimExit);
            s.process.Reset();
            return;
        }
        const HANDLE file = CreateFileW(handleFile.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        char value[32] = {};
        DWORD read = 0;
        ReadFile(file, value, sizeof value - 1, &read, nullptr);
        CloseHandle(file);
        *s.process.Put() = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(std::strtoull(value, nullptr, 10)));
    }
}

void ConsoleProcess::WriteInput(const std::string& bytes)
{
    DWORD written = 0;
    WriteFile(state_->childInput.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void ConsoleProcess::CloseInput() { state_->childInput.Reset(); }

ConsoleProcess::~ConsoleProcess()
{
    if (state_->process.Get() != nullptr && !HasExited()) {
        TerminateProcess(state_->process.Get(), 1);
    }
    if (state_->console != nullptr) {
        ClosePseudoConsole(state_->console);
        state_->console = nullptr;
    }
    state_->Join();
}

bool ConsoleProcess::Started() const { return state_->process.Get() != nullptr; }
const std::wstring& ConsoleProcess::StartError() const { return state_->startError; }

bool ConsoleProcess::HasExited() const
{
    return WaitForSingleObject(state_->process.Get(), 0) == WAIT_OBJECT_0;
}

void ConsoleProcess::TypeIntoConsole(const std::string& keys)
{
    DWORD written = 0;
    WriteFile(state_->consoleInput.Get(), keys.data(), static_cast<DWORD>(keys.size()), &written, nullptr);
}

bool ConsoleProcess::WaitForConsoleText(const std::string& text, DWORD timeoutMilliseconds)
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds), [&] {
        return state_->console_text.find(text) != std::string::npos;
    });
}

bool ConsoleProcess::WaitForOutputText(const std::string& text, DWORD timeoutMilliseconds)
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds), [&] {
        return state_->standardOutput.find(text) != std::string::npos;
    });
}

ConsoleProcessResult ConsoleProcess::Finish(DWORD timeoutMilliseconds)
{
    ConsoleProcessResult result;
    State& s = *state_;
    if (!Started()) {
        return result;
    }
    // No more input comes: a program still reading gets the end of its input.
    // (Without keepInputOpen the writer thread closes it.)
    if (s.keepInputOpen) {
        s.childInput.Reset();
    }
    if (WaitForSingleObject(s.process.Get(), timeoutMilliseconds) != WAIT_OBJECT_0) {
        result.timedOut = true;
        TerminateProcess(s.process.Get(), 1);
        WaitForSingleObject(s.process.Get(), 10000);
    }
    GetExitCodeProcess(s.process.Get(), &result.exitCode);
    // The console ends with the program; its output pipe then closes, as do the
    // standard pipes once every process that inherited them has ended.
    ClosePseudoConsole(s.console);
    s.console = nullptr;
    s.Join();
    result.standardOutput = s.standardOutput;
    result.standardError = s.standardError;
    result.consoleOutput = s.console_text;
    return result;
}

ConsoleProcessResult RunInConsole(const ConsoleProcessOptions& options, DWORD timeoutMilliseconds)
{
    ConsoleProcess process(options);
    return process.Finish(timeoutMilliseconds);
}
