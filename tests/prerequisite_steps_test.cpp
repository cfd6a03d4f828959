// Steps 0 to 2 of a run: Zadig, Node.js 20 and Git, with their verified downloads.

#include "case_name.h"
#include "operator_messages.h"
#include "pc_fixtures.h"
#include "pc_processes.h"
#include "transcript.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST_F(ReadyPc, ThePauseWaitsWhileZadigIsOpenAndTheKeyLetsTheRunGoOn)
{
    // Without credentials the run ends in step 3: what matters here is done by then.
    pc.UnsetEnv(L"TOKEN");
    ConsoleProcessOptions options = pc.InstallerOptions(CashierPc::kInstallerWithFixtureDigests);
    options.input = StandardInput::kWrittenByTheTest;
    ConsoleProcess installer(options);
    const std::wstring zadigProgram = pc.StartDir() + L"\\zadig.exe";

    // Zadig was started without waiting for it: the script waits for the
    // operator at its pause while Zadig is open beside the console.
    ASSERT_TRUE(installer.WaitForOutputText("Press any key to continue", 60000));
    EXPECT_TRUE(WaitUntil([&] { return pc.CallsOf(L"zadig").size() == 1 && ProgramIsRunning(zadigProgram); }, 10000));
    EXPECT_FALSE(installer.HasExited());
    const std::vector<TestPc::Call> zadig = pc.CallsOf(L"zadig");
    ASSERT_EQ(zadig.size(), 1u);
    EXPECT_EQ(zadig[0].workingDirectory, pc.StartDir());

    installer.WriteInput("x");
    const ConsoleProcessResult result = pc.Finish(installer, 120000);

    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(Contains(result.standardOutput, message::kCredentialsMissing)) << result.standardOutput;
    // Zadig stays open.
    EXPECT_TRUE(ProgramIsRunning(zadigProgram));
}

TEST_F(ReadyPc, OnlyZadigIsFetchedAndTheStepsForNodeAndGitFindThem)
{
    pc.UnsetEnv(L"TOKEN");

    const ConsoleProcessResult result = pc.RunInstallation("x");

    std::vector<std::string> step0 = StepLines(result, 0);
    ASSERT_EQ(step0.size(), message::kZadigLines.size() + 1) << Transcript(result);
    step0.pop_back();  // the pause prompt
    EXPECT_EQ(step0, message::kZadigLines);
    EXPECT_EQ(StepLines(result, 1), (std::vector<std::string>{message::kNodeBanner, message::NodeFound("v20.11.1"),
                                                              message::kNode20Present}));
    EXPECT_EQ(StepLines(result, 2), (std::vector<std::string>{message::kGitBanner, message::kGitPresent}));
    EXPECT_EQ(pc.RequestedDownloads(), std::vector<std::string>{Utf8(CashierPc::kZadigUrl)});
    EXPECT_TRUE(pc.StartDirHolds(L"zadig.exe"));
}

// Windows Installer and the Git installer each ran once, quietly, in the
// starting directory where their packages were saved.
void ExpectTheInstallersRanQuietly(const CashierPc& pc)
{
    const std::vector<TestPc::Call> msiexec = pc.CallsOf(L"msiexec");
    ASSERT_EQ(msiexec.size(), 1u);
    EXPECT_EQ(msiexec[0].arguments, (std::vector<std::wstring>{L"/i", L"node20.msi", L"/quiet", L"/norestart"}));
    EXPECT_EQ(msiexec[0].workingDirectory, pc.StartDir());
    const std::vector<TestPc::Call> gitSetup = pc.CallsOf(L"git-installer");
    ASSERT_EQ(gitSetup.size(), 1u);
    EXPECT_EQ(gitSetup[0].arguments, (std::vector<std::wstring>{L"/VERYSILENT", L"/NORESTART"}));
    EXPECT_EQ(gitSetup[0].workingDirectory, pc.StartDir());
}

TEST_F(FreshPc, GetsVerifiedNode20AndGitAndCompletesInOneRun)
{
    // A folder with "(x86)" on PATH: expanded with percent signs inside a block,
    // it would end the block early.
    const std::wstring x86Folder = pc.Root() + L"\\Program Files (x86)\\Common Files";
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(x86Folder + L"\\placeholder", ""));
    pc.AddToPath(x86Folder);

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(pc.RequestedDownloads(), (std::vector<std::string>{Utf8(CashierPc::kZadigUrl),
                                                                 Utf8(CashierPc::kNodeUrl),
                                                                 Utf8(CashierPc::kGitUrl)}));
    EXPECT_EQ(StepLines(result, 1),
              (std::vector<std::string>{message::kNodeBanner, message::kNodeDownloading, message::kNodeInstalled}));
    EXPECT_EQ(StepLines(result, 2), (std::vector<std::string>{message::kGitBanner, message::kGitMissing}));
    ASSERT_NO_FATAL_FAILURE(ExpectTheInstallersRanQuietly(pc));

    // The new programs serve the rest of the same run.
    EXPECT_TRUE(Contains(result.standardOutput, message::kPm2Missing));
    EXPECT_TRUE(Contains(result.standardOutput, message::kSuccess)) << Transcript(result);
    EXPECT_TRUE(pc.ServiceAnswers());
    for (const wchar_t* file : {L"zadig.exe", L"node20.msi", L"git-installer.exe"}) {
        EXPECT_TRUE(pc.StartDirHolds(file)) << Utf8(file);
    }
    EXPECT_FALSE(Contains(result.standardError, "recognize")) << result.standardError;
}

struct OtherNode {
    const char* name;
    const char* version;  // a release of the test world's programs
};

class APcWithAnotherNodeMajor : public FreshPc, public ::testing::WithParamInterface<OtherNode> {};

TEST_P(APcWithAnotherNodeMajor, GetsNode20Installed)
{
    ASSERT_NO_FATAL_FAILURE(pc.InstallNode(GetParam().version));
    ASSERT_NO_FATAL_FAILURE(pc.InstallGit());
    // Without credentials the run ends in step 3: what matters here is done by then.
    pc.UnsetEnv(L"TOKEN");

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_EQ(StepLines(result, 1), (std::vector<std::string>{message::kNodeBanner, message::NodeFound(GetParam().version),
                                                              message::kNodeDownloading, message::kNodeInstalled}))
        << Transcript(result);
    EXPECT_EQ(pc.CallsOf(L"msiexec").size(), 1u);
    const ConsoleProcessResult version = pc.RunCommand(L"node -v");
    EXPECT_EQ(Lines(version.standardOutput), std::vector<std::string>{"v20.11.1"});
}

INSTANTIATE_TEST_SUITE_P(, APcWithAnotherNodeMajor,
                         ::testing::Values(OtherNode{"Node18", "v18.19.0"}, OtherNode{"Node22", "v22.23.3"}),
                         CaseName());

struct BrokenNode {
    const char* name;
    int exitCode;  // of "node -v", which prints nothing
};

class APcWithABrokenNode : public FreshPc, public ::testing::WithParamInterface<BrokenNode> {};

TEST_P(APcWithABrokenNode, GetsNode20Installed)
{
    ASSERT_NO_FATAL_FAILURE(pc.InstallNode());
    ASSERT_NO_FATAL_FAILURE(pc.InstallStandInAs(L"planted_program.exe", pc.NodeFolder() + L"\\node.exe"));
    pc.LetPlantedProgramsExitWith(GetParam().exitCode, /*silent=*/true);
    ASSERT_NO_FATAL_FAILURE(pc.InstallGit());
    pc.UnsetEnv(L"TOKEN");

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_EQ(StepLines(result, 1), (std::vector<std::string>{message::kNodeBanner, message::NodeFound(""),
                                                              message::kNodeDownloading, message::kNodeInstalled}))
        << Transcript(result);
    EXPECT_EQ(pc.CallsOf(L"planted").size(), 1u);
    EXPECT_EQ(pc.CallsOf(L"msiexec").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(, APcWithABrokenNode,
                         ::testing::Values(BrokenNode{"PrintsNothing", 0}, BrokenNode{"Fails", 3}),
                         CaseName());

struct UnverifiedDownload {
    const char* name;
    const wchar_t* installer;
    const wchar_t* url;
    const wchar_t* served;  // the stand-in whose copy the site serves in place of the file
    const wchar_t* file;
    const wchar_t* runsIt;  // the stand-in that would run when the file is run
};

class ADownloadWithAnotherDigest : public FreshPc, public ::testing::WithParamInterface<UnverifiedDownload> {};

TEST_P(ADownloadWithAnotherDigest, IsDeletedUnrunAndEndsTheRun)
{
    const UnverifiedDownload& c = GetParam();
    pc.ServeDownload(c.url, pc.StandInCopy(c.served));

    const ConsoleProcessResult result = pc.RunInstaller(c.installer, "xx");

    EXPECT_TRUE(EndedWithFailure(result, message::DigestMismatch(Utf8(c.file))));
    EXPECT_FALSE(pc.StartDirHolds(c.file));
    EXPECT_TRUE(pc.CallsOf(c.runsIt).empty());
    EXPECT_TRUE(pc.CallsOf(L"git").empty());
}

// installer.exe expects the official digests, which no fixture has.
INSTANTIATE_TEST_SUITE_P(
    , ADownloadWithAnotherDigest,
    ::testing::Values(
        UnverifiedDownload{"Zadig", L"installer.exe", CashierPc::kZadigUrl, L"zadig.exe", L"zadig.exe", L"zadig"},
        UnverifiedDownload{"NodePackage", CashierPc::kInstallerWithFixtureDigests, CashierPc::kNodeUrl,
                           L"git-installer.exe", L"node20.msi", L"msiexec"},
        UnverifiedDownload{"GitInstaller", CashierPc::kInstallerWithFixtureDigests, CashierPc::kGitUrl, L"zadig.exe",
                           L"git-installer.exe", L"git-installer"}),
    CaseName());

struct FailedDownload {
    const char* name;
    const wchar_t* url;
    const char* file;
    const wchar_t* wouldRunIt;  // the stand-in that the downloaded file would start
};

class ADownloadThatFails : public FreshPc, public ::testing::WithParamInterface<FailedDownload> {};

TEST_P(ADownloadThatFails, EndsTheRunWithTheFilesName)
{
    pc.ServeDownload(GetParam().url, L"FAIL");

    const ConsoleProcessResult result = pc.RunInstallation("xx");

    EXPECT_TRUE(EndedWithFailure(result, message::DownloadFailed(GetParam().file)));
    EXPECT_TRUE(pc.CallsOf(GetParam().wouldRunIt).empty());
    EXPECT_TRUE(pc.CallsOf(L"git").empty());
}

INSTANTIATE_TEST_SUITE_P(
    , ADownloadThatFails,
    ::testing::Values(
        FailedDownload{"Zadig", CashierPc::kZadigUrl, "zadig.exe", L"zadig"},
        FailedDownload{"GitInstaller", CashierPc::kGitUrl, "git-installer.exe", L"git-installer"}),
    CaseName());

struct InstallerExit {
    const char* name;
    CashierPc::Installer installer;
    int code;
    const char* software;  // as the failure line names it, and the program that failed
    const char* program;
};

// Windows Installer's "done, restart later" (3010) and "done, restarting" (1641).
class AnInstallerThatAsksForARestart : public FreshPc, public ::testing::WithParamInterface<int> {};

TEST_P(AnInstallerThatAsksForARestart, HasInstalledNodeAndTheRunGoesOn)
{
    pc.SetInstallerExitCode(CashierPc::Installer::kNodeJsPackage, GetParam());
    // Without credentials a run that goes on ends in step 3.
    pc.UnsetEnv(L"TOKEN");

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_TRUE(HasLine(Lines(result.standardOutput), message::kNodeInstalled)) << Transcript(result);
    EXPECT_TRUE(EndedWithFailure(result, message::kCredentialsMissing));
}

INSTANTIATE_TEST_SUITE_P(, AnInstallerThatAsksForARestart, ::testing::Values(3010, 1641),
                         [](const auto& info) { return "ExitCode" + std::to_string(info.param); });

class AnInstallerThatFails : public FreshPc, public ::testing::WithParamInterface<InstallerExit> {};

TEST_P(AnInstallerThatFails, EndsTheRunWithItsExitCode)
{
    pc.SetInstallerExitCode(GetParam().installer, GetParam().code);

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_TRUE(EndedWithFailure(result, message::InstallationFailed(GetParam().software, GetParam().program,
                                                                      GetParam().code)));
    EXPECT_TRUE(pc.CallsOf(L"git").empty());
}

INSTANTIATE_TEST_SUITE_P(
    , AnInstallerThatFails,
    ::testing::Values(
        InstallerExit{"Msiexec", CashierPc::Installer::kNodeJsPackage, 1603, "Node.js", "msiexec"},
        InstallerExit{"GitInstaller", CashierPc::Installer::kGit, 1, "Git", "git-installer.exe"}),
    CaseName());

TEST_F(ReadyPc, AStartingDirectoryWithoutWriteAccessEndsTheRunInStepZero)
{
    // Made immutable (chattr +i) by the test run's set-up: even root cannot write.
    const std::wstring readOnly = BuildPath(L"readonly-start");
    ASSERT_TRUE(DirectoryExists(readOnly));
    ConsoleProcessOptions options = pc.InstallerOptions(CashierPc::kInstallerWithFixtureDigests);
    options.workingDirectory = readOnly;
    options.inputBytes = "xx";

    const ConsoleProcessResult result = pc.Run(options, 60000);

    const std::vector<std::string> lines = Lines(result.standardOutput);
    ASSERT_EQ(lines.size(), 3u) << Transcript(result);
    EXPECT_EQ(lines[0], message::kZadigLines[0]);
    EXPECT_TRUE(EndedWithFailure(result, message::DownloadFailed("zadig.exe")));
    EXPECT_TRUE(Contains(result.standardError, "is denied")) << result.standardError;
}

}  // namespace
