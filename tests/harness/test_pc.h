#pragma once

#include "console_process.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// Where the running test program stands in the life of a PC that several test
// programs share, one after the other, with a restart of the Wine prefix between
// two of them (tests/wine/restart-between-tests.sh runs them and says so in the
// environment): whether an earlier program made the PC, and whether a later one
// goes on with it. A PC of one test program alone is neither.
struct PcLife {
    bool madeEarlier = false;
    bool goesOnLater = false;
};
PcLife LifeOfThisTestProgramsPc();

// One test's Windows PC: its own folders (temporary directory, starting directory,
// a bin folder with the stand-ins that the test installs, and the world folder
// where the stand-ins keep their state and record their calls), and the
// environment block that the installer is started with.
class TestPc {
public:
    static constexpr const wchar_t* kCmd = L"C:\\windows\\system32\\cmd.exe";

    // A fresh PC under <build>\testpcs, in a folder named after the running test,
    // or after <name>: the name itself when it is short, else its beginning and a
    // digest of the whole, so that the paths below stay short in a deep checkout
    // (the folder's test-name.txt holds the whole name).
    TestPc();
    explicit TestPc(const std::wstring& name, PcLife life = {});
    // The PC's teardown fails the test for every call that a stand-in refused,
    // and for every run of the PC that showed a program Wine's cmd could not start
    // or a stand-in that could not record its call.
    virtual ~TestPc();
    TestPc(const TestPc&) = delete;
    TestPc& operator=(const TestPc&) = delete;

    const std::wstring& Root() const { return root_; }
    const std::wstring& TempDir() const { return tempDir_; }
    const std::wstring& StartDir() const { return startDir_; }
    const std::wstring& BinDir() const { return binDir_; }
    const std::wstring& WorldDir() const { return worldDir_; }
    const PcLife& Life() const { return life_; }
    bool StartDirHolds(const std::wstring& fileName) const;
    // Whether the path is a folder that the launcher made for its run in the
    // temporary directory (zembrali-installer-<16 hexadecimal digits>), or lies
    // in one.
    bool IsInTheLaunchersFolder(const std::wstring& path) const;
    // The launcher's folders in the temporary directory now.
    std::vector<std::wstring> LaunchersFolders() const;
    // What of the launcher's folders stays past the next start of Windows: each
    // file and folder of them that is neither gone nor marked for removal then
    // (a Zadig left open keeps its file and folder until then).
    std::vector<std::wstring> LaunchersFilesKeptPastARestart() const;

    // Copies a stand-in program of the test world into the bin folder, or
    // elsewhere under another name.
    void InstallStandIn(const std::wstring& fileName);
    void InstallStandInAs(const std::wstring& fileName, const std::wstring& targetPath);

    // PATH is the bin folder, the folders added here, and the system folders,
    // unless a test sets PATH itself.
    void AddToPath(const std::wstring& directory);

    void SetEnv(const std::wstring& name, const std::wstring& value);
    void UnsetEnv(const std::wstring& name);
    std::wstring Env(const std::wstring& name) const;
    std::vector<std::wstring> EnvironmentBlock() const;

    // What a planted program (planted_program.exe) does when it runs: exits with
    // the code, and prints nothing when silent.
    void LetPlantedProgramsExitWith(int exitCode, bool silent = false);

    // A program that the harness runs on the PC (a command line of cmd, PM2,
    // node.exe): in the starting directory, with the PC's environment as a new
    // console gets it (ProgramEnvironment), its standard handles pipes of the test.
    ConsoleProcessOptions ProgramOptions(const std::wstring& program, const std::wstring& arguments) const;
    // An installer build from <build>, started as the operator starts it: with
    // exactly the PC's own environment block.
    ConsoleProcessOptions InstallerOptions(const std::wstring& installerName) const;
    ConsoleProcessResult RunInstaller(const std::wstring& installerName, const std::string& inputBytes = "\r\n");
    // Every program that a test runs on the PC runs through one of these, so that
    // the teardown sees its output; a run that does not end in time fails the test.
    ConsoleProcessResult Run(const ConsoleProcessOptions& options, DWORD timeoutMilliseconds) const;
    ConsoleProcessResult Finish(ConsoleProcess& process, DWORD timeoutMilliseconds) const;
    // A command line run by cmd /c on the PC, as the operator would type it, in
    // the starting directory unless another is given.
    ConsoleProcessResult RunCommand(const std::wstring& commandLine, const std::wstring& workingDirectory = {}) const;

    struct Call {
        std::wstring tool;
        std::wstring workingDirectory;
        std::vector<std::wstring> arguments;
    };
    std::vector<Call> Calls() const;
    std::vector<Call> CallsOf(const std::wstring& tool) const;
    // Lines of calls that a stand-in refused; a test that sees any has drifted.
    std::vector<std::string> Refusals() const;

protected:
    // The environment of a program that the harness runs: the PC's own block here;
    // a PC whose registry holds PATH entries adds them (CashierPc).
    virtual std::vector<std::wstring> ProgramEnvironment() const { return EnvironmentBlock(); }

    // A setting file that the stand-ins read from the world folder (world_settings.h).
    void WriteSetting(const wchar_t* name, const std::string& content) const;
    void SetFlag(const wchar_t* name) const { WriteSetting(name, ""); }

private:
    const ConsoleProcessResult& Observed(const ConsoleProcessResult& result) const;
    void CheckObservedRunsAndRefusals() const;

    PcLife life_;
    std::wstring root_, tempDir_, startDir_, binDir_, worldDir_;
    std::map<std::wstring, std::wstring> environment_;
    std::vector<std::wstring> pathDirectories_;
    // The output of every run, for the teardown's checks.
    mutable std::vector<std::string> transcripts_;
};

// Paths of the build, as the Windows side sees them.
std::wstring BuildPath(const std::wstring& relative);
std::wstring SourcePath(const std::wstring& relative);
// The folder of the real Node.js, npm and PM2 that the test world's set-up keeps.
std::wstring TestProgramsPath(const std::wstring& relative);

std::string ReadFileBytes(const std::wstring& path);
void WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool FileExists(const std::wstring& path);
bool DirectoryExists(const std::wstring& path);
// Removes a folder with all it holds, whatever the length of the paths in it;
// false when anything is left.
bool RemoveTree(const std::wstring& path);
// The long-path form of a full path ("\\?\C:\...", "\\?\UNC\server\..."), which
// the file functions take past MAX_PATH.
std::wstring LongPathForm(const std::wstring& path);
std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& text);

// The lines of a program's output, split at line feeds, without line ends.
std::vector<std::string> Lines(const std::string& output);
bool Contains(const std::string& haystack, const std::string& needle);
bool HasLine(const std::vector<std::string>& lines, const std::string& line);
// Polls the condition until it holds or the time is up; says whether it held.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMilliseconds);
