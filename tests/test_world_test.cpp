// The test world's own checks: what every test relies on, not the product.

#include "case_name.h"
#include "pc_fixtures.h"
#include "pc_processes.h"
#include "service_probe.h"
#include "transcript.h"
#include "unique_handle.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <windows.h>

namespace {

// The one check that every test of the world relies on: a refused stand-in call,
// or a program that Wine's cmd could not start, fails the test at the PC's teardown.
TEST(TheTestPcsTeardown, FailsTheTestForACallThatAStandInRefused)
{
    EXPECT_NONFATAL_FAILURE(
        {
            TestPc pc(L"TeardownSeesARefusal");
            ASSERT_NO_FATAL_FAILURE(pc.InstallStandIn(L"git.exe"));
            pc.RunCommand(L"git frobnicate");
        },
        "a stand-in refused a call: REFUSED\tgit\t");
}

TEST(TheTestPcsTeardown, FailsTheTestForAProgramThatCmdCouldNotStart)
{
    EXPECT_NONFATAL_FAILURE(
        {
            TestPc pc(L"TeardownSeesAnUnstartedProgram");
            pc.RunCommand(L"no-such-program-on-this-pc");
        },
        "Can't recognize");
}

// A program started on the console itself (as after a double-click) writes there,
// not to pipes: the teardown reads what the console showed as well.
TEST(TheTestPcsTeardown, FailsTheTestForAProgramThatCmdCouldNotStartOnTheConsoleItself)
{
    EXPECT_NONFATAL_FAILURE(
        {
            TestPc pc(L"TeardownSeesTheConsole");
            ConsoleProcessOptions options = pc.ProgramOptions(TestPc::kCmd, L"/c no-such-program-on-this-pc");
            options.input = StandardInput::kTheConsole;
            pc.Run(options, 60000);
        },
        "Can't recognize");
}

// npm's cache and PM2's packages leave paths far past MAX_PATH in a PC's folder: a
// later run of the same test must still start from a clean folder.
TEST(ATestPcsFolder, IsRemovedWhateverTheLengthOfThePathsInIt)
{
    const std::wstring name = L"PcWithVeryLongPaths";
    std::wstring root;
    std::wstring deepFile;
    {
        TestPc pc(name);
        root = pc.Root();
        std::wstring folder = LongPathForm(root);
        while (folder.size() < 400) {
            folder += L"\\" + std::wstring(48, L'd');
            ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << "error " << GetLastError();
        }
        deepFile = folder + L"\\index-entry";
        const HANDLE file = CreateFileW(deepFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_READONLY, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << "error " << GetLastError();
        CloseHandle(file);
    }
    ASSERT_NE(GetFileAttributesW(deepFile.c_str()), INVALID_FILE_ATTRIBUTES);

    const TestPc again(name);

    EXPECT_EQ(GetFileAttributesW(deepFile.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(DirectoryExists(again.StartDir()));
}

// The test PCs' service ports: no port is given twice while its claim lasts,
// whatever the seeds, and one that an earlier run claimed longer ago than any
// suite runs is given again.
TEST(TheServicePortClaims, GiveEachPortOnceUntilTheClaimIsOlderThanAnySuite)
{
    const TestPc pc(L"PortClaims");
    const std::wstring claims = pc.Root() + L"\\port-claims";
    const unsigned short first = ClaimLoopbackPort(claims, 7);
    ASSERT_GE(first, kFirstClaimablePort);
    ASSERT_LT(first, kFirstClaimablePort + kClaimablePorts);
    const unsigned short second = ClaimLoopbackPort(claims, 7);
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);

    // The first claim, as a run three hours and a minute ago left it.
    {
        const std::wstring claim = claims + L"\\" + std::to_wstring(first);
        const UniqueHandle file(CreateFileW(claim.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(file.IsValid()) << Utf8(claim);
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        ULARGE_INTEGER time{};
        time.LowPart = now.dwLowDateTime;
        time.HighPart = now.dwHighDateTime;
        time.QuadPart -= (kClaimLifetimeSeconds + 60) * 10000000ULL;
        const FILETIME earlier{time.LowPart, time.HighPart};
        ASSERT_TRUE(SetFileTime(file.Get(), nullptr, nullptr, &earlier));
    }

    EXPECT_EQ(ClaimLoopbackPort(claims, 7), first);
    EXPECT_NE(ClaimLoopbackPort(claims, 7), first);
}

// What the harness reads as the current directory of a cmd on the PC that has
// run the commands given and then waits for its input to end.
std::wstring CurrentDirectoryReadFromAWaitingCmd(const TestPc& pc, const std::wstring& commands)
{
    ConsoleProcessOptions options = pc.ProgramOptions(TestPc::kCmd, L"/d /c " + commands + L"echo waiting& pause >nul");
    options.input = StandardInput::kWrittenByTheTest;
    ConsoleProcess cmd(options);
    EXPECT_TRUE(cmd.Started()) << Utf8(cmd.StartError());
    EXPECT_TRUE(cmd.WaitForOutputText("waiting", 30000));
    std::wstring directory;
    std::wstring error;
    EXPECT_TRUE(ReadCurrentDirectory(cmd.ProcessId(), directory, error)) << Utf8(error);
    cmd.CloseInput();
    const ConsoleProcessResult result = pc.Finish(cmd, 30000);
    EXPECT_EQ(result.exitCode, 0u) << Transcript(result);
    return directory;
}

// The current directory of PM2's daemon is read from Windows' record of the
// process (its process parameters): for a process started in a folder it is that
// folder, and after a "cd" the folder it moved to, as the process itself has it.
TEST_F(PlainPc, TheCurrentDirectoryReadFromAProcessIsTheFolderItWasStartedIn)
{
    EXPECT_EQ(Utf8(CurrentDirectoryReadFromAWaitingCmd(pc, L"")), Utf8(pc.StartDir()));
}

struct FolderMovedTo {
    const char* name;
    const wchar_t* folder;
};

class AProcessThatChangesItsDirectory : public PlainPc, public ::testing::WithParamInterface<FolderMovedTo> {};

TEST_P(AProcessThatChangesItsDirectory, HasTheFolderItMovedToReadAsItsCurrentDirectory)
{
    const std::wstring folder = GetParam().folder;

    EXPECT_EQ(Utf8(CurrentDirectoryReadFromAWaitingCmd(pc, L"cd /d " + folder + L"& ")), Utf8(folder));
}

INSTANTIATE_TEST_SUITE_P(, AProcessThatChangesItsDirectory,
                         ::testing::Values(FolderMovedTo{"ToAFolderOfWindows", L"C:\\windows\\system32"},
                                           FolderMovedTo{"ToTheRootOfDriveC", L"C:\\"}),
                         CaseName());

// The service steps run on the Node.js 20 and npm that the installer's package
// brings.
TEST_F(PcWithNodeAndGit, RunsNode20_20_2WithNpm10_8_2)
{
    const ConsoleProcessResult node = pc.RunCommand(L"node -v");
    const ConsoleProcessResult npm = pc.RunCommand(L"npm -v");

    EXPECT_EQ(Lines(node.standardOutput), std::vector<std::string>{"v20.20.2"}) << Transcript(node);
    // cmd /c runs npm.cmd with echo on: Wine's cmd shows the prompt and the
    // script's first line, a "::" comment, before npm's own output.
    const std::vector<std::string> npmLines = Lines(npm.standardOutput);
    ASSERT_FALSE(npmLines.empty()) << Transcript(npm);
    EXPECT_EQ(npmLines.back(), "10.8.2") << Transcript(npm);
}

// npm is a command script: a batch that runs it without "call" ends there. (This
// is why the script calls npm and pm2 with "call".)
TEST_F(PcWithNodeAndGit, NpmsCommandScriptEndsABatchThatForgetsCall)
{
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(pc.StartDir() + L"\\package.json", "{\"name\": \"probe\", \"version\": \"1.0.0\"}\n"));
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(pc.StartDir() + L"\\forgets_call.bat", "@echo off\r\nnpm install\r\necho after npm\r\n"));

    const ConsoleProcessResult result = pc.RunCommand(L"forgets_call.bat");

    EXPECT_TRUE(Contains(result.standardOutput, "up to date")) << Transcript(result);
    EXPECT_FALSE(Contains(result.standardOutput, "after npm"));
}

// Step 5 renames the clone in which step 4 installed the packages: the packages
// find each other, and npm's command shims find them, by paths relative to the
// folder, and npm still reads the renamed tree as the one it installed.
TEST_F(PcWithNodeAndGit, PackagesThatNpmInstalledWorkOnAfterTheirFolderIsRenamed)
{
    const std::wstring installedIn = CashierPc::kNewCloneFolder;
    const std::wstring renamedTo = CashierPc::kServiceFolder;
    // semver has a command, for which npm writes a shim under node_modules\.bin.
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(installedIn + L"\\package.json",
                                           "{\"name\": \"probe\", \"version\": \"1.0.0\", \"private\": true, "
                                           "\"dependencies\": {\"ms\": \"2.1.3\", \"semver\": \"7.7.2\"}}\n"));
    const ConsoleProcessResult installed = pc.RunCommand(L"npm install", installedIn);
    ASSERT_EQ(installed.exitCode, 0u) << Transcript(installed);
    const ConsoleProcessResult renamed = pc.RunCommand(L"ren app-folder-new app-folder", L"C:\\");
    ASSERT_TRUE(DirectoryExists(renamedTo)) << Transcript(renamed);

    const ConsoleProcessResult required =
        pc.RunCommand(L"node -e \"console.log(require('ms')(60000), require.resolve('semver'))\"", renamedTo);
    const ConsoleProcessResult shim = pc.RunCommand(L"node_modules\\.bin\\semver.cmd 1.2.3", renamedTo);
    const ConsoleProcessResult listed = pc.RunCommand(L"npm ls --all", renamedTo);

    EXPECT_EQ(Lines(required.standardOutput),
              std::vector<std::string>{"1m " + Utf8(renamedTo) + "\\node_modules\\semver\\index.js"})
        << Transcript(required);
    ASSERT_FALSE(Lines(shim.standardOutput).empty()) << Transcript(shim);
    EXPECT_EQ(Lines(shim.standardOutput).back(), "1.2.3") << Transcript(shim);
    EXPECT_EQ(listed.exitCode, 0u) << Transcript(listed);
    EXPECT_TRUE(Contains(listed.standardOutput, "semver@7.7.2")) << Transcript(listed);
    const std::vector<std::wstring> naming = FilesContaining(renamedTo, "app-folder-new");
    EXPECT_TRUE(naming.empty()) << Utf8(naming.empty() ? L"" : naming.front());
}

}  // namespace
