// Steps 3 to 5 of a run on cashier PCs of the test world, with the real Node.js,
// npm and PM2: the service checkout, its packages and PM2, the start under PM2
// and its registration at logon.

#include "case_name.h"
#include "operator_messages.h"
#include "pc_fixtures.h"
#include "transcript.h"
#include "unique_handle.h"

#include <gtest/gtest.h>

namespace {

const std::wstring kServiceFolder = CashierPc::kServiceFolder;

// The lines from the first banner of the service steps on.
std::vector<std::string> ServiceStepLines(const ConsoleProcessResult& result) { return LinesFromStep(result, 3); }

// A first installation on a ready PC, started as a deployment tool starts it
// (standard input from NUL), made once and then looked at from every side.
class PcAfterAFirstInstallation : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pc = new CashierPc(L"PcAfterAFirstInstallation");
        ASSERT_NO_FATAL_FAILURE(pc->InstallPrerequisites());
        result = new ConsoleProcessResult(pc->RunInstallationWithInputFromNul());
    }
    static void TearDownTestSuite()
    {
        delete result;
        delete pc;
    }
    void SetUp() override
    {
        ASSERT_NE(result, nullptr) << "the PC could not be made ready for the installation";
        ASSERT_EQ(result->exitCode, 0u);
    }

    static CashierPc* pc;
    static ConsoleProcessResult* result;
};

CashierPc* PcAfterAFirstInstallation::pc = nullptr;
ConsoleProcessResult* PcAfterAFirstInstallation::result = nullptr;

TEST_F(PcAfterAFirstInstallation, TheTranscriptShowsEveryServiceStepAndEndsWithTheSuccessLine)
{
    const std::vector<std::string> lines = ServiceStepLines(*result);
    ASSERT_FALSE(lines.empty()) << Transcript(*result);
    EXPECT_EQ(lines.front(), message::kCloneBanner);
    EXPECT_TRUE(HasLine(lines, message::kPackagesBanner)) << Transcript(*result);
    EXPECT_TRUE(HasLine(lines, message::kPm2Checking));
    EXPECT_TRUE(HasLine(lines, message::kPm2Present));
    EXPECT_TRUE(HasLine(lines, message::kStartBanner));
    EXPECT_TRUE(HasLine(lines, message::kAutostartRegistered));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], message::kSuccess) << Transcript(*result);
    // PM2 registers no boot start on Windows: its complaint stays off the console.
    for (const std::string* output : {&result->standardOutput, &result->standardError}) {
        EXPECT_FALSE(Contains(*output, "Init system not found")) << Transcript(*result);
        EXPECT_FALSE(Contains(*output, "\n    at ")) << Transcript(*result);
    }
}

TEST_F(PcAfterAFirstInstallation, WithInputFromNulNeitherPauseWaitsAndTheLastLinesTellTheOutcome)
{
    EXPECT_FALSE(result->timedOut);
    const std::vector<std::string> lines = Lines(result->standardOutput);
    ASSERT_GE(lines.size(), 2u);
    // The closing pause's prompt, ended at once by the end of the input.
    EXPECT_EQ(lines[lines.size() - 2], message::kSuccess) << Transcript(*result);
    EXPECT_TRUE(Contains(lines.back(), "Press any key to continue")) << Transcript(*result);
}

TEST_F(PcAfterAFirstInstallation, TheServiceRunsUnderPm2AsZembraliWithItsPackagesAndAnswers)
{
    EXPECT_TRUE(FileExists(kServiceFolder + L"\\node_modules\\ms\\package.json"));
    const std::vector<Pm2Process> processes = pc->Pm2Processes();
    ASSERT_EQ(processes.size(), 1u);
    EXPECT_EQ(processes[0].name, L"zembrali");
    EXPECT_EQ(processes[0].status, L"online");
    EXPECT_EQ(processes[0].restarts, 0);
    EXPECT_EQ(processes[0].script, kServiceFolder + L"\\server.js");
    EXPECT_TRUE(pc->ServiceAnswers());
}

TEST_F(PcAfterAFirstInstallation, Pm2sListIsSavedAndItsStartIsRegisteredForTheLogon)
{
    EXPECT_EQ(pc->Pm2SavedNames(), std::vector<std::wstring>{L"zembrali"});
    EXPECT_EQ(CashierPc::RunValue(), L"cmd /c pm2 resurrect");
    EXPECT_EQ(CashierPc::RunValuesResurrectingPm2(), 1);
    EXPECT_FALSE(FileExists(kServiceFolder + L"\\tmp_startup.bat"));
}

TEST_F(PcAfterAFirstInstallation, TheCloneKeepsNoCredentialsInItsOrigin)
{
    const std::vector<TestPc::Call> git = pc->CallsOf(L"git");
    ASSERT_EQ(git.size(), 2u);
    EXPECT_EQ(git[0].workingDirectory, L"C:\\");
    EXPECT_EQ(git[0].arguments,
              (std::vector<std::wstring>{L"-c", L"credential.helper=", L"clone",
                                         std::wstring(L"https://") + CashierPc::kUser + L":" + CashierPc::kToken +
                                             L"@github.com/kalvenmoor/quorvane.git",
                                         L"app-folder"}));
    EXPECT_TRUE(Contains(ReadFileBytes(kServiceFolder + L"\\.git\\config"),
                         "\turl = https://github.com/kalvenmoor/quorvane.git\n"));
}

TEST_F(PcAfterAFirstInstallation, TheTokenIsNowhereOnThePcNorInTheServicesEnvironment)
{
    const std::string token = Utf8(CashierPc::kToken);
    EXPECT_FALSE(Contains(result->standardOutput, token));
    EXPECT_FALSE(Contains(result->standardError, token));
    for (const std::wstring& folder : {kServiceFolder, pc->TempDir(), pc->StartDir(), pc->UserProfile()}) {
        const std::vector<std::wstring> holding = FilesContaining(folder, token);
        EXPECT_TRUE(holding.empty()) << Utf8(holding.empty() ? L"" : holding.front());
    }
    EXPECT_FALSE(Contains(pc->Pm2SavedList(), "\"TOKEN\""));
    EXPECT_FALSE(Contains(pc->Pm2SavedList(), "\"USER\""));
    const std::string environment = pc->ServiceResponse("/environment");
    ASSERT_TRUE(Contains(environment, "\"PORT\"")) << environment;
    EXPECT_FALSE(Contains(environment, "\"TOKEN\"")) << environment;
    EXPECT_FALSE(Contains(environment, "\"USER\"")) << environment;
}

// The PC's life goes on: the tests below change it, in this order, and each
// leaves the service running as the next one expects it.
TEST_F(PcAfterAFirstInstallation, ASecondInstallationReplacesTheFolderAndKeepsOneZembrali)
{
    const std::wstring storedByService = kServiceFolder + L"\\data\\receipts.db";
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(storedByService, "receipts"));
    // Zadig of the first run is closed: open, it would keep zadig.exe from being
    // fetched again.
    pc->CloseZadig();

    const ConsoleProcessResult second = pc->RunInstallation();

    EXPECT_TRUE(HasLine(Lines(second.standardOutput), message::kSuccess)) << Transcript(second);
    EXPECT_FALSE(FileExists(storedByService));
    const std::vector<Pm2Process> processes = pc->Pm2Processes();
    ASSERT_EQ(processes.size(), 1u);
    EXPECT_EQ(processes[0].name, L"zembrali");
    EXPECT_EQ(processes[0].status, L"online");
    EXPECT_TRUE(pc->ServiceAnswers());
    EXPECT_EQ(CashierPc::RunValuesResurrectingPm2(), 1);
}

TEST_F(PcAfterAFirstInstallation, AtTheNextLogonTheRegisteredStartBringsTheServiceBack)
{
    // A restart of the PC: PM2's daemon and the service are gone.
    const ConsoleProcessResult killed = pc->RunCommand(L"pm2 kill");
    ASSERT_EQ(killed.exitCode, 0u) << Transcript(killed);
    ASSERT_FALSE(pc->ServiceAnswers());

    const ConsoleProcessResult logon = pc->RunLogonStart();

    EXPECT_EQ(logon.exitCode, 0u) << Transcript(logon);
    EXPECT_TRUE(pc->ServiceAnswers(15000)) << Transcript(logon);
    const std::vector<Pm2Process> processes = pc->Pm2Processes();
    ASSERT_EQ(processes.size(), 1u);
    EXPECT_EQ(processes[0].name, L"zembrali");
}

TEST_F(PcWithNodeAndGit, AMissingPm2IsInstalledGloballyFromNpmAndTheRunSucceeds)
{
    const ConsoleProcessResult result = pc.RunInstallation();

    const std::vector<std::string> lines = ServiceStepLines(result);
    EXPECT_TRUE(HasLine(lines, message::kPm2Missing)) << Transcript(result);
    EXPECT_TRUE(FileExists(pc.GlobalNpmFolder() + L"\\pm2.cmd"));
    EXPECT_TRUE(FileExists(pc.GlobalNpmFolder() + L"\\node_modules\\pm2\\package.json"));
    EXPECT_TRUE(HasLine(lines, message::kSuccess)) << Transcript(result);
    EXPECT_TRUE(pc.ServiceAnswers());
}

struct StartFailure {
    const char* name;
    const wchar_t* repository;  // fixture folder that the Git server serves
    const char* errorText;      // what the console shows of the failure
};

class AServiceThatDoesNotStart : public ReadyPc, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(AServiceThatDoesNotStart, EndsTheRunWithItsErrorAndRemovesOnlyZembraliAndTheFolder)
{
    ASSERT_NO_FATAL_FAILURE(StartOtherService());
    pc.ServeRepository(GetParam().repository);

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_TRUE(Contains(result.standardOutput + result.standardError, GetParam().errorText)) << Transcript(result);
    EXPECT_TRUE(EndedWithFailure(result, message::kStartFailed));
    EXPECT_FALSE(HasLine(Lines(result.standardOutput), message::kSuccess));
    EXPECT_FALSE(DirectoryExists(kServiceFolder));
    const std::vector<Pm2Process> left = pc.Pm2Processes();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, L"printer-bridge");
    EXPECT_EQ(left[0].status, L"online");
    EXPECT_EQ(CashierPc::RunValue(), L"");
}

INSTANTIATE_TEST_SUITE_P(
    , AServiceThatDoesNotStart,
    ::testing::Values(StartFailure{"ThrowsAtStart", L"service_repo_failing_start",
                                   "Printer USB tidak dapat dibuka: LIBUSB_ERROR_NOT_FOUND"},
                      StartFailure{"HasNoServerJs", L"service_repo_without_server", "Script not found"},
                      // npm installs from the PC's offline cache, which lacks the package.
                      StartFailure{"LacksAPackageThatNpmCouldNotInstall", L"service_repo_missing_dependency",
                                   "Cannot find module 'escpos-usb-printer-driver'"}),
    CaseName());

struct CloneFailure {
    const char* name;
    // Makes the clone fail; may hold a file of the old service folder open.
    void (*arrange)(CashierPc& pc, UniqueHandle& heldOpen);
    const char* gitMessage;
};

class ACloneThatFails : public PcWithNodeAndGit, public ::testing::WithParamInterface<CloneFailure> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PcWithNodeAndGit::SetUp());
        ASSERT_NO_FATAL_FAILURE(GetParam().arrange(pc, heldOpen));
    }

    UniqueHandle heldOpen;
};

// Another program holds a file of the old folder without delete sharing.
void HoldAFileOfTheOldFolderOpen(CashierPc&, UniqueHandle& heldOpen)
{
    const std::wstring lock = kServiceFolder + L"\\printer.lock";
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(lock, "locked"));
    *heldOpen.Put() = CreateFileW(lock.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_TRUE(heldOpen.IsValid());
}

TEST_P(ACloneThatFails, EndsTheRunWithGitsMessageAboveTheCloneLine)
{
    const ConsoleProcessResult result = pc.RunInstallation();
    heldOpen.Reset();

    EXPECT_TRUE(Contains(result.standardError, std::string(GetParam().gitMessage) + "\n")) << Transcript(result);
    EXPECT_TRUE(EndedWithFailure(result, message::kCloneFailed));
    EXPECT_EQ(ServiceStepLines(result).size(), 3u) << Transcript(result);
    EXPECT_FALSE(Contains(result.standardOutput + result.standardError, Utf8(CashierPc::kToken)));
}

INSTANTIATE_TEST_SUITE_P(
    , ACloneThatFails,
    ::testing::Values(
        CloneFailure{"RefusedToken", [](CashierPc& pc, UniqueHandle&) { pc.LetGitServerRefuseTheToken(); },
                     "fatal: Authentication failed for 'https://github.com/kalvenmoor/quorvane.git/'"},
        CloneFailure{"ServerUnreachable", [](CashierPc& pc, UniqueHandle&) { pc.TakeGitServerDown(); },
                     "fatal: unable to access 'https://github.com/kalvenmoor/quorvane.git/': "
                     "Could not resolve host: github.com"},
        CloneFailure{"FolderStillInUse", HoldAFileOfTheOldFolderOpen,
                     "fatal: destination path 'app-folder' already exists and is not an empty directory."}),
    CaseName());

TEST_F(PcWithNodeAndGit, AnOriginThatCannotBeSetWithoutTheTokenRemovesTheCloneAndEndsTheRun)
{
    pc.LockTheClonesGitConfig();

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_TRUE(Contains(result.standardError, "error: could not lock config file .git/config")) << Transcript(result);
    EXPECT_TRUE(EndedWithFailure(result, message::kCloneNotSecured));
    EXPECT_EQ(ServiceStepLines(result).size(), 3u) << Transcript(result);
    EXPECT_FALSE(DirectoryExists(kServiceFolder));
}

struct Credentials {
    const char* name;
    const wchar_t* user;  // nullptr: not set
    const wchar_t* token;
};

class APcWithoutCredentials : public PcWithNodeAndGit, public ::testing::WithParamInterface<Credentials> {};

TEST_P(APcWithoutCredentials, EndsTheRunBeforeTheServiceFolderIsTouched)
{
    const std::wstring earlierFile = kServiceFolder + L"\\server.js";
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(earlierFile, "// the installed service\n"));
    GetParam().user ? pc.SetEnv(L"USER", GetParam().user) : pc.UnsetEnv(L"USER");
    GetParam().token ? pc.SetEnv(L"TOKEN", GetParam().token) : pc.UnsetEnv(L"TOKEN");

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_TRUE(EndedWithFailure(result, message::kCredentialsMissing));
    EXPECT_EQ(ServiceStepLines(result).size(), 3u) << Transcript(result);
    EXPECT_EQ(ReadFileBytes(earlierFile), "// the installed service\n");
    EXPECT_TRUE(pc.CallsOf(L"git").empty());
}

INSTANTIATE_TEST_SUITE_P(, APcWithoutCredentials,
                         ::testing::Values(Credentials{"NoUser", nullptr, CashierPc::kToken},
                                           Credentials{"NoToken", CashierPc::kUser, nullptr},
                                           Credentials{"BothEmpty", L"", L""}),
                         CaseName());

TEST_F(PcWithNodeAndGit, CharactersInTheCredentialsNeverActAsCommands)
{
    const std::wstring marker = pc.Root() + L"\\injected.txt";
    // No quotes: a Windows command line cannot carry them inside one argument, and
    // neither account names nor tokens of the Git server contain them.
    const std::wstring user = L"kasir&echo injected>" + marker + L"&rem";
    const std::wstring token = L"%PATH%|echo injected>" + marker + L"^&(x)<y";
    pc.SetEnv(L"USER", user);
    pc.SetEnv(L"TOKEN", token);

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_FALSE(FileExists(marker));
    const std::vector<TestPc::Call> git = pc.CallsOf(L"git");
    ASSERT_EQ(git.size(), 1u);
    EXPECT_EQ(git[0].arguments.at(3), L"https://" + user + L":" + token + L"@github.com/kalvenmoor/quorvane.git");
    EXPECT_TRUE(HasLine(Lines(result.standardOutput), message::kCloneFailed)) << Transcript(result);
}

TEST_F(ReadyPc, StartupLinesThatPm2PrintsAreRunAndRemoved)
{
    ASSERT_NO_FATAL_FAILURE(pc.InstallStandInAs(L"pm2-printing-startup-lines.cmd", pc.BinDir() + L"\\pm2.cmd"));
    const std::wstring ran = pc.Root() + L"\\startup-ran.txt";
    pc.LetPm2PrintStartupLines("[PM2] Init System found: launchd\r\n"
                               "[PM2] To setup the Startup Script, copy/paste the following command:\r\n"
                               "echo pm2-startup>\"" + Utf8(ran) + "\"\r\n");

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_EQ(ReadFileBytes(ran), "pm2-startup\r\n");
    EXPECT_FALSE(FileExists(kServiceFolder + L"\\tmp_startup.bat"));
    const std::vector<std::string> lines = ServiceStepLines(result);
    EXPECT_FALSE(HasLine(lines, message::kAutostartRegistered));
    EXPECT_FALSE(HasLine(lines, "[PM2] Init System found: launchd"));
    EXPECT_TRUE(HasLine(lines, message::kSuccess)) << Transcript(result);
    EXPECT_EQ(CashierPc::RunValue(), L"");
}

TEST_F(ReadyPc, AFailedLogonRegistrationIsAWarningNotAFailure)
{
    ASSERT_NO_FATAL_FAILURE(pc.InstallStandInAs(L"planted_program.exe", pc.BinDir() + L"\\reg.exe"));
    pc.LetPlantedProgramsExitWith(1);

    const ConsoleProcessResult result = pc.RunInstallation();

    const std::vector<std::string> lines = ServiceStepLines(result);
    EXPECT_TRUE(HasLine(lines, message::kAutostartFailed)) << Transcript(result);
    EXPECT_FALSE(HasLine(lines, message::kAutostartRegistered));
    EXPECT_TRUE(HasLine(lines, message::kSuccess));
    const std::vector<TestPc::Call> reg = pc.CallsOf(L"planted");
    ASSERT_EQ(reg.size(), 1u);
    EXPECT_EQ(reg[0].arguments,
              (std::vector<std::wstring>{L"add", L"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"/v",
                                         L"zembrali", L"/t", L"REG_SZ", L"/d", L"cmd /c pm2 resurrect", L"/f"}));
}

}  // namespace
