// The launcher, run as an operator would run it, against a probe script that shows
// what the launcher handed to the interpreter.

#include "case_name.h"
#include "credential_traces.h"
#include "operator_messages.h"
#include "pc_fixtures.h"
#include "standin.h"
#include "transcript.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

const std::string kRunFailed = message::kRunFailedPrefix;
const std::string kSaveFailed = message::kSaveFailedPrefix;
// On Wine's console the marker shows in another code page: the text after it.
const std::string kScriptFailedAfterItsMarker = std::string(message::kScriptFailed).substr(std::string(u8"❌ ").size());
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

TEST_F(PlainPc, RunsTheScriptWithItsOwnHandlesEnvironmentAndDirectoryAndRemovesIt)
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

TEST_F(PlainPc, AScriptThatExitsZeroLeavesNoLineOfTheLaunchers)
{
    pc.SetEnv(L"PROBE_EXIT", L"0");

    const ConsoleProcessResult result = pc.RunInstaller(kProbe);

    EXPECT_EQ(result.exitCode, 0u);
    const std::vector<std::string> lines = Lines(result.standardOutput);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), u8"probe-marker=✅");
    EXPECT_FALSE(FileExists(ScriptPathIn(pc.TempDir())));
}

struct ExitCase {
    const char* name;
    const char* exitCode;
    const char* expectedLine;
};

class AScriptsExitStatus : public PlainPc, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(AScriptsExitStatus, IsReportedInOneLineAndTheLauncherExitsZero)
{
    pc.SetEnv(L"PROBE_EXIT", Wide(GetParam().exitCode));

    const ConsoleProcessResult result = pc.RunInstaller(kProbe);

    EXPECT_EQ(result.exitCode, 0u);
    const std::vector<std::string> lines = Lines(result.standardOutput);
    ASSERT_FALSE(lines.empty());
    const std::string expected = GetParam().expectedLine;
    EXPECT_EQ(lines.back(), kRunFailed + expected);
    // The line ends in a single line feed.
    EXPECT_EQ(result.standardOutput.substr(result.standardOutput.size() - expected.size() - 1), expected + "\n");
    EXPECT_FALSE(FileExists(ScriptPathIn(pc.TempDir())));
}

INSTANTIATE_TEST_SUITE_P(, AScriptsExitStatus,
                         ::testing::Values(ExitCase{"One", "1", "exit status 1"},
                                           ExitCase{"Max8Bit", "255", "exit status 255"},
                                           ExitCase{"Max16Bit", "65535", "exit status 65535"},
                                           ExitCase{"Above16Bit", "70000", "exit status 0x11170"},
                                           ExitCase{"CtrlCEnded", "-1073741510", "exit status 0xc000013a"}),
                         CaseName());

TEST_F(PlainPc, ReplacesWhateverFileIsAlreadyAtTheScriptPath)
{
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(ScriptPathIn(pc.TempDir()), std::string(64 * 1024, 'x') + "\r\nexit /b 7\r\n"));
    pc.SetEnv(L"PROBE_COPY_TO", pc.Root() + L"\\copy.bat");

    const ConsoleProcessResult result = pc.RunInstaller(kProbe);

    EXPECT_FALSE(Contains(result.standardOutput, "Gagal"));
    EXPECT_EQ(ReadFileBytes(pc.Root() + L"\\copy.bat"), ReadFileBytes(SourcePath(L"tests\\fixtures\\probe_script.bat")));
    EXPECT_FALSE(FileExists(ScriptPathIn(pc.TempDir())));
}

TEST_F(PlainPc, RunsFromATemporaryDirectoryWithCharactersSpecialToCmd)
{
    const std::wstring temp = pc.Root() + L"\\Users\\Kasir (1) & Co ^ 1\\Temp";
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(temp + L"\\placeholder", ""));
    pc.SetEnv(L"TEMP", temp);
    pc.SetEnv(L"TMP", temp);

    const ConsoleProcessResult result = pc.RunInstaller(kProbe);

    EXPECT_FALSE(Contains(result.standardOutput, "Gagal")) << result.standardOutput;
    EXPECT_EQ(ProbeValue(result.standardOutput, "script"), Utf8(ScriptPathIn(temp)));
    EXPECT_FALSE(FileExists(ScriptPathIn(temp)));
}

enum class TempFolder { kMissing, kImmutable, kScriptPathIsAFolder };

struct UnwritableTemp {
    const char* name;
    TempFolder folder;
};

class AnUnwritableScriptPath : public PlainPc, public ::testing::WithParamInterface<UnwritableTemp> {
protected:
    std::wstring PrepareTemp() const
    {
        switch (GetParam().folder) {
        case TempFolder::kMissing:
            return pc.Root() + L"\\no such folder";
        case TempFolder::kImmutable:
            // Made immutable by the test run's set-up (chattr +i).
            return BuildPath(L"readonly-start");
        case TempFolder::kScriptPathIsAFolder:
            CreateDirectoryW(ScriptPathIn(pc.TempDir()).c_str(), nullptr);
            return pc.TempDir();
        }
        return {};
    }
};

TEST_P(AnUnwritableScriptPath, IsReportedWithItsPathAndReasonAndNothingRuns)
{
    const std::wstring temp = PrepareTemp();
    ASSERT_EQ(DirectoryExists(temp), GetParam().folder != TempFolder::kMissing);
    pc.SetEnv(L"TEMP", temp);
    pc.SetEnv(L"TMP", temp);

    const ConsoleProcessResult result = pc.RunInstaller(kProbe);

    EXPECT_EQ(result.exitCode, 0u);
    const std::vector<std::string> lines = Lines(result.standardOutput);
    ASSERT_EQ(lines.size(), 1u) << Transcript(result);
    // Message, the operation, the path, and the system's reason.
    const std::string path = Utf8(ScriptPathIn(temp));
    EXPECT_EQ(lines[0].rfind(kSaveFailed + "membuat file " + path + ": ", 0), 0u) << lines[0];
    EXPECT_GT(lines[0].size(), kSaveFailed.size() + path.size() + 16);
    EXPECT_EQ(result.standardError, "");
    EXPECT_FALSE(Contains(result.standardOutput, "probe-"));
}

INSTANTIATE_TEST_SUITE_P(, AnUnwritableScriptPath,
                         ::testing::Values(UnwritableTemp{"MissingTemporaryDirectory", TempFolder::kMissing},
                                           UnwritableTemp{"TemporaryDirectoryWithoutWriteAccess",
                                                          TempFolder::kImmutable},
                                           UnwritableTemp{"AFolderWhereTheScriptShouldGo",
                                                          TempFolder::kScriptPathIsAFolder}),
                         CaseName());

// Where a cmd is planted (relative to the starting directory), the PATH the
// launcher sees ("<bin>" for the PC's bin folder), and the reason it names.
struct RelativeCmd {
    const char* name;
    const wchar_t* plantedAt;  // empty: none
    const wchar_t* path;
    const char* reason;        // "<start>" for the starting directory
};

class ACmdFoundRelativeToTheCurrentDirectory : public PlainPc, public ::testing::WithParamInterface<RelativeCmd> {};

TEST_P(ACmdFoundRelativeToTheCurrentDirectory, IsNeverRun)
{
    const RelativeCmd& c = GetParam();
    if (*c.plantedAt != L'\0') {
        ASSERT_NO_FATAL_FAILURE(pc.InstallStandInAs(L"planted_program.exe", pc.StartDir() + L"\\" + c.plantedAt));
    }
    std::wstring path = c.path;
    if (path.rfind(L"<bin>", 0) == 0) {
        path = pc.BinDir() + path.substr(5);
    }
    pc.SetEnv(L"PATH", path);

    const ConsoleProcessResult result = pc.RunInstaller(kProbe);

    EXPECT_EQ(result.exitCode, 0u);
    const std::vector<std::string> lines = Lines(result.standardOutput);
    ASSERT_EQ(lines.size(), 1u) << Transcript(result);
    std::string reason = c.reason;
    if (const std::size_t start = reason.find("<start>"); start != std::string::npos) {
        reason.replace(start, 7, Utf8(pc.StartDir()));
    }
    EXPECT_EQ(lines[0].rfind(kRunFailed + reason, 0), 0u) << lines[0];
    EXPECT_TRUE(pc.CallsOf(L"planted").empty());
    EXPECT_FALSE(FileExists(ScriptPathIn(pc.TempDir())));
}

INSTANTIATE_TEST_SUITE_P(
    , ACmdFoundRelativeToTheCurrentDirectory,
    ::testing::Values(
        RelativeCmd{"CmdExeInTheStartingDirectory", L"cmd.exe", L"<bin>;C:\\windows\\system32",
                    "cmd: hanya ditemukan relatif terhadap direktori saat ini (<start>\\cmd.exe)"},
        RelativeCmd{"CmdBatInTheStartingDirectory", L"cmd.bat", L"C:\\windows\\system32",
                    "cmd: hanya ditemukan relatif terhadap direktori saat ini (<start>\\cmd.bat)"},
        RelativeCmd{"ARelativePathEntry", L"tools\\cmd.exe", L"tools;C:\\windows\\system32",
                    "cmd: hanya ditemukan relatif terhadap direktori saat ini (tools\\cmd.exe)"},
        RelativeCmd{"NoCmdOnPathAtAll", L"", L"<bin>", "cmd: tidak ditemukan di PATH"}),
    CaseName());

TEST_F(PlainPc, StartedInsideTheSystemFolderTheCmdThereIsTheOneOnPath)
{
    ConsoleProcessOptions options = pc.InstallerOptions(kProbe);
    options.workingDirectory = L"C:\\windows\\system32";

    const ConsoleProcessResult result = pc.Run(options, 60000);

    EXPECT_EQ(ProbeValue(result.standardOutput, "cwd"), "C:\\windows\\system32");
    EXPECT_FALSE(Contains(result.standardOutput, "Gagal"));
}

// Both installers use the one script path: the later write replaces the file that
// the earlier interpreter is still running, and the run that ends first removes it.
TEST_F(PlainPc, TwoInstallersAtOnceShareTheScriptPathAndTheFirstToEndRemovesIt)
{
    pc.SetEnv(L"PROBE_VALUE", L"first");
    pc.SetEnv(L"PROBE_READ_LINE", L"1");
    ConsoleProcessOptions firstOptions = pc.InstallerOptions(kProbe);
    firstOptions.input = StandardInput::kWrittenByTheTest;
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
    const ConsoleProcessResult firstResult = pc.Finish(first, 60000);
    EXPECT_FALSE(firstResult.timedOut);
    EXPECT_EQ(firstResult.exitCode, 0u);
    EXPECT_EQ(ProbeValue(firstResult.standardOutput, "line"), "go on");
    EXPECT_FALSE(Contains(firstResult.standardOutput, "Gagal")) << firstResult.standardOutput;
    EXPECT_FALSE(FileExists(ScriptPathIn(pc.TempDir())));
}

TEST_F(PlainPc, AloneOnItsConsoleAFailedRunWaitsForEnterBeforeTheWindowCloses)
{
    pc.SetEnv(L"PROBE_EXIT", L"1");
    ConsoleProcessOptions options = pc.InstallerOptions(kProbe);
    options.input = StandardInput::kTheConsole;
    ConsoleProcess installer(options);
    ASSERT_TRUE(installer.Started()) << Utf8(installer.StartError());

    ASSERT_TRUE(installer.WaitForConsoleText(message::kPressEnterToClose, 30000));
    Sleep(1000);
    EXPECT_FALSE(installer.HasExited());
    // The script file is already gone while the operator reads the failure.
    EXPECT_FALSE(FileExists(ScriptPathIn(pc.TempDir())));

    installer.TypeIntoConsole("\r");
    const ConsoleProcessResult result = pc.Finish(installer, 30000);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(Contains(result.consoleOutput, kScriptFailedAfterItsMarker)) << result.consoleOutput;
}

TEST_F(PlainPc, AloneOnItsConsoleASuccessfulRunClosesAtOnce)
{
    ConsoleProcessOptions options = pc.InstallerOptions(kProbe);
    options.input = StandardInput::kTheConsole;

    const ConsoleProcessResult result = pc.Run(options, 30000);

    ASSERT_TRUE(result.startError.empty()) << Utf8(result.startError);
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(Contains(result.consoleOutput, "probe-script=")) << result.consoleOutput;
    EXPECT_FALSE(Contains(result.consoleOutput, message::kPressEnterToClose));
}

TEST_F(PlainPc, FromAnOpenCommandPromptAFailedRunDoesNotWaitForEnter)
{
    pc.SetEnv(L"PROBE_EXIT", L"1");
    ConsoleProcessOptions options = pc.InstallerOptions(kProbe);
    // The Command Prompt stays on the console after the installer: its window
    // does not close, and the failure line stays readable there.
    options.arguments = L"/c \"" + options.program + L"\"";
    options.program = TestPc::kCmd;
    options.input = StandardInput::kTheConsole;

    const ConsoleProcessResult result = pc.Run(options, 30000);

    ASSERT_TRUE(result.startError.empty()) << Utf8(result.startError);
    EXPECT_FALSE(result.timedOut) << result.consoleOutput;
    EXPECT_TRUE(Contains(result.consoleOutput, kScriptFailedAfterItsMarker)) << result.consoleOutput;
    EXPECT_FALSE(Contains(result.consoleOutput, message::kPressEnterToClose));
}

// Shows the console's output code page where a probe or a command line runs it:
// "<label><page>".
std::wstring CodePageProgram() { return BuildPath(L"tests\\output_code_page.exe"); }

struct CodePageRun {
    const char* name;
    const wchar_t* scriptExitCode;
};

class TheConsolesCodePage : public PlainPc, public ::testing::WithParamInterface<CodePageRun> {};

TEST_P(TheConsolesCodePage, IsUtf8WhileTheScriptRunsOnItAndAsBeforeAfterwards)
{
    pc.SetEnv(L"PROBE_EXIT", GetParam().scriptExitCode);
    pc.SetEnv(L"PROBE_CODE_PAGE_PROGRAM", CodePageProgram());
    ConsoleProcessOptions options = pc.InstallerOptions(kProbe);
    // A Command Prompt whose console has code page 850, as on many cashier PCs.
    options.arguments = L"/c \"chcp 850 >nul & \"" + options.program + L"\" & \"" + CodePageProgram() +
                        L"\" after-run=\"";
    options.program = TestPc::kCmd;
    options.input = StandardInput::kTheConsole;
    ConsoleProcess prompt(options);
    ASSERT_TRUE(prompt.Started()) << Utf8(prompt.StartError());
    ASSERT_TRUE(prompt.WaitForExit(60000));
    const std::string screen = prompt.ScreenText();
    const ConsoleProcessResult result = pc.Finish(prompt, 30000);

    const std::vector<std::string> lines = Lines(screen);
    EXPECT_TRUE(HasLine(lines, "probe-code-page=65001")) << screen;
    EXPECT_TRUE(HasLine(lines, "after-run=850")) << screen;
    EXPECT_EQ(Contains(screen, kScriptFailedAfterItsMarker), *GetParam().scriptExitCode != L'0') << screen;
}

INSTANTIATE_TEST_SUITE_P(, TheConsolesCodePage,
                         ::testing::Values(CodePageRun{"AfterARunThatSucceeds", L"0"},
                                           CodePageRun{"AfterAFailedRun", L"1"}),
                         CaseName());

// The repository's account and token, asked for on the console when the
// environment lacks them. The probe writes what the script got to a file, never
// to the console.
class PlainPcWithoutCredentials : public PlainPc {
protected:
    void SetUp() override
    {
        pc.UnsetEnv(L"USER");
        pc.UnsetEnv(L"TOKEN");
        pc.SetEnv(L"PROBE_CREDENTIALS_TO", CredentialsFile());
    }
    std::wstring CredentialsFile() const { return pc.Root() + L"\\credentials.txt"; }
    // What the script had in USER and TOKEN.
    std::vector<std::string> CredentialsOfTheScript() const { return Lines(ReadFileBytes(CredentialsFile())); }
};

// A question as the console's stream draws it: its last space is a move of the
// cursor there.
std::string QuestionAsDrawn(const char* question)
{
    std::string drawn = question;
    drawn.erase(drawn.find_last_not_of(' ') + 1);
    return drawn;
}

// Backspace as the keyboard of a terminal sends it.
const std::string kBackspace = "\x7f";

TEST_F(PlainPcWithoutCredentials, OnItsConsoleItAsksShowingTheAccountAsTypedAndNothingOfTheToken)
{
    const std::string user = Utf8(CashierPc::kUser);
    const std::string token = Utf8(CashierPc::kToken);
    ConsoleProcessOptions options = pc.InstallerOptions(kProbe);
    options.input = StandardInput::kTheConsole;
    ConsoleProcess installer(options);
    ASSERT_TRUE(installer.Started()) << Utf8(installer.StartError());

    // Each with a mistyped character, taken back.
    ASSERT_TRUE(installer.WaitForConsoleText(QuestionAsDrawn(message::kAccountQuestion), 30000));
    installer.TypeIntoConsole(user.substr(0, 5) + "x" + kBackspace + user.substr(5) + "\r");
    ASSERT_TRUE(installer.WaitForConsoleText(QuestionAsDrawn(message::kTokenQuestion), 30000));
    installer.TypeIntoConsole(token.substr(0, 20) + "x" + kBackspace + token.substr(20) + "\r");
    ASSERT_TRUE(installer.WaitForConsoleText("probe-marker=", 30000));
    const std::string screen = installer.ScreenText();
    const ConsoleProcessResult result = pc.Finish(installer, 30000);

    EXPECT_EQ(CredentialsOfTheScript(), (std::vector<std::string>{"user=[" + user + "]", "token=[" + token + "]"}));
    const std::vector<std::string> lines = Lines(screen);
    EXPECT_TRUE(HasLine(lines, message::kAccountQuestion + user)) << screen;
    EXPECT_TRUE(HasLine(lines, QuestionAsDrawn(message::kTokenQuestion))) << screen;
    // Not a character of the token drawn at any moment: not while it was typed,
    // not as it was taken back.
    EXPECT_EQ(DrawnAfterOnItsLine(result.consoleOutput, QuestionAsDrawn(message::kTokenQuestion)), "")
        << result.consoleOutput;
    const std::string drawn = DrawnCharacters(result.consoleOutput);
    EXPECT_EQ(PiecesIn(drawn, token, 8), std::vector<std::string>{}) << result.consoleOutput;
    EXPECT_EQ(TracesIn(drawn, token), std::vector<std::string>{}) << result.consoleOutput;
    EXPECT_EQ(result.exitCode, 0u);
}

struct InterruptedQuestion {
    const char* name;
    bool atTheToken;  // else at the account
};

class CtrlCAtAQuestion : public PlainPcWithoutCredentials, public ::testing::WithParamInterface<InterruptedQuestion> {};

TEST_P(CtrlCAtAQuestion, EndsTheLauncherBeforeTheScriptWithTheConsolesInputModeAsBefore)
{
    // A Command Prompt shows the console's input mode before and after the
    // installer, and the installer's exit status.
    const std::wstring modeProgram = BuildPath(L"tests\\console_input_mode.exe");
    ConsoleProcessOptions options = pc.InstallerOptions(kProbe);
    options.arguments = L"/v:on /c \"\"" + modeProgram + L"\" before-run= & \"" + options.program +
                        L"\" & echo launcher-exit=!errorlevel! & \"" + modeProgram + L"\" after-run=\"";
    options.program = TestPc::kCmd;
    options.input = StandardInput::kTheConsole;
    ConsoleProcess prompt(options);
    ASSERT_TRUE(prompt.Started()) << Utf8(prompt.StartError());

    ASSERT_TRUE(prompt.WaitForConsoleText(QuestionAsDrawn(message::kAccountQuestion), 30000));
    if (GetParam().atTheToken) {
        prompt.TypeIntoConsole(Utf8(CashierPc::kUser) + "\r");
        ASSERT_TRUE(prompt.WaitForConsoleText(QuestionAsDrawn(message::kTokenQuestion), 30000));
    }
    prompt.TypeIntoConsole("0f3c");
    ASSERT_TRUE(prompt.PressCtrlC());
    ASSERT_TRUE(prompt.WaitForExit(60000)) << "the Command Prompt did not end";
    const std::string screen = prompt.ScreenText();
    const ConsoleProcessResult result = pc.Finish(prompt, 30000);

    const std::vector<std::string> lines = Lines(screen);
    std::string before = "<none>";
    std::string after = "<none>";
    for (const std::string& line : lines) {
        if (line.rfind("before-run=", 0) == 0) {
            before = line.substr(11);
        } else if (line.rfind("after-run=", 0) == 0) {
            after = line.substr(10);
        }
    }
    EXPECT_NE(before, "<none>") << screen;
    EXPECT_EQ(after, before) << screen;
    // The exit status of a program that the system's handling of Ctrl+C ended
    // (STATUS_CONTROL_C_EXIT, as cmd shows it).
    EXPECT_TRUE(HasLine(lines, "launcher-exit=-1073741510")) << screen;
    const char* question = GetParam().atTheToken ? message::kTokenQuestion : message::kAccountQuestion;
    EXPECT_TRUE(HasLine(lines, std::string(question) + (GetParam().atTheToken ? "" : "0f3c") + "^C")) << screen;
    EXPECT_FALSE(Contains(screen, "probe-")) << screen;
    EXPECT_FALSE(FileExists(CredentialsFile()));
    // Nothing was written yet.
    EXPECT_TRUE(standin::DirectoryEntries(pc.TempDir()).empty());
    EXPECT_FALSE(Contains(result.consoleOutput, "probe-script="));
}

INSTANTIATE_TEST_SUITE_P(, CtrlCAtAQuestion,
                         ::testing::Values(InterruptedQuestion{"AtTheAccount", false},
                                           InterruptedQuestion{"AtTheToken", true}),
                         CaseName());

struct InputElsewhere {
    const char* name;
    StandardInput input;
    const char* line;  // what the script reads from it
};

class InputThatIsNotTheConsole : public PlainPcWithoutCredentials,
                                 public ::testing::WithParamInterface<InputElsewhere> {};

// As a deployment tool runs the installer.
TEST_P(InputThatIsNotTheConsole, IsAskedNothingAndTheScriptRunsWithoutTheMissingCredentials)
{
    pc.SetEnv(L"PROBE_READ_LINE", L"1");
    ConsoleProcessOptions options = pc.InstallerOptions(kProbe);
    options.input = GetParam().input;
    options.inputBytes = std::string(GetParam().line) + "\r\n";

    const ConsoleProcessResult result = pc.Run(options, 60000);

    for (const char* question : {message::kAccountQuestion, message::kTokenQuestion}) {
        EXPECT_FALSE(Contains(result.standardOutput + result.consoleOutput, QuestionAsDrawn(question)))
            << Transcript(result);
    }
    EXPECT_EQ(CredentialsOfTheScript(), (std::vector<std::string>{"user=[]", "token=[]"}));
    // Input meant for the script stays for it.
    EXPECT_EQ(ProbeValue(result.standardOutput, "line"), GetParam().line);
    EXPECT_EQ(result.exitCode, 0u);
}

INSTANTIATE_TEST_SUITE_P(, InputThatIsNotTheConsole,
                         ::testing::Values(InputElsewhere{"Nul", StandardInput::kNul, ""},
                                           InputElsewhere{"APipe", StandardInput::kTheBytesGiven,
                                                          "a line from the deployment tool"}),
                         CaseName());

}  // namespace
