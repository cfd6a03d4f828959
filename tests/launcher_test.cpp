// The launcher, run as an operator would run it, against a probe script that shows
// what the launcher handed to the interpreter.

#include "test_pc.h"

#include <gtest/gtest.h>

#include <windows.h>


namespace {

const char kRunFailed[] = u8"❌ Gagal menjalankan script: ";
const char kSaveFailed[] = u8"❌ Gagal menyimpan file .bat: ";
const wchar_t kProbe[] = L"probe_installer.exe";

std::string ProbeValue(const std::string& output, const std::string& key)
{
    for (const std::string& line : Lines(output)) {
        if (line.rfind("probe-" + key + "=", 0) == 0) {
            return line.substr(key.size() + 7);
        }
    }
    return "<missing probe-" + key + ">";
}

std::wstring ScriptPathIn(const std::wstring& directory) { return directory + L"\\installer_script.bat"; }

class LauncherTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(pc.Refusals().empty()); }
    TestPc pc;
};

TEST_F(LauncherTest, RunsTheScriptWithItsOwnHandlesEnvironmentAndDirectoryAndRemovesIt)
{
    pc.SetEnv(L"PROBE_VALUE", L"a&b|c %PATH% \"q\"");
    pc.SetEnv(L"PROBE_READ_LINE", L"1");
    pc.SetEnv(L"PROBE_COPY_TO", pc.Root() + L"\\copy.bat");

    const ConsoleProcessResult result = pc.RunInstaller(kProbe, "line from the operator\r\n");

    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(ProbeValue(result.standardOutput, "script"), Utf8(ScriptPathIn(pc.TempDir())));
    EXPECT_EQ(ProbeValue(result.standardOutput, "cwd"), Utf8(pc.StartDir()));
    EXPECT_EQ(ProbeValue(result.standardOutput, "value"), "a&b|c %PATH% \"q\"");
    EXPECT_EQ(ProbeValue(result.standardOutput, "line"), "line from the operator");
    // The script's UTF-8 bytes reach the console output unchanged.
    EXPECT_EQ(ProbeValue(result.standardOutput, "marker"), u8"✅");
    EXPECT_FALSE(Contains(result.standardOutput, "Gagal"));
    EXPECT_EQ(result.standardError, "");

    // The interpreter ran exactly the embedded bytes, and the file is gone.
    EXPECT_EQ(ReadFileBytes(pc.Root() + L"\\copy.bat"), ReadFileBytes(SourcePath(L"tests\\fixtures\\probe_script.bat")));
    EXPECT_FALSE(FileExists(ScriptPathIn(pc.TempDir())));
}

struct ExitCase {
    const char* exitCode;
    const char* expectedLine;  // empty: no line at all
};

class LauncherExitStatusTest : public LauncherTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(LauncherExitStatusTest, ReportsANonZeroStatusInOneLineAndAlwaysExitsZero)
{
    pc.SetEnv(L"PROBE_EXIT", Wide(GetParam().exitCode));

    const ConsoleProcessResult result = pc.RunInstaller(kProbe);

    EXPECT_EQ(result.exitCode, 0u);
    const std::vector<std::string> lines = Lines(result.standardOutput);
    ASSERT_FALSE(lines.empty());
    const std::string expected = GetParam().expectedLine;
    if (expected.empty()) {
        EXPECT_EQ(lines.back(), u8"probe-marker=✅");
    } else {
        EXPECT_EQ(lines.back(), kRunFailed + expected);
        // The line ends in a single line feed.
        EXPECT_EQ(result.standardOutput.substr(result.standardOutput.size() - expected.size() - 1), expected + "\n");
    }
    EXPECT_FALSE(FileExists(ScriptPathIn(pc.TempDir())));
}

INSTANTIATE_TEST_SUITE_P(Statuses, LauncherExitStatusTest,
                         ::testing::Values(ExitCase{"0", ""}, ExitCase{"1", "exit status 1"},
                                           ExitCase{"255", "exit status 255"},
                                           ExitCase{"65535", "exit status 65535"},
                                           ExitCase{"70000", "exit status 0x11170"},
                                           ExitCase{"-1073741510", "exit status 0xc000013a"}));

TEST_F(LauncherTest, ReplacesWhateverFileIsAlreadyAtTheScriptPath)
{
    WriteFileBytes(ScriptPathIn(pc.TempDir()), std::string(64 * 1024, 'x') + "\r\nexit /b 7\r\n");
    pc.SetEnv(L"PROBE_COPY_TO", pc.Root() + L"\\copy.bat");

    const ConsoleProcessResult result = pc.RunInstaller(kProbe);

    EXPECT_FALSE(Contains(result.standardOutput, "Gagal"));
    EXPECT_EQ(ReadFileBytes(pc.Root() + L"\\copy.bat"), ReadFileBytes(SourcePath(L"tests\\fixtures\\probe_script.bat")));
    EXPECT_FALSE(FileExists(ScriptPathIn(pc.TempDir())));
}

TEST_F(LauncherTest, RunsFromATemporaryDirectoryWithCharactersSpecialToCmd)
{
    const std::wstring temp = pc.Root() + L"\\Users\\Kasir (1) & Co ^ 1\\Temp";
    WriteFileBytes(temp + L"\\placeholder", "");
    pc.SetEnv(L"TEMP", temp);
    pc.SetEnv(L"TMP", temp);

    const ConsoleProcessResult result = pc.RunInstaller(kProbe);

    EXPECT_FALSE(Contains(result.standardOutput, "Gagal")) << result.standardOutput;
    EXPECT_EQ(ProbeValue(result.standardOutput, "script"), Utf8(ScriptPathIn(temp)));
    EXPECT_FALSE(FileExists(ScriptPathIn(temp)));
}

TEST_F(LauncherTest, AnUnwritableScriptPathIsReportedAndNothingRuns)
{
    struct Case {
        const char* name;
        std::wstring temp;
        bool blockWithDirectory;
    };
    const std::wstring missing = pc.Root() + L"\\no such folder";
    const Case cases[] = {{"missing temporary directory", missing, false},
                          // Made immutable by the test run's set-up (chattr +i).
                          {"temporary directory without write access", BuildPath(L"readonly-start"), false},
                          {"a folder where the script should go", pc.TempDir(), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.blockWithDirectory) {
            CreateDirectoryW(ScriptPathIn(c.temp).c_str(), nullptr);
        }
        ASSERT_EQ(DirectoryExists(c.temp), c.temp != missing);
        pc.SetEnv(L"TEMP", c.temp);
        pc.SetEnv(L"TMP", c.temp);

        const ConsoleProcessResult result = pc.RunInstaller(kProbe);

        EXPECT_EQ(result.exitCode, 0u);
        const std::vector<std::string> lines = Lines(result.standardOutput);
        ASSERT_EQ(lines.size(), 1u) << result.standardOutput;
        // Message, the operation, the path, and the system's reason.
        EXPECT_EQ(lines[0].rfind(kSaveFailed + std::string("membuat file ") + Utf8(ScriptPathIn(c.temp)) + ": ", 0), 0u)
            << lines[0];
        EXPECT_GT(lines[0].size(), std::string(kSaveFailed).size() + Utf8(ScriptPathIn(c.temp)).size() + 16);
        EXPECT_EQ(result.standardError, "");
        EXPECT_EQ(c.blockWithDirectory, DirectoryExists(ScriptPathIn(c.temp)));
    }
}

TEST_F(LauncherTest, NeverRunsACmdFoundRelativeToTheCurrentDirectory)
{
    struct Case {
        const char* name;
        std::wstring plantedAt;
        std::wstring path;
        std::string reason;
    };
    const std::wstring system32 = L"C:\\windows\\system32";
    const Case cases[] = {
        {"cmd.exe in the starting directory", pc.StartDir() + L"\\cmd.exe", pc.BinDir() + L";" + system32,
         "cmd: hanya ditemukan relatif terhadap direktori saat ini (" + Utf8(pc.StartDir()) + "\\cmd.exe)"},
        {"cmd.bat in the starting directory", pc.StartDir() + L"\\cmd.bat", system32,
         "cmd: hanya ditemukan relatif terhadap direktori saat ini (" + Utf8(pc.StartDir()) + "\\cmd.bat)"},
        {"a relative PATH entry", pc.StartDir() + L"\\tools\\cmd.exe", L"tools;" + system32,
         "cmd: hanya ditemukan relatif terhadap direktori saat ini (tools\\cmd.exe)"},
        {"no cmd on PATH at all", L"", pc.BinDir(), "cmd: tidak ditemukan di PATH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveTree(pc.StartDir());
        CreateDirectoryW(pc.StartDir().c_str(), nullptr);
        if (!c.plantedAt.empty()) {
            pc.InstallStandInAs(L"planted_program.exe", c.plantedAt);
        }
        pc.SetEnv(L"PATH", c.path);

        const ConsoleProcessResult result = pc.RunInstaller(kProbe);

        EXPECT_EQ(result.exitCode, 0u);
        const std::vector<std::string> lines = Lines(result.standardOutput);
        ASSERT_EQ(lines.size(), 1u) << result.standardOutput;
        EXPECT_EQ(lines[0].rfind(kRunFailed + c.reason, 0), 0u) << lines[0];
        EXPECT_TRUE(pc.CallsOf(L"planted").empty());
        EXPECT_FALSE(FileExists(ScriptPathIn(pc.TempDir())));
    }
}

TEST_F(LauncherTest, StartedInsideTheSystemFolderTheCmdThereIsTheOneOnPath)
{
    ConsoleProcessOptions options = pc.InstallerOptions(kProbe);
    options.workingDirectory = L"C:\\windows\\system32";

    const ConsoleProcessResult result = RunInConsole(options);

    EXPECT_EQ(ProbeValue(result.standardOutput, "cwd"), "C:\\windows\\system32");
    EXPECT_FALSE(Contains(result.standardOutput, "Gagal"));
}

// Both installers use the one script path: the later write replaces the file that
// the earlier interpreter is still running, and the run that ends first removes it.
TEST_F(LauncherTest, TwoInstallersAtOnceShareTheScriptPathAndTheFirstToEndRemovesIt)
{
    pc.SetEnv(L"PROBE_VALUE", L"first");
    pc.SetEnv(L"PROBE_READ_LINE", L"1");
    ConsoleProcessOptions firstOptions = pc.InstallerOptions(kProbe);
    firstOptions.keepInputOpen = true;
    ConsoleProcess first(firstOptions);
    ASSERT_TRUE(first.Started());
    // The first run now waits for a line of input, in the middle of its script.
    ASSERT_TRUE(first.WaitForOutputText("probe-value=first", 30000));

    pc.UnsetEnv(L"PROBE_READ_LINE");
    pc.SetEnv(L"PROBE_VALUE", L"second");
    const ConsoleProcessResult second = pc.RunInstaller(kProbe);
    EXPECT_EQ(ProbeValue(second.standardOutput, "value"), "second");
    EXPECT_FALSE(Contains(second.standardOutput, "Gagal")) << second.standardOutput;

    // The earlier run goes on with the same text; the removal has taken effect once
    // its interpreter has let go of the file.
    first.WriteInput("go on\r\n");
    const ConsoleProcessResult firstResult = first.Finish(60000);
    EXPECT_FALSE(firstResult.timedOut);
    EXPECT_EQ(firstResult.exitCode, 0u);
    EXPECT_EQ(ProbeValue(firstResult.standardOutput, "line"), "go on");
    EXPECT_FALSE(Contains(firstResult.standardOutput, "Gagal")) << firstResult.standardOutput;
    EXPECT_FALSE(FileExists(ScriptPathIn(pc.TempDir())));
}

TEST_F(LauncherTest, AloneOnItsConsoleAFailedRunWaitsForEnterBeforeTheWindowCloses)
{
    pc.SetEnv(L"PROBE_EXIT", L"1");
    ConsoleProcessOptions options = pc.InstallerOptions(kProbe);
    options.standardHandlesAreConsole = true;
    ConsoleProcess installer(options);
    ASSERT_TRUE(installer.Started()) << Utf8(installer.StartError());

    ASSERT_TRUE(installer.WaitForConsoleText("Tekan Enter", 30000));
    Sleep(1000);
    EXPECT_FALSE(installer.HasExited());
    // The script file is already gone while the operator reads the failure.
    EXPECT_FALSE(FileExists(ScriptPathIn(pc.TempDir())));

    installer.TypeIntoConsole("\r");
    const ConsoleProcessResult result = installer.Finish(30000);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(Contains(result.consoleOutput, "Gagal menjalankan script: exit status 1"));
}

TEST_F(LauncherTest, AloneOnItsConsoleASuccessfulRunClosesAtOnce)
{
    ConsoleProcessOptions options = pc.InstallerOptions(kProbe);
    options.standardHandlesAreConsole = true;

    const ConsoleProcessResult result = RunInConsole(options, 30000);

    ASSERT_TRUE(result.startError.empty()) << Utf8(result.startError);
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(Contains(result.consoleOutput, "probe-script=")) << result.consoleOutput;
    EXPECT_FALSE(Contains(result.consoleOutput, "Tekan Enter"));
}

TEST_F(LauncherTest, FromAnOpenCommandPromptAFailedRunDoesNotWaitForEnter)
{
    pc.SetEnv(L"PROBE_EXIT", L"1");
    ConsoleProcessOptions options = pc.InstallerOptions(kProbe);
    // The Command Prompt stays on the console after the installer: its window
    // does not close, and the failure line stays readable there.
    options.arguments = L"/c \"" + options.program + L"\"";
    options.program = L"C:\\windows\\system32\\cmd.exe";
    options.standardHandlesAreConsole = true;

    const ConsoleProcessResult result = RunInConsole(options, 30000);

    ASSERT_TRUE(result.startError.empty()) << Utf8(result.startError);
    EXPECT_FALSE(result.timedOut) << result.consoleOutput;
    EXPECT_TRUE(Contains(result.consoleOutput, "Gagal menjalankan script: exit status 1")) << result.consoleOutput;
    EXPECT_FALSE(Contains(result.consoleOutput, "Tekan Enter"));
}

}  // namespace
