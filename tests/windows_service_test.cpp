// The Windows service zembrali on cashier PCs of the test world, with the real
// Node.js, npm and PM2 and Wine's service manager: the service that a run
// registers, PM2 under it while the PC runs, the PC's restarts, a PC that the
// earlier release left with a start at logon, and a service that cannot be set
// up.

#include "case_name.h"
#include "event_messages.h"
#include "operator_messages.h"
#include "pc_fixtures.h"
#include "pc_processes.h"
#include "run_report_check.h"
#include "standin.h"
#include "test_paths.h"
#include "transcript.h"
#include "unique_handle.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const std::wstring kServiceFolder = CashierPc::kServiceFolder;
// How long the service may take to bring PM2 and zembrali back, at its start or
// after PM2's daemon ended, on a loaded two-core machine: PM2's start, the
// service's start and its pause before a new start.
const DWORD kServiceBackWithin = 90000;

// The processes of the PC's Node.js: PM2's daemon and the services it runs.
int NodeProcesses(const CashierPc& pc) { return RunningProcessesOf(pc.NodeFolder() + L"\\node.exe"); }

// One PC through several runs, restarted after each as a power cut or a night's
// Windows update restarts it: every process ends, the PC starts again, and
// nobody logs on. Each test but the first starts on the PC that the one before
// left, restarted (tests/wine/restart-between-tests.sh).
class APcRestartedAfterEachRun : public ::testing::Test {
protected:
    // The service and its zembrali back after the restart, of the version given,
    // with no logon start run.
    void ExpectTheServiceBackWithVersion(const std::string& version)
    {
        ASSERT_TRUE(CashierPc::WaitForServiceState(SERVICE_RUNNING, kServiceBackWithin));
        EXPECT_EQ(pc.ServiceResponse("/version", kServiceBackWithin), version + "\n");
        const std::vector<Pm2Process> processes = pc.Pm2Processes();
        ASSERT_EQ(processes.size(), 1u);
        EXPECT_EQ(processes[0].name, L"zembrali");
        EXPECT_EQ(processes[0].status, L"online");
        EXPECT_EQ(processes[0].script, kServiceFolder + L"\\server.js");
    }
    ConsoleProcessResult RunAnUpdate()
    {
        // Zadig of the run before the restart is gone, as every program is.
        return RunNoting();
    }
    // A run, with where the Event Log and the time stood before it.
    ConsoleProcessResult RunNoting()
    {
        eventMark = EventLogMark();
        startedAt = UtcNow();
        return pc.RunInstallationWithInputFromNul();
    }
    // The run's event and the record after a run that leaves the version
    // given running, from the fixture's commit.
    ExpectedRunReport Running(DWORD eventId, WORD type, const std::string& outcome, const std::string& version,
                              const std::wstring& fixture,
                              std::string (*text)(const std::string&, const std::string&, const std::string&))
    {
        const std::string commit = CashierPc::CommitOf(fixture);
        return {eventId, type, {version, commit, installer}, text(version, commit, installer), outcome, version, commit};
    }

    const std::string installer = Utf8(kProjectVersion);
    ULONGLONG eventMark = 0;
    std::string startedAt;

    CashierPc pc{L"APcRestartedAfterEachRun", LifeOfThisTestProgramsPc()};
};

TEST_F(APcRestartedAfterEachRun, AFirstInstallation)
{
    ASSERT_NO_FATAL_FAILURE(pc.InstallPrerequisites());

    const ConsoleProcessResult result = RunNoting();

    ASSERT_TRUE(HasLine(Lines(result.standardOutput), message::kSuccess)) << Transcript(result);
    EXPECT_EQ(pc.ServiceResponse("/version"), "1.0.0\n");
    EXPECT_TRUE(HasLine(Lines(result.standardOutput),
                        message::RunningCommit("1.0.0", CashierPc::CommitOf(L"service_repo"))))
        << Transcript(result);
    EXPECT_TRUE(ReportedTheRun(eventMark, startedAt,
                               Running(event::kInstalled, EVENTLOG_INFORMATION_TYPE, "installed", "1.0.0",
                                       L"service_repo", event::InstalledText)));
}

TEST_F(APcRestartedAfterEachRun, BringsTheFirstVersionBackThenTakesAnUpdate)
{
    ASSERT_NO_FATAL_FAILURE(ExpectTheServiceBackWithVersion("1.0.0"));
    pc.ServeRepository(L"service_repo_updated");

    const ConsoleProcessResult result = RunAnUpdate();

    ASSERT_TRUE(HasLine(Lines(result.standardOutput), message::kSuccess)) << Transcript(result);
    EXPECT_EQ(pc.ServiceResponse("/version"), "1.1.0\n");
    EXPECT_TRUE(HasLine(Lines(result.standardOutput),
                        message::RunningCommit("1.1.0", CashierPc::CommitOf(L"service_repo_updated"))))
        << Transcript(result);
    EXPECT_TRUE(ReportedTheRun(eventMark, startedAt,
                               Running(event::kUpdated, EVENTLOG_INFORMATION_TYPE, "updated", "1.1.0",
                                       L"service_repo_updated", event::UpdatedText)));
}

TEST_F(APcRestartedAfterEachRun, BringsTheUpdateBackThenTakesOneThatDoesNotStart)
{
    ASSERT_NO_FATAL_FAILURE(ExpectTheServiceBackWithVersion("1.1.0"));
    pc.ServeRepository(L"service_repo_failing_start");

    const ConsoleProcessResult result = RunAnUpdate();

    EXPECT_TRUE(EndedWithFailure(result, message::kPreviousVersionRunsAgain));
    EXPECT_EQ(pc.ServiceResponse("/version"), "1.1.0\n");
    EXPECT_TRUE(ReportedTheRun(eventMark, startedAt,
                               Running(event::kRolledBack, EVENTLOG_WARNING_TYPE, "rolled-back", "1.1.0",
                                       L"service_repo_updated", event::RolledBackText)));
}

TEST_F(APcRestartedAfterEachRun, BringsThePreviousVersionBackThenTakesARunWhoseCloneFails)
{
    ASSERT_NO_FATAL_FAILURE(ExpectTheServiceBackWithVersion("1.1.0"));
    pc.ServeRepository(L"service_repo");
    pc.TakeGitServerDown();

    const ConsoleProcessResult result = RunAnUpdate();

    EXPECT_EQ(LinesFromStep(result, 3),
              (std::vector<std::string>{message::kCloneBanner, message::kCloneFailed, message::kServiceKeepsRunning,
                                        message::kScriptFailed}))
        << Transcript(result);
    // The version that ran before runs on, and the record keeps it.
    const std::string commit = CashierPc::CommitOf(L"service_repo_updated");
    EXPECT_TRUE(ReportedTheRun(eventMark, startedAt,
                               {event::kFailed, EVENTLOG_ERROR_TYPE, {"3", "1.1.0", commit, installer},
                                event::FailedText(3, "1.1.0", commit, installer), "failed-at-step-3", "1.1.0",
                                commit}));
}

TEST_F(APcRestartedAfterEachRun, BringsTheVersionThatRanLastBack)
{
    ASSERT_NO_FATAL_FAILURE(ExpectTheServiceBackWithVersion("1.1.0"));
    EXPECT_EQ(CashierPc::RunValue(), L"");
}

// Before the next start of the PC, PM2 cannot be had where the service runs
// it from (a slow disk after a Windows update, a virus scanner holding it):
// here its folder is moved away while the PC is off.
TEST_F(APcRestartedAfterEachRun, BringsItBackOnceMoreThenLosesPm2WhileThePcIsOff)
{
    ASSERT_NO_FATAL_FAILURE(ExpectTheServiceBackWithVersion("1.1.0"));
    ASSERT_EQ(pc.RunSc(L"stop zembrali").exitCode, 0u);
    ASSERT_TRUE(CashierPc::WaitForServiceState(SERVICE_STOPPED, 60000));
    ASSERT_TRUE(MoveFileW(pc.Pm2Folder().c_str(), (pc.Pm2Folder() + L"-away").c_str())) << GetLastError();
}

// The pauses, in seconds, before each new start of PM2 that the service's log
// gives after a start that failed, since the service's last start.
std::vector<int> PausesAfterFailedStarts(const CashierPc& pc)
{
    std::vector<int> pauses;
    const std::string failed = "PM2 tidak bisa dijalankan: ";
    const std::string marker = "; dijalankan lagi dalam ";
    for (const std::string& line : pc.ServiceLogLines()) {
        if (Contains(line, "Service berjalan")) {
            pauses.clear();
        }
        const std::size_t at = line.rfind(marker);
        if (Contains(line, failed) && at != std::string::npos) {
            pauses.push_back(std::atoi(line.c_str() + at + marker.size()));
        }
    }
    return pauses;
}

// The processor time that the service's program has used so far, as Linux
// counts it for the process that runs it (pc_processes.h).
ULONGLONG ServiceProgramCpuMilliseconds(const CashierPc& pc) { return ProcessorMillisecondsOf(pc.ServiceProgram()); }

// The service does not give up on a PM2 that cannot start at the start of the
// PC: the same program of the service keeps trying, sleeping longer and
// longer in between, and zembrali is back as soon as PM2 is, with nobody
// logging on and no run of the installer. (Wine's service manager would start
// a service again that stopped: only its process id tells a service that
// keeps trying from one that gave up.)
TEST_F(APcRestartedAfterEachRun, KeepsTryingToStartPm2AndBringsZembraliBackOncePm2IsThere)
{
    ASSERT_TRUE(CashierPc::WaitForServiceState(SERVICE_RUNNING, kServiceBackWithin));
    const DWORD host = CashierPc::WindowsService().processId;
    ASSERT_TRUE(WaitUntil([&] { return PausesAfterFailedStarts(pc).size() >= 3; }, kServiceBackWithin))
        << ReadFileBytes(pc.ServiceHome() + L"\\zembrali-service.log");
    const ULONGLONG cpuBefore = ServiceProgramCpuMilliseconds(pc);
    ASSERT_NE(cpuBefore, ~0ull) << "no process of " << Utf8(pc.ServiceProgram());
    EXPECT_FALSE(pc.ServiceAnswers());
    EXPECT_EQ(pc.ServicesPm2Check(), 3u);
    ASSERT_TRUE(WaitUntil([&] { return PausesAfterFailedStarts(pc).size() >= 4; }, kServiceBackWithin));
    const std::vector<int> pauses = PausesAfterFailedStarts(pc);
    EXPECT_EQ(pauses[0], 2);
    for (std::size_t index = 1; index < pauses.size(); ++index) {
        EXPECT_EQ(pauses[index], std::min(60, pauses[index - 1] * 2)) << "pause " << index;
    }
    EXPECT_LT(ServiceProgramCpuMilliseconds(pc) - cpuBefore, 2000u);

    ASSERT_TRUE(MoveFileW((pc.Pm2Folder() + L"-away").c_str(), pc.Pm2Folder().c_str())) << GetLastError();

    EXPECT_EQ(pc.ServiceResponse("/version", kServiceBackWithin), "1.1.0\n");
    EXPECT_EQ(CashierPc::WindowsService().processId, host);
    EXPECT_EQ(CashierPc::WindowsService().state, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(CashierPc::RunValue(), L"");
}

// A PC as release 1.2.0 left it: PM2 in the installing user's profile, its home
// there too, its daemon running zembrali from C:\app-folder, and a start at
// that user's logon.
class PcAsTheEarlierReleaseLeftIt : public PcWithNodeAndGit {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PcWithNodeAndGit::SetUp());
        ASSERT_NO_FATAL_FAILURE(pc.InstallPm2InTheUsersProfile());
        ASSERT_TRUE(standin::CopyTree(SourcePath(L"tests\\fixtures\\service_repo"), kServiceFolder));
        const ConsoleProcessResult packages = RunAsTheEarlierRelease(L"npm install", kServiceFolder);
        ASSERT_EQ(packages.exitCode, 0u) << Transcript(packages);
        // Its daemon was started from C:\, as that release did.
        const ConsoleProcessResult started =
            RunAsTheEarlierRelease(L"pm2 start " + kServiceFolder + L"\\server.js --name zembrali && pm2 save", L"C:\\");
        ASSERT_EQ(started.exitCode, 0u) << Transcript(started);
        ASSERT_NO_FATAL_FAILURE(CashierPc::SetRunValue(L"cmd /c pm2 resurrect"));
        ASSERT_TRUE(pc.ServiceAnswers(30000));
        earlierDaemon = pc.Pm2DaemonProcessIdIn(pc.UsersPm2Home());
        ASSERT_NE(earlierDaemon, 0u);
    }

    // A command line as that release's PM2 ran: the user's PM2 first on PATH, and
    // PM2's home in the user's profile.
    ConsoleProcessResult RunAsTheEarlierRelease(const std::wstring& commandLine, const std::wstring& folder)
    {
        ConsoleProcessOptions options = pc.ProgramOptions(TestPc::kCmd, L"/c " + commandLine);
        options.workingDirectory = folder;
        std::vector<std::wstring> environment;
        for (const std::wstring& entry : options.environment) {
            if (entry.rfind(L"PM2_HOME=", 0) == 0) {
                continue;
            }
            environment.push_back(entry.rfind(L"PATH=", 0) == 0 ? L"PATH=" + pc.GlobalNpmFolder() + L";" + entry.substr(5)
                                                                : entry);
        }
        options.environment = environment;
        return pc.Run(options, 180000);
    }

    DWORD earlierDaemon = 0;
};

TEST_F(PcAsTheEarlierReleaseLeftIt, EndsWithTheServiceAloneRunningPm2AndNoStartAtLogon)
{
    const ConsoleProcessResult result = pc.RunInstallation();

    ASSERT_TRUE(HasLine(LinesFromStep(result, 3), message::kSuccess)) << Transcript(result);
    EXPECT_EQ(CashierPc::RunValue(), L"");
    EXPECT_EQ(CashierPc::RunValuesResurrectingPm2(), 0);
    EXPECT_EQ(CashierPc::WindowsService().state, static_cast<DWORD>(SERVICE_RUNNING));
    // One daemon, the service's, and its zembrali: no other Node.js process.
    UniqueHandle earlier(OpenProcess(SYNCHRONIZE, FALSE, earlierDaemon));
    EXPECT_TRUE(!earlier.IsValid() || WaitForSingleObject(earlier.Get(), 0) == WAIT_OBJECT_0)
        << "the earlier release's PM2 daemon still runs";
    EXPECT_NE(pc.Pm2DaemonProcessId(), 0u);
    EXPECT_EQ(NodeProcesses(pc), 2);
    const std::vector<Pm2Process> processes = pc.Pm2Processes();
    ASSERT_EQ(processes.size(), 1u);
    EXPECT_EQ(processes[0].name, L"zembrali");
    EXPECT_TRUE(pc.ServiceAnswers());
}

struct ServiceSetUpFailure {
    const char* name;
    void (*arrange)(CashierPc& pc);         // makes one part of the service's set-up fail
    std::string (*failureLine)(const CashierPc& pc);
    bool serviceRunsOn;                     // registered and running, it goes on trying
};

void RefuseTheFoldersRights(CashierPc& pc)
{
    pc.InstallStandInAs(L"planted_program.exe", pc.BinDir() + L"\\icacls.exe");
    pc.LetPlantedProgramsExitWith(5, true);
}
void RefuseTheRegistration(CashierPc& pc)
{
    pc.InstallStandInAs(L"planted_program.exe", pc.BinDir() + L"\\sc.exe");
    pc.LetPlantedProgramsExitWith(5, true);
}
// PM2's package without its program: the service cannot bring PM2 up.
void BreakPm2(CashierPc& pc)
{
    ASSERT_NO_FATAL_FAILURE(pc.InstallPm2());
    ASSERT_TRUE(DeleteFileW((pc.Pm2Folder() + L"\\node_modules\\pm2\\bin\\pm2").c_str()));
}

class AServiceThatCannotBeSetUp : public PcWithNodeAndGit, public ::testing::WithParamInterface<ServiceSetUpFailure> {};

TEST_P(AServiceThatCannotBeSetUp, EndsTheRunBeforeTheServiceFolderChanges)
{
    const std::wstring earlierFile = kServiceFolder + L"\\server.js";
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(earlierFile, "// the installed service\n"));
    const std::vector<std::wstring> folders = CashierPc::FoldersOnDriveC();
    ASSERT_NO_FATAL_FAILURE(GetParam().arrange(pc));

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_TRUE(EndedWithFailure(result, GetParam().failureLine(pc)));
    EXPECT_FALSE(HasLine(LinesFromStep(result, 3), message::kStartFailed)) << Transcript(result);
    EXPECT_EQ(ReadFileBytes(earlierFile), "// the installed service\n");
    EXPECT_EQ(CashierPc::FoldersOnDriveC(), folders);
    EXPECT_FALSE(pc.ServiceAnswers());
    EXPECT_EQ(CashierPc::WindowsService().state == SERVICE_RUNNING, GetParam().serviceRunsOn);
}

INSTANTIATE_TEST_SUITE_P(
    , AServiceThatCannotBeSetUp,
    ::testing::Values(
        ServiceSetUpFailure{"ItsFolderKeepsOtherRights", RefuseTheFoldersRights,
                            [](const CashierPc& pc) { return message::FolderRightsFailed(Utf8(pc.ServiceHome())); },
                            false},
        ServiceSetUpFailure{"ItIsNotRegistered", RefuseTheRegistration,
                            [](const CashierPc&) { return std::string(message::kServiceNotRegistered); }, false},
        ServiceSetUpFailure{"Pm2CannotRunUnderIt", BreakPm2,
                            [](const CashierPc& pc) {
                                return message::ServiceDoesNotStart(Utf8(pc.ServiceHome() + L"\\zembrali-service.log"));
                            },
                            true}),
    CaseName());

}  // namespace
