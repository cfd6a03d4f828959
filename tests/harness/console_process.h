#pragma once

#include "started_programs.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

// Where a program's standard input comes from; one of four, as a real PC gives it.
enum class StandardInput {
    kTheBytesGiven,    // a pipe that holds ConsoleProcessOptions::inputBytes, then ends
    kWrittenByTheTest, // a pipe that the test writes with WriteInput and ends with CloseInput
    kNul,              // NUL, as a deployment tool gives it
    kTheConsole,       // no pipes at all: input and output are the console itself,
                       // as for a program started by double-click
};

// A program started as a real PC would start it from a console window: it gets a
// console of its own (a headless pseudo console), and its standard input, output
// and error are pipes of the test, or the console itself.
struct ConsoleProcessOptions {
    std::wstring program;        // full path; also argument 0 of the command line
    std::wstring arguments;      // the rest of the command line, as written
    std::wstring workingDirectory;
    std::vector<std::wstring> environment;  // "NAME=value" entries, the whole block
    StandardInput input = StandardInput::kTheBytesGiven;
    std::string inputBytes;                 // with kTheBytesGiven
    bool errorIntoOutput = false;           // one pipe for both, as a console shows them
    // Started with the token that Windows gives a standard user's programs, and an
    // administrator's without elevation: the Administrators group for denial only,
    // no privileges beyond the basic ones. (Wine starts every program elevated.)
    bool withoutAdministratorRights = false;
};

struct ConsoleProcessResult {
    DWORD exitCode = STILL_ACTIVE;
    bool timedOut = false;
    std::wstring startError;  // not empty: the program never ran
    std::string standardOutput;
    std::string standardError;
    std::string consoleOutput;  // what the console shows, with its VT sequences
    // Every program that started while the run lasted (the program itself and
    // all that it started, directly or not), with its command line.
    std::vector<StartedProgram> startedPrograms;
};

class ConsoleProcess {
public:
    explicit ConsoleProcess(const ConsoleProcessOptions& options);
    ~ConsoleProcess();

    ConsoleProcess(const ConsoleProcess&) = delete;
    ConsoleProcess& operator=(const ConsoleProcess&) = delete;

    // False, with the reason in StartError(), when the program could not be started.
    bool Started() const;
    const std::wstring& StartError() const;

    // Writes to the standard input pipe (kWrittenByTheTest), and ends that input.
    void WriteInput(const std::string& bytes);
    void CloseInput();
    // Types into the console (what a program reads from it with kTheConsole).
    void TypeIntoConsole(const std::string& keys);
    // What the console's screen shows now, read from inside the console: each row
    // without its trailing spaces, ended by a line feed, no empty rows at the end.
    // The console output above is what was drawn over time; this is what is left
    // (after a "cls", say). Empty when the screen cannot be read.
    std::string ScreenText();
    // Presses Ctrl+C on the console, as its keyboard would (not the byte 0x03,
    // which ends the input of Wine's pseudo console). False when it could not.
    bool PressCtrlC();
    // Wait until the console output, or the standard output, holds the text, or
    // the time is up.
    bool WaitForConsoleText(const std::string& text, DWORD timeoutMilliseconds);
    bool WaitForOutputText(const std::string& text, DWORD timeoutMilliseconds);
    // Waits for the end of the program; kills it when the time is up.
    ConsoleProcessResult Finish(DWORD timeoutMilliseconds);
    bool HasExited() const;
    // The program's process id (0 when it never ran).
    DWORD ProcessId() const;
    // Waits until the program has ended, or the time is up; says whether it ended.
    bool WaitForExit(DWORD timeoutMilliseconds) const;

private:
    // Runs a program of the harness on the console (its standard output and
    // error a pipe) and gives what it wrote; false when it could not run or failed.
    bool RunOnTheConsole(const wchar_t* harnessProgram, std::string& output);

    struct State;
    std::unique_ptr<State> state_;
};
