// The launcher, run as an operator would run it, against a probe script that shows
// what the launcher handed to the interpreter.

#include "case_name.h"
#include "credential_traces.h"
#include "operator_messages.h"
#include "pc_fixtures.h"
#include "standin.h"
#include "transcript.h"
#include "unique_handle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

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

// Where the launcher writes the script: a folder of its own in the temporary
// directory, named for the run.
bool IsTheScriptInALaunchersFolder(const TestPc& pc, const std::string& scriptPath)
{
    const std::wstring path = Wide(scriptPath);
    const std::wstring name = L"\\installer_script.bat";
    return path.size() > name.size() && path.substr(path.size() - name.size()) == name &&
           pc.IsInTheLaunchersFolder(path) &&
           path.find(L'\\', pc.TempDir().size() + 1) == path.size() - name.size();
}

std::wstring FolderOf(const std::string& scriptPath)
{
    const std::wstring path = Wide(scriptPath);
    return path.substr(0, path.find_last_of(L'\\'));
}

TEST_F(PlainPc, RunsTheScriptWithItsOwnHandlesEnvironmentAndDirectoryAndRemovesIt)
{
    pc.SetEnv(L"PROBE_VALUE", L"a&b|c %PATH% \"q\"");
    pc.SetEnv(L"PROBE_READ_LINE", L"1");
    pc.SetEnv(L"PROBE_COPY_TO", pc.Root() + L"\\copy.bat");

    const ConsoleProcessResult result = pc.RunInstaller(kProbe, "line from the operator\r\n");

    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(IsTheScriptInALaunchersFolder(pc, ProbeValue(result.standardOutput, "script"))) << Transcript(result);
    EXPECT_EQ(ProbeValue(result.standardOutput, "cwd"), Utf8(pc.StartDir()));
    // Windows' cmd then looks for programs on PATH only, not in the current folder.
    EXPECT_EQ(ProbeValue(result.standardOutput, "no-current-folder-in-search"), "1");
    EXPECT_EQ(ProbeValue(result.standardOutput, "value"), "a&b|c %PATH% \"q\"");
    EXPECT_EQ(ProbeValue(result.standardOutput, "line"), "line from the operator");
    // The script's UTF-8 bytes reach the console output unchanged.
    EXPECT_EQ(ProbeValue(result.standardOutput, "marker"), u8"✅");
    EXPECT_FALSE(Contains(result.standardOutput, "Gagal"));
    EXPECT_EQ(result.standardError, "");

    // The interpreter ran exactly the embedded bytes, and its folder is gone.
    EXPECT_EQ(ReadFileBytes(pc.Root() + L"\\copy.bat"), ReadFileBytes(SourcePath(L"tests\\fixtures\\probe_script.bat")));
    EXPECT_EQ(pc.LaunchersFolders(), std::vector<std::wstring>{});
    EXPECT_TRUE(standin::DirectoryEntries(pc.TempDir()).empty());
}

TEST_F(PlainPc, AScriptThatExitsZeroLeavesNoLineOfTheLaunchers)
{
    pc.SetEnv(L"PROBE_EXIT", L"0");

    const ConsoleProcessResult result = pc.RunInstaller(kProbe);

    EXPECT_EQ(result.exitCode, 0u);
    const std::vector<std::string> lines = Lines(result.standardOutput);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), u8"probe-marker=✅");
    EXPECT_EQ(pc.LaunchersFolders(), std::vector<std::wstring>{});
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
    EXPECT_EQ(pc.LaunchersFolders(), std::vector<std::wstring>{});
}

INSTANTIATE_TEST_SUITE_P(, AScriptsExitStatus,
                         ::testing::Values(ExitCase{"One", "1", "exit status 1"},
                                           ExitCase{"Max8Bit", "255", "exit status 255"},
                                           ExitCase{"Max16Bit", "65535", "exit status 65535"},
                                           ExitCase{"Above16Bit", "70000", "exit status 0x11170"},
                                           ExitCase{"CtrlCEnded", "-1073741510", "exit status 0xc000013a"}),
                         CaseName());

// Anyone may make files in a temporary directory (C:\Windows\Temp for a
// deployment tool that runs as LocalSystem): files of the launcher's names made
// there beforehand are neither written through nor run, and stay as they were.
TEST_F(PlainPc, LeavesFilesOfItsNamesInTheTemporaryDirectoryAloneAndRunsItsOwn)
{
    const std::wstring plantedScript = pc.TempDir() + L"\\installer_script.bat";
    const std::wstring plantedProgram = pc.TempDir() + L"\\zembrali-service.exe";
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(plantedScript, "@\"" + Utf8(pc.BinDir()) + "\\planted_program.exe\" script\r\n"));
    ASSERT_NO_FATAL_FAILURE(pc.InstallStandIn(L"planted_program.exe"));
    ASSERT_NO_FATAL_FAILURE(pc.InstallStandInAs(L"planted_program.exe", plantedProgram));
    const std::string scriptBefore = ReadFileBytes(plantedScript);
    const std::string programBefore = ReadFileBytes(plantedProgram);
    pc.SetEnv(L"PROBE_COPY_TO", pc.Root() + L"\\copy.bat");

    const ConsoleProcessResult result = pc.RunInstaller(kProbe);

    EXPECT_FALSE(Contains(result.standardOutput, "Gagal")) << Transcript(result);
    EXPECT_EQ(ReadFileBytes(pc.Root() + L"\\copy.bat"), ReadFileBytes(SourcePath(L"tests\\fixtures\\probe_script.bat")));
    EXPECT_TRUE(pc.CallsOf(L"planted").empty());
    EXPECT_EQ(ReadFileBytes(plantedScript), scriptBefore);
    EXPECT_EQ(ReadFileBytes(plantedProgram), programBefore);
    EXPECT_EQ(pc.LaunchersFolders(), std::vector<std::wstring>{});
}

// What the script finds beside itself: each file the launcher carries, under
// the name the script uses.
struct CarriedFile {
    const wchar_t* name;
    std::wstring source;
};

std::vector<CarriedFile> CarriedFiles()
{
    return {{L"installer_script.bat", SourcePath(L"tests\\fixtures\\probe_script.bat")},
            {L"verified_download.bat", SourcePath(L"script\\verified_download.bat")},
            {L"admin_only_folder.bat", SourcePath(L"script\\admin_only_folder.bat")},
            {L"zembrali-service.exe", BuildPath(L"zembrali-service.exe")},
            {L"zembrali-uninstall.exe", BuildPath(L"zembrali-uninstall.exe")},
            {L"pm2-package.json", SourcePath(L"pm2\\package.json")},
            {L"pm2-package-lock.json", SourcePath(L"pm2\\package-lock.json")}};
}

TEST_F(PlainPc, WhileTheScriptRunsItsFilesAreTheCarriedOnesAndNothingCanChangeThem)
{
    pc.SetEnv(L"PROBE_READ_LINE", L"1");
    ConsoleProcessOptions options = pc.InstallerOptions(kProbe);
    options.input = StandardInput::kWrittenByTheTest;
    ConsoleProcess installer(options);
    ASSERT_TRUE(installer.Started());
    // The script now waits for a line, in the middle of its run.
    ASSERT_TRUE(installer.WaitForOutputText("probe-value=", 30000));
    const std::vector<std::wstring> folders = pc.LaunchersFolders();
    ASSERT_EQ(folders.size(), 1u);
    const std::wstring& folder = folders[0];

    std::vector<std::wstring> names;
    for (const standin::DirectoryEntry& entry : standin::DirectoryEntries(folder)) {
        names.push_back(entry.name);
    }
    std::sort(names.begin(), names.end());
    // The carried files, and the empty file where the script notes its run's
    // outcome, which it writes into (the folder's list keeps it the
    // administrators').
    std::vector<std::wstring> expectedNames{L"installer_outcome.txt"};
    for (const CarriedFile& file : CarriedFiles()) {
        expectedNames.push_back(file.name);
    }
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(names, expectedNames);
    EXPECT_EQ(ReadFileBytes(folder + L"\\installer_outcome.txt"), "");
    for (const CarriedFile& file : CarriedFiles()) {
        const std::wstring path = folder + L"\\" + file.name;
        EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(file.source)) << Utf8(file.name);
        // Held by the launcher: no writer, no rename, no removal, whatever the rights.
        UniqueHandle writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_FALSE(writer.IsValid()) << Utf8(file.name) << " opened for writing";
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << Utf8(file.name);
        EXPECT_FALSE(DeleteFileW(path.c_str())) << Utf8(file.name) << " deleted";
        EXPECT_FALSE(MoveFileW(path.c_str(), (path + L".moved").c_str())) << Utf8(file.name) << " renamed";
    }

    installer.WriteInput("go on\r\n");
    const ConsoleProcessResult result = pc.Finish(installer, 60000);
    EXPECT_EQ(ProbeValue(result.standardOutput, "line"), "go on");
    EXPECT_FALSE(Contains(result.standardOutput, "Gagal")) << Transcript(result);
    EXPECT_FALSE(DirectoryExists(folder));
}

TEST_F(PlainPc, RunsFromATemporaryDirectoryWithCharactersSpecialToCmd)
{
    const std::wstring temp = pc.Root() + L"\\Users\\Kasir (1) & Co ^ 1\\Temp";
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(temp + L"\\placeholder", ""));
    pc.SetEnv(L"TEMP", temp);
    pc.SetEnv(L"TMP", temp);

    const ConsoleProcessResult result = pc.RunInstaller(kProbe);

    EXPECT_FALSE(Contains(result.standardOutput, "Gagal")) << result.standardOutput;
    const std::string script = ProbeValue(result.standardOutput, "script");
    EXPECT_EQ(Utf8(FolderOf(script)).rfind(Utf8(temp) + "\\zembrali-installer-", 0), 0u) << script;
    EXPECT_FALSE(DirectoryExists(FolderOf(script)));
    EXPECT_EQ(standin::DirectoryEntries(temp).size(), 1u);  // the placeholder alone
}

enum class TempFolder { kMissing, kImmutable, kAFile };

struct UnwritableTemp {
    const char* name;
    TempFolder folder;
};

class AnUnwritableTemporaryDirectory : public PlainPc, public ::testing::WithParamInterface<UnwritableTemp> {
protected:
    std::wstring PrepareTemp() const
    {
        switch (GetParam().folder) {
        case TempFolder::kMissing:
            return pc.Root() + L"\\no such folder";
        case TempFolder::kImmutable:
            // Made immutable by the test run's set-up (chattr +i).
            return BuildPath(L"readonly-start");
        case TempFolder::kAFile:
            WriteFileBytes(pc.Root() + L"\\temp-file", "not a folder");
            return pc.Root() + L"\\temp-file";
        }
        return {};
    }
};

TEST_P(AnUnwritableTemporaryDirectory, IsReportedWithTheFoldersPathAndReasonAndNothingRuns)
{
    const std::wstring temp = PrepareTemp();
    ASSERT_EQ(DirectoryExists(temp), GetParam().folder == TempFolder::kImmutable);
    pc.SetEnv(L"TEMP", temp);
    pc.SetEnv(L"TMP", temp);

    const ConsoleProcessResult result = pc.RunInstaller(kProbe);

    EXPECT_EQ(result.exitCode, 0u);
    const std::vector<std::string> lines = Lines(result.standardOutput);
    ASSERT_EQ(lines.size(), 1u) << Transcript(result);
    // Message, the operation, the launcher's folder, and the system's reason.
    const std::string folder = Utf8(temp) + "\\zembrali-installer-";
    EXPECT_EQ(lines[0].rfind(kSaveFailed + "membuat folder " + folder, 0), 0u) << lines[0];
    const std::size_t reason = lines[0].find(": ", kSaveFailed.size() + folder.size());
    ASSERT_NE(reason, std::string::npos) << lines[0];
    EXPECT_EQ(reason, kSaveFailed.size() + std::string("membuat folder ").size() + folder.size() + 16) << lines[0];
    EXPECT_GT(lines[0].size(), reason + 8) << lines[0];
    EXPECT_EQ(result.standardError, "");
    EXPECT_FALSE(Contains(result.standardOutput, "probe-"));
}

INSTANTIATE_TEST_SUITE_P(, AnUnwritableTemporaryDirectory,
                         ::testing::Values(UnwritableTemp{"Missing", TempFolder::kMissing},
                                           UnwritableTemp{"WithoutWriteAccess", TempFolder::kImmutable},
                                           UnwritableTemp{"AFile", TempFolder::kAFile}),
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
    EXPECT_EQ(pc.LaunchersFolders(), std::vector<std::wstring>{});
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

// Each installer runs its script from a folder of its own: a second one started
// while the first still runs writes nothing of the first's, and each removes
// only its own folder.
TEST_F(PlainPc, TwoInstallersAtOnceEachRunTheirScriptFromAFolderOfTheirOwn)
{
    pc.SetEnv(L"PROBE_VALUE", L"first");
    pc.SetEnv(L"PROBE_READ_LINE", L"1");
    ConsoleProcessOptions firstOptions = pc.InstallerOptions(kProbe);
    firstOptions.input = StandardInput::kWrittenByTheTest;
    ConsoleProcess first(firstOptions);
    ASSERT_TRUE(first.Started());
    // The first run now waits for a line of input, in the middle of its script.
    ASSERT_TRUE(first.WaitForOutputText("probe-value=first", 30000));
    const std::vector<std::wstring> firstFolders = pc.LaunchersFolders();
    ASSERT_EQ(firstFolders.size(), 1u);

    pc.UnsetEnv(L"PROBE_READ_LINE");
    pc.SetEnv(L"PROBE_VALUE", L"second");
    const ConsoleProcessResult second = pc.RunInstaller(kProbe);
    EXPECT_EQ(ProbeValue(second.standardOutput, "value"), "second");
    EXPECT_FALSE(Contains(second.standardOutput, "Gagal")) << second.standardOutput;
    const std::string secondScript = ProbeValue(second.standardOutput, "script");
    EXPECT_TRUE(IsTheScriptInALaunchersFolder(pc, secondScript)) << secondScript;
    EXPECT_NE(FolderOf(secondScript), firstFolders[0]);
    // The second removed its own folder, not the first's.
    EXPECT_EQ(pc.LaunchersFolders(), firstFolders);

    first.WriteInput("go on\r\n");
    const ConsoleProcessResult firstResult = pc.Finish(first, 60000);
    EXPECT_FALSE(firstResult.timedOut);
    EXPECT_EQ(firstResult.exitCode, 0u);
    EXPECT_EQ(ProbeValue(firstResult.standardOutput, "line"), "go on");
    EXPECT_FALSE(Contains(firstResult.standardOutput, "Gagal")) << firstResult.standardOutput;
    EXPECT_EQ(pc.LaunchersFolders(), std::vector<std::wstring>{});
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
    // The script's folder is already gone while the operator reads the failure.
    EXPECT_EQ(pc.LaunchersFolders(), std::vector<std::wstring>{});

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
