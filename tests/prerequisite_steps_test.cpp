// Steps 0 to 2 of a run: Zadig, Node.js 20 and Git, with their verified downloads.

#include "case_name.h"
#include "operator_messages.h"
#include "pc_fixtures.h"
#include "pc_processes.h"
#include "standin.h"
#include "transcript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

TEST_F(ReadyPc, ThePauseWaitsWhileZadigIsOpenAndTheKeyLetsTheRunGoOn)
{
    // With the Git server down the run ends in step 3: what matters here is done by then.
    pc.TakeGitServerDown();
    ConsoleProcessOptions options = pc.InstallerOptions(CashierPc::kInstallerWithFixtureDigests);
    options.input = StandardInput::kWrittenByTheTest;
    ConsoleProcess installer(options);

    // Zadig was started without waiting for it: the script waits for the
    // operator at its pause while Zadig is open beside the console. It runs as
    // the checked copy in the launcher's folder, which only administrators can
    // change, in the system's folder (the launcher's goes when the run ends).
    ASSERT_TRUE(installer.WaitForOutputText("Press any key to continue", 60000));
    ASSERT_TRUE(WaitUntil([&] { return pc.CallsOf(L"zadig").size() == 1; }, 10000));
    const std::vector<TestPc::Call> zadig = pc.CallsOf(L"zadig");
    ASSERT_EQ(zadig.size(), 1u);
    EXPECT_TRUE(standin::EqualsIgnoringCase(zadig[0].workingDirectory, L"C:\\windows\\system32"))
        << Utf8(zadig[0].workingDirectory);
    const std::vector<std::wstring> folders = pc.LaunchersFolders();
    ASSERT_EQ(folders.size(), 1u);
    const std::wstring zadigProgram = folders[0] + L"\\zadig.exe";
    EXPECT_TRUE(WaitUntil([&] { return ProgramIsRunning(zadigProgram); }, 10000));
    EXPECT_FALSE(installer.HasExited());

    installer.WriteInput("x");
    const ConsoleProcessResult result = pc.Finish(installer, 120000);

    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(Contains(result.standardOutput, message::kCloneFailed)) << result.standardOutput;
    // Zadig stays open.
    EXPECT_TRUE(ProgramIsRunning(zadigProgram));
}

TEST_F(ReadyPc, OnlyZadigIsFetchedAndTheStepsForNodeAndGitFindThem)
{
    pc.TakeGitServerDown();

    const ConsoleProcessResult result = pc.RunInstallation("x");

    std::vector<std::string> step0 = StepLines(result, 0);
    ASSERT_EQ(step0.size(), message::kZadigLines.size() + 1) << Transcript(result);
    step0.pop_back();  // the pause prompt
    EXPECT_EQ(step0, message::kZadigLines);
    EXPECT_EQ(StepLines(result, 1), (std::vector<std::string>{message::kNodeBanner, message::NodeFound("v20.20.2"),
                                                              message::kNode20Present}));
    EXPECT_EQ(StepLines(result, 2), (std::vector<std::string>{message::kGitBanner, message::kGitPresent}));
    EXPECT_EQ(pc.RequestedDownloads(), std::vector<std::string>{Utf8(CashierPc::kZadigUrl)});
    EXPECT_TRUE(pc.StartDirHolds(L"zadig.exe"));
}

// Windows Installer and the Git installer each ran once, quietly, in the
// launcher's folder, where the checked copies of their packages lie.
void ExpectTheInstallersRanQuietly(const CashierPc& pc)
{
    const std::vector<TestPc::Call> msiexec = pc.CallsOf(L"msiexec");
    ASSERT_EQ(msiexec.size(), 1u);
    EXPECT_EQ(msiexec[0].arguments, (std::vector<std::wstring>{L"/i", L"node20.msi", L"/quiet", L"/norestart"}));
    EXPECT_TRUE(pc.IsInTheLaunchersFolder(msiexec[0].workingDirectory)) << Utf8(msiexec[0].workingDirectory);
    const std::vector<TestPc::Call> gitSetup = pc.CallsOf(L"git-installer");
    ASSERT_EQ(gitSetup.size(), 1u);
    EXPECT_EQ(gitSetup[0].arguments, (std::vector<std::wstring>{L"/VERYSILENT", L"/NORESTART"}));
    EXPECT_TRUE(pc.IsInTheLaunchersFolder(gitSetup[0].workingDirectory)) << Utf8(gitSetup[0].workingDirectory);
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

// A Node.js that the PC already has: any 20 is kept, another major is replaced
// by the 20.20.2 that the installer brings.
struct InstalledNode {
    const char* name;
    const char* version;  // a release of the test world's programs
    std::vector<std::string> stepOneEnd;  // step 1's lines after the one that names the version
    std::size_t installations;            // runs of Windows Installer
    const char* versionAfterwards;        // what "node -v" prints after the run
};

class APcWithNodeInstalled : public FreshPc, public ::testing::WithParamInterface<InstalledNode> {};

TEST_P(APcWithNodeInstalled, KeepsAnyNode20AndReplacesAnotherMajor)
{
    const InstalledNode& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(pc.InstallNode(c.version));
    ASSERT_NO_FATAL_FAILURE(pc.InstallGit());
    // With the Git server down the run ends in step 3: what matters here is done by then.
    pc.TakeGitServerDown();

    const ConsoleProcessResult result = pc.RunInstallation();

    std::vector<std::string> stepOne{message::kNodeBanner, message::NodeFound(c.version)};
    stepOne.insert(stepOne.end(), c.stepOneEnd.begin(), c.stepOneEnd.end());
    EXPECT_EQ(StepLines(result, 1), stepOne) << Transcript(result);
    EXPECT_EQ(pc.CallsOf(L"msiexec").size(), c.installations) << Transcript(result);
    const std::vector<std::string> fetched = pc.RequestedDownloads();
    EXPECT_EQ(static_cast<std::size_t>(std::count(fetched.begin(), fetched.end(), Utf8(CashierPc::kNodeUrl))),
              c.installations)
        << Transcript(result);
    const ConsoleProcessResult version = pc.RunCommand(L"node -v");
    EXPECT_EQ(Lines(version.standardOutput), std::vector<std::string>{c.versionAfterwards}) << Transcript(version);
}

const std::vector<std::string> kNodeReplaced{message::kNodeDownloading, message::kNodeInstalled};
const std::vector<std::string> kNodeKept{message::kNode20Present};

INSTANTIATE_TEST_SUITE_P(, APcWithNodeInstalled,
                         ::testing::Values(InstalledNode{"Node18", "v18.19.0", kNodeReplaced, 1, "v20.20.2"},
                                           InstalledNode{"Node20_11_1", "v20.11.1", kNodeKept, 0, "v20.11.1"},
                                           InstalledNode{"Node22", "v22.23.3", kNodeReplaced, 1, "v20.20.2"}),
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
    pc.TakeGitServerDown();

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
    // A wrong file is no dropped connection: it is not fetched again.
    const std::vector<std::string> fetched = pc.RequestedDownloads();
    EXPECT_EQ(std::count(fetched.begin(), fetched.end(), Utf8(c.url)), 1) << Transcript(result);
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
    // With the Git server down a run that goes on ends in step 3.
    pc.TakeGitServerDown();

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_TRUE(HasLine(Lines(result.standardOutput), message::kNodeInstalled)) << Transcript(result);
    EXPECT_TRUE(EndedWithFailure(result, message::kCloneFailed));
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

    // The fetch cannot tell a folder it may not write from a dropped connection:
    // it is tried three times.
    EXPECT_EQ(Lines(result.standardOutput),
              (std::vector<std::string>{message::kZadigLines[0], message::DownloadRetrying("zadig.exe", 1),
                                        message::DownloadRetrying("zadig.exe", 2), message::DownloadFailed("zadig.exe"),
                                        message::kScriptFailed}))
        << Transcript(result);
    EXPECT_TRUE(Contains(result.standardError, "is denied")) << result.standardError;
}

// The three verified downloads: the file's name in the starting folder, its
// address, the step that fetches it and the stand-in that runs it.
struct VerifiedDownload {
    const wchar_t* file;
    const wchar_t* url;
    int step;
    const wchar_t* runsIt;
};
const VerifiedDownload kZadig{L"zadig.exe", CashierPc::kZadigUrl, 0, L"zadig"};
const VerifiedDownload kNodePackage{L"node20.msi", CashierPc::kNodeUrl, 1, L"msiexec"};
const VerifiedDownload kGitInstaller{L"git-installer.exe", CashierPc::kGitUrl, 2, L"git-installer"};
const VerifiedDownload kAllDownloads[] = {kZadig, kNodePackage, kGitInstaller};

// The starting folder holds the file that the download site serves, whole or
// only its first half (as an interrupted copy leaves it).
void PutIntoTheStartingFolder(const CashierPc& pc, const VerifiedDownload& download, bool whole)
{
    const std::string bytes = ReadFileBytes(pc.ServedFile(download.url));
    ASSERT_FALSE(bytes.empty());
    WriteFileBytes(pc.StartDir() + L"\\" + download.file, whole ? bytes : bytes.substr(0, bytes.size() / 2));
}

bool StartDirHoldsTheServedFile(const CashierPc& pc, const VerifiedDownload& download)
{
    const std::wstring path = pc.StartDir() + L"\\" + download.file;
    return FileExists(path) && ReadFileBytes(path) == ReadFileBytes(pc.ServedFile(download.url));
}

// The addresses a fresh PC fetches, in order, each as often as given.
std::vector<std::string> Fetched(std::initializer_list<std::pair<VerifiedDownload, int>> fetches)
{
    std::vector<std::string> urls;
    for (const auto& [download, times] : fetches) {
        urls.insert(urls.end(), static_cast<std::size_t>(times), Utf8(download.url));
    }
    return urls;
}

struct DroppedFetches {
    const char* name;
    VerifiedDownload download;
    int failures;  // fewer than three: the next attempt succeeds
    bool leavesPartialFile;
};

class AConnectionThatDropsAtFirst : public FreshPc, public ::testing::WithParamInterface<DroppedFetches> {};

TEST_P(AConnectionThatDropsAtFirst, IsTriedAgainAndTheFileIsVerifiedAndRun)
{
    const DroppedFetches& c = GetParam();
    pc.LetDownloadFail(c.download.url, c.failures, c.leavesPartialFile);
    // Steps 0 to 2 are what matters: the clone ends the run.
    pc.TakeGitServerDown();

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_TRUE(EndedWithFailure(result, message::kCloneFailed));
    std::vector<std::string> expected;
    for (const VerifiedDownload& download : kAllDownloads) {
        expected.insert(expected.end(), download.url == c.download.url ? c.failures + 1 : 1, Utf8(download.url));
    }
    EXPECT_EQ(pc.RequestedDownloads(), expected) << Transcript(result);
    // One line per failed attempt, in the file's own step.
    const std::vector<std::string> stepLines = StepLines(result, c.download.step);
    int retryLines = 0;
    for (const std::string& line : Lines(result.standardOutput)) {
        retryLines += Contains(line, "gagal (percobaan") ? 1 : 0;
    }
    EXPECT_EQ(retryLines, c.failures) << Transcript(result);
    for (int attempt = 1; attempt <= c.failures; ++attempt) {
        EXPECT_TRUE(HasLine(stepLines, message::DownloadRetrying(Utf8(c.download.file), attempt))) << Transcript(result);
    }
    EXPECT_TRUE(StartDirHoldsTheServedFile(pc, c.download));
    EXPECT_EQ(pc.CallsOf(c.download.runsIt).size(), 1u) << Transcript(result);
}

INSTANTIATE_TEST_SUITE_P(, AConnectionThatDropsAtFirst,
                         ::testing::Values(DroppedFetches{"ZadigOnce", kZadig, 1, true},
                                           DroppedFetches{"ZadigTwice", kZadig, 2, false},
                                           DroppedFetches{"NodePackageOnce", kNodePackage, 1, false},
                                           DroppedFetches{"NodePackageTwice", kNodePackage, 2, true},
                                           DroppedFetches{"GitInstallerOnce", kGitInstaller, 1, true},
                                           DroppedFetches{"GitInstallerTwice", kGitInstaller, 2, false}),
                         CaseName());

struct DroppedDownload {
    const char* name;
    VerifiedDownload download;
};

class AConnectionThatDropsThreeTimes : public FreshPc,
                                       public ::testing::WithParamInterface<DroppedDownload> {};

TEST_P(AConnectionThatDropsThreeTimes, EndsTheRunWithTheFilesNameAndLeavesNoPartOfIt)
{
    const VerifiedDownload& download = GetParam().download;
    pc.LetDownloadFail(download.url, 3, /*leavesPartialFile=*/true);

    const ConsoleProcessResult result = pc.RunInstallation();

    const std::vector<std::string> lines = Lines(result.standardOutput);
    ASSERT_GE(lines.size(), 4u) << Transcript(result);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{message::DownloadRetrying(Utf8(download.file), 1),
                                        message::DownloadRetrying(Utf8(download.file), 2),
                                        message::DownloadFailed(Utf8(download.file)), message::kScriptFailed}))
        << Transcript(result);
    const std::vector<std::string> fetched = pc.RequestedDownloads();
    ASSERT_GE(fetched.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(fetched.end() - 3, fetched.end()),
              std::vector<std::string>(3, Utf8(download.url)));
    EXPECT_FALSE(pc.StartDirHolds(download.file));
    // Nothing after the fetch ran.
    EXPECT_TRUE(pc.CallsOf(download.runsIt).empty());
    EXPECT_FALSE(Contains(result.standardOutput, "[" + std::to_string(download.step + 1) + "/5] "));
}

INSTANTIATE_TEST_SUITE_P(, AConnectionThatDropsThreeTimes,
                         ::testing::Values(DroppedDownload{"Zadig", kZadig},
                                           DroppedDownload{"NodePackage", kNodePackage},
                                           DroppedDownload{"GitInstaller", kGitInstaller}),
                         CaseName());

// The fetches of the run: PowerShell's Invoke-WebRequest, in the order they started.
std::vector<StartedProgram> FetchesOf(const ConsoleProcessResult& result)
{
    std::vector<StartedProgram> fetches;
    std::copy_if(result.startedPrograms.begin(), result.startedPrograms.end(), std::back_inserter(fetches),
                 [](const StartedProgram& program) {
                     return program.commandLine.compare(0, 11, L"powershell ") == 0 &&
                            program.commandLine.find(L"Invoke-WebRequest") != std::wstring::npos;
                 });
    return fetches;
}

TEST_F(ReadyPc, TheNextAttemptStartsAfterAPauseOfAFewSecondsAlsoWithInputFromNul)
{
    pc.LetDownloadFail(CashierPc::kZadigUrl, 1, /*leavesPartialFile=*/false);
    pc.TakeGitServerDown();
    // As a deployment tool starts it: the pause must not depend on the input.
    ConsoleProcessOptions options = pc.InstallerOptions(CashierPc::kInstallerWithFixtureDigests);
    options.input = StandardInput::kNul;
    ConsoleProcess installer(options);

    ASSERT_TRUE(installer.WaitForOutputText("(percobaan 1 dari 3)", 60000));
    ASSERT_TRUE(WaitUntil([&] { return pc.RequestedDownloads().size() == 2; }, 30000));
    const ConsoleProcessResult result = pc.Finish(installer, 120000);

    // The pause: from the end of the first fetch to the start of the second, as
    // Windows keeps the programs' times. One program waits meanwhile.
    const std::vector<StartedProgram> fetches = FetchesOf(result);
    ASSERT_GE(fetches.size(), 2u) << Transcript(result);
    ASSERT_NE(fetches[0].endedAt, 0u) << Transcript(result);
    std::vector<StartedProgram> waits;
    std::copy_if(result.startedPrograms.begin(), result.startedPrograms.end(), std::back_inserter(waits),
                 [&](const StartedProgram& program) {
                     return program.startedAt >= fetches[0].endedAt && program.startedAt < fetches[1].startedAt;
                 });
    ASSERT_EQ(waits.size(), 1u) << Transcript(result);
    ASSERT_NE(waits[0].endedAt, 0u) << Transcript(result);
    const ULONGLONG paused = fetches[1].startedAt - fetches[0].endedAt;
    const ULONGLONG waited = waits[0].endedAt - waits[0].startedAt;
    // What this PC takes, at the load of the moment, to start a program and run
    // the script's lines before it: from the start of the installer (the program
    // that the run started first) to its first fetch, with cmd's start between.
    const ULONGLONG toTheFirstFetch = fetches[0].startedAt - result.startedPrograms.front().startedAt;
    const std::string times = "the pause took " + std::to_string(paused) + " ms, " + Utf8(waits[0].commandLine) +
                              " " + std::to_string(waited) + " ms, the installer's start to its first fetch " +
                              std::to_string(toTheFirstFetch) + " ms\n";
    // "ping -n 6" waits a second between each two of its six echoes, with any
    // input and whatever the load, besides its own start and end; around it the
    // pause holds cmd's lines and the start of the next fetch.
    EXPECT_GE(waited, 4000u) << times << Transcript(result);
    EXPECT_LE(waited, 5000u + toTheFirstFetch) << times << Transcript(result);
    EXPECT_LE(paused - waited, toTheFirstFetch) << times << Transcript(result);
}

TEST_F(FreshPc, WithTheOfflineKitInItsStartingFolderCompletesWithoutFetchingAnything)
{
    std::vector<std::string> kit;
    for (const VerifiedDownload& download : kAllDownloads) {
        ASSERT_NO_FATAL_FAILURE(PutIntoTheStartingFolder(pc, download, /*whole=*/true));
        kit.push_back(ReadFileBytes(pc.StartDir() + L"\\" + download.file));
        pc.ServeDownload(download.url, L"FAIL");  // no connection
    }

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(Contains(result.standardOutput, message::kSuccess)) << Transcript(result);
    EXPECT_EQ(pc.RequestedDownloads(), std::vector<std::string>{});
    for (std::size_t index = 0; index < kit.size(); ++index) {
        const VerifiedDownload& download = kAllDownloads[index];
        EXPECT_TRUE(HasLine(StepLines(result, download.step), message::FileAlreadyVerified(Utf8(download.file)))) << Transcript(result);
        EXPECT_EQ(ReadFileBytes(pc.StartDir() + L"\\" + download.file), kit[index]) << Utf8(download.file);
    }
    EXPECT_EQ(pc.CallsOf(L"zadig").size(), 1u);
    ASSERT_NO_FATAL_FAILURE(ExpectTheInstallersRanQuietly(pc));
    EXPECT_TRUE(pc.ServiceAnswers());
}

TEST_F(FreshPc, FilesWithAnotherDigestInTheStartingFolderAreDeletedFetchedVerifiedAndRun)
{
    for (const VerifiedDownload& download : kAllDownloads) {
        ASSERT_NO_FATAL_FAILURE(PutIntoTheStartingFolder(pc, download, /*whole=*/false));
    }
    pc.TakeGitServerDown();

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_TRUE(EndedWithFailure(result, message::kCloneFailed));
    EXPECT_EQ(pc.RequestedDownloads(), Fetched({{kZadig, 1}, {kNodePackage, 1}, {kGitInstaller, 1}}));
    for (const VerifiedDownload& download : kAllDownloads) {
        EXPECT_TRUE(HasLine(StepLines(result, download.step), message::FileReplacedForAnotherDigest(Utf8(download.file))))
            << Transcript(result);
        EXPECT_TRUE(StartDirHoldsTheServedFile(pc, download));
    }
    EXPECT_EQ(pc.CallsOf(L"zadig").size(), 1u);
    ASSERT_NO_FATAL_FAILURE(ExpectTheInstallersRanQuietly(pc));
}

TEST_F(FreshPc, ASecondRunFromTheSameFolderFetchesOnlyWhatTheFirstHasNotVerified)
{
    // The first run ends when Windows Installer fails: Zadig and the Node.js
    // package are there and verified, the Git installer was never fetched.
    pc.SetInstallerExitCode(CashierPc::Installer::kNodeJsPackage, 1603);
    const ConsoleProcessResult first = pc.RunInstallation();
    ASSERT_EQ(pc.RequestedDownloads(), Fetched({{kZadig, 1}, {kNodePackage, 1}})) << Transcript(first);

    pc.SetInstallerExitCode(CashierPc::Installer::kNodeJsPackage, 0);
    pc.TakeGitServerDown();
    const ConsoleProcessResult second = pc.RunInstallation();

    EXPECT_TRUE(EndedWithFailure(second, message::kCloneFailed));
    EXPECT_EQ(pc.RequestedDownloads(), Fetched({{kZadig, 1}, {kNodePackage, 1}, {kGitInstaller, 1}}))
        << Transcript(second);
    EXPECT_TRUE(HasLine(StepLines(second, 0), message::FileAlreadyVerified(Utf8(kZadig.file)))) << Transcript(second);
    EXPECT_TRUE(HasLine(StepLines(second, 1), message::FileAlreadyVerified(Utf8(kNodePackage.file)))) << Transcript(second);
    EXPECT_EQ(pc.CallsOf(L"zadig").size(), 2u);
    EXPECT_EQ(pc.CallsOf(L"msiexec").size(), 2u);
    EXPECT_EQ(pc.CallsOf(L"git-installer").size(), 1u);
}

}  // namespace
