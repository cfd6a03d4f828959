// Steps 3 to 5 of a run on cashier PCs of the test world, with the real Node.js,
// npm and PM2: the service checkout, its packages and PM2, the start under PM2
// and the Windows service that keeps it running from the start of the PC.

#include "case_name.h"
#include "credential_traces.h"
#include "event_messages.h"
#include "operator_messages.h"
#include "pc_fixtures.h"
#include "pc_processes.h"
#include "service_watch.h"
#include "standin.h"
#include "system_clock.h"
#include "transcript.h"
#include "unique_handle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

const std::wstring kServiceFolder = CashierPc::kServiceFolder;

// The calls that gave folders their rights from the one given on, each as its
// form and its folder.
std::vector<std::wstring> FolderRightsSince(const CashierPc& pc, std::size_t first)
{
    std::vector<std::wstring> rights;
    const std::vector<CashierPc::FolderRightsCall> calls = pc.FolderRightsCalls();
    for (std::size_t index = first; index < calls.size(); ++index) {
        rights.push_back(calls[index].form + L" " + calls[index].folder);
    }
    return rights;
}

// The lines from the first banner of the service steps on.
std::vector<std::string> ServiceStepLines(const ConsoleProcessResult& result) { return LinesFromStep(result, 3); }

// Whether the path is the folder or lies below it, whatever the case.
bool IsOrLiesBelow(const std::wstring& path, const std::wstring& folder)
{
    return standin::EqualsIgnoringCase(path.substr(0, folder.size()), folder) &&
           (path.size() == folder.size() || path[folder.size()] == L'\\');
}

// How long the service may take to bring PM2 and zembrali back, at its start or
// after PM2's daemon ended, on a loaded two-core machine: PM2's start, the
// service's start and its pause before a new start.
const DWORD kServiceBackWithin = 90000;

// Whether the text holds the account, or the token in any of its forms.
bool HoldsTheCredentials(const std::wstring& text)
{
    return text.find(CashierPc::kUser) != std::wstring::npos || !TracesIn(Utf8(text), Utf8(CashierPc::kToken)).empty();
}

// The entries of an environment that carry the credentials or name them: USER,
// TOKEN, and the settings that hand git its authorization.
std::vector<std::wstring> CredentialsIn(const std::vector<std::wstring>& environment)
{
    std::vector<std::wstring> found;
    for (const std::wstring& entry : environment) {
        const std::wstring name = entry.substr(0, entry.find(L'='));
        if (standin::EqualsIgnoringCase(name, L"USER") || standin::EqualsIgnoringCase(name, L"TOKEN") ||
            standin::EqualsIgnoringCase(name.substr(0, 11), L"GIT_CONFIG_") || HoldsTheCredentials(entry)) {
            found.push_back(entry);
        }
    }
    return found;
}

// Where a trace of the secret was seen on a program's command line: by the
// stand-ins (every call they record) and by the harness (the command line of
// every program the run started, as Windows keeps it). One entry per find.
std::vector<std::string> CommandLinesWithTracesOf(const CashierPc& pc, const ConsoleProcessResult& result,
                                                  const std::string& secret)
{
    std::vector<std::string> found;
    for (const TestPc::Call& call : pc.Calls()) {
        for (const std::wstring& argument : call.arguments) {
            if (!TracesIn(Utf8(argument), secret).empty()) {
                found.push_back("a call of the stand-in " + Utf8(call.tool) + ": " + Utf8(argument));
            }
        }
    }
    for (const StartedProgram& program : result.startedPrograms) {
        if (!TracesIn(Utf8(program.commandLine), secret).empty()) {
            found.push_back("process " + std::to_string(program.processId) + ": " + Utf8(program.commandLine));
        }
    }
    return found;
}

// The processes of the PC's Node.js: PM2's daemon and the services it runs.
int NodeProcesses(const CashierPc& pc) { return RunningProcessesOf(pc.NodeFolder() + L"\\node.exe"); }

// A new daemon of PM2 whose zembrali answers: the process id of that daemon, or
// 0 when none came within the time.
DWORD WaitForANewDaemonWithZembrali(const CashierPc& pc, DWORD earlierDaemon, DWORD timeoutMilliseconds)
{
    DWORD daemon = 0;
    WaitUntil(
        [&] {
            daemon = pc.Pm2DaemonProcessId();
            return daemon != 0 && daemon != earlierDaemon && pc.ServiceAnswers();
        },
        timeoutMilliseconds);
    return daemon != earlierDaemon && pc.ServiceAnswers() ? daemon : 0;
}

// The pauses, in seconds, that the service's log gives before each new start
// of PM2.
std::vector<int> PausesInTheServiceLog(const CashierPc& pc)
{
    std::vector<int> pauses;
    const std::string marker = "PM2 berhenti; dijalankan lagi dalam ";
    for (const std::string& line : Lines(ReadFileBytes(pc.ServiceHome() + L"\\zembrali-service.log"))) {
        const std::size_t at = line.find(marker);
        if (at != std::string::npos) {
            pauses.push_back(std::atoi(line.c_str() + at + marker.size()));
        }
    }
    return pauses;
}

// The processor time that the service's program has used so far, as Linux
// counts it for the process that runs it (pc_processes.h).
ULONGLONG ServiceProgramCpuMilliseconds(const CashierPc& pc) { return ProcessorMillisecondsOf(pc.ServiceProgram()); }

// Busy threads beside the test, one per CPU hog, for as long as they live: a
// machine loaded as when other work runs beside the service.
class CpuHogs {
public:
    explicit CpuHogs(int count)
    {
        for (int hog = 0; hog < count; ++hog) {
            threads_.emplace_back(CreateThread(nullptr, 0, Spin, const_cast<LONG*>(&stop_), 0, nullptr));
        }
    }
    ~CpuHogs()
    {
        InterlockedExchange(&stop_, 1);
        for (UniqueHandle& thread : threads_) {
            WaitForSingleObject(thread.Get(), 10000);
        }
    }
    CpuHogs(const CpuHogs&) = delete;
    CpuHogs& operator=(const CpuHogs&) = delete;

private:
    static DWORD WINAPI Spin(void* stop)
    {
        volatile unsigned long long turns = 0;
        while (InterlockedCompareExchange(static_cast<volatile LONG*>(stop), 0, 0) == 0) {
            ++turns;
        }
        return 0;
    }

    volatile LONG stop_ = 0;
    std::vector<UniqueHandle> threads_;
};

// The lines of the service's log from the given line on.
std::vector<std::string> ServiceLogLinesFrom(const CashierPc& pc, std::size_t first)
{
    const std::vector<std::string> lines = pc.ServiceLogLines();
    return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(std::min(first, lines.size())),
                                    lines.end());
}

std::string LinesText(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// The event that the service reports with a line of its log (its ID and its
// text as Event Viewer shows it), or an ID of 0 for a line that has none.
std::pair<DWORD, std::string> EventOfTheServiceLogLine(const std::string& line)
{
    const auto endsWith = [&](const std::string& text) {
        return line.size() >= text.size() + 1 && line.compare(line.size() - text.size() - 1, std::string::npos,
                                                              " " + text) == 0;
    };
    const std::string ended = " PM2 berhenti; dijalankan lagi dalam ";
    const std::string notStarted = " PM2 tidak bisa dijalankan: ";
    const std::string serviceNotStarted = " Service tidak bisa dijalankan: ";
    if (endsWith("PM2 berjalan dengan daftar proses yang tersimpan.")) {
        return {event::kServiceStarted, event::kServiceStartedText};
    }
    if (line.find(ended) != std::string::npos) {
        return {event::kPm2Ended, event::Pm2EndedText(std::atoi(line.c_str() + line.find(ended) + ended.size()))};
    }
    if (endsWith("PM2 berjalan lagi.")) {
        return {event::kPm2RunningAgain, event::kPm2RunningAgainText};
    }
    if (line.find(notStarted) != std::string::npos) {
        return {event::kPm2DidNotStart, line.substr(line.find(notStarted) + 1)};
    }
    if (endsWith("Service berhenti: PM2 dan semua prosesnya dihentikan.")) {
        return {event::kServiceStopped, event::kServiceStoppedText};
    }
    if (line.find(serviceNotStarted) != std::string::npos) {
        return {event::kServiceDidNotStart,
                "Service zembrali tidak bisa dijalankan: " + line.substr(line.find(serviceNotStarted) + serviceNotStarted.size())};
    }
    return {0, {}};
}

WORD EventTypeOf(DWORD eventId)
{
    switch (eventId) {
    case event::kPm2Ended:
        return EVENTLOG_WARNING_TYPE;
    case event::kPm2DidNotStart:
    case event::kServiceDidNotStart:
        return EVENTLOG_ERROR_TYPE;
    default:
        return EVENTLOG_INFORMATION_TYPE;
    }
}

// How long a stop of the service may take while it starts PM2 or waits to
// start it again: no daemon to stop then, only the processes of the start to
// end.
const DWORD kStoppedWithin = 15000;

// "sc stop", as an administrator types it, and how long the service took to
// report itself stopped; ~0 when it did not within the bound.
ULONGLONG StopTheService(const CashierPc& pc)
{
    const ULONGLONG asked = GetTickCount64();
    const ConsoleProcessResult stop = pc.RunSc(L"stop zembrali");
    EXPECT_EQ(stop.exitCode, 0u) << Transcript(stop);
    return CashierPc::WaitForServiceState(SERVICE_STOPPED, kStoppedWithin) ? GetTickCount64() - asked : ~0ull;
}

// The service started again after a test that stopped it, as the PC's later
// tests expect it.
void StartTheServiceAgain(const CashierPc& pc)
{
    const ConsoleProcessResult start = pc.RunSc(L"start zembrali");
    ASSERT_EQ(start.exitCode, 0u) << Transcript(start);
    ASSERT_TRUE(CashierPc::WaitForServiceState(SERVICE_RUNNING, kServiceBackWithin));
    ASSERT_TRUE(pc.ServiceAnswers(kServiceBackWithin));
}

// The programs of the run whose command line holds the text.
std::vector<std::wstring> StartedProgramsWith(const ConsoleProcessResult& result, const std::wstring& text)
{
    std::vector<std::wstring> commandLines;
    for (const StartedProgram& program : result.startedPrograms) {
        if (program.commandLine.find(text) != std::wstring::npos) {
            commandLines.push_back(program.commandLine);
        }
    }
    return commandLines;
}

// Every program the run started, for a failure message.
std::string StartedProgramsText(const ConsoleProcessResult& result)
{
    std::string text = "--- programs the run started ---\n";
    for (const StartedProgram& program : result.startedPrograms) {
        text += std::to_string(program.processId) + ": " +
                (program.readError.empty() ? Utf8(program.commandLine) : "<" + Utf8(program.readError) + ">") + "\n";
    }
    return text;
}

// git's clone as the script runs it: the plain address, and no credential.
const std::wstring kTheClone =
    L"git -c credential.helper= clone https://github.com/kalvenmoor/quorvane.git app-folder-new";

// A first installation on a ready PC, started as a deployment tool starts it
// (standard input from NUL), made once and then looked at from every side.
class PcAfterAFirstInstallation : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pc = new CashierPc(L"PcAfterAFirstInstallation");
        ASSERT_NO_FATAL_FAILURE(pc->InstallPrerequisites());
        eventMark = EventLogMark();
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
    // Where the Event Log stood before the installation.
    static ULONGLONG eventMark;
};

CashierPc* PcAfterAFirstInstallation::pc = nullptr;
ConsoleProcessResult* PcAfterAFirstInstallation::result = nullptr;
ULONGLONG PcAfterAFirstInstallation::eventMark = 0;

TEST_F(PcAfterAFirstInstallation, TheTranscriptShowsEveryServiceStepAndEndsWithTheSuccessLine)
{
    const std::vector<std::string> lines = ServiceStepLines(*result);
    ASSERT_FALSE(lines.empty()) << Transcript(*result);
    EXPECT_EQ(lines.front(), message::kCloneBanner);
    EXPECT_TRUE(HasLine(lines, message::kPackagesBanner)) << Transcript(*result);
    EXPECT_TRUE(HasLine(lines, message::kPm2Checking));
    EXPECT_TRUE(HasLine(lines, message::kPm2Present));
    EXPECT_TRUE(HasLine(lines, message::kStartBanner));
    EXPECT_TRUE(HasLine(lines, message::kServiceRegistered));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], message::kSuccess) << Transcript(*result);
    // PM2's own boot start, which it has not on Windows, is not asked for.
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

TEST_F(PcAfterAFirstInstallation, TheServiceStartsWithThePcAsLocalSystemFromAProgramOutsideEveryProfile)
{
    const CashierPc::ServiceRecord service = CashierPc::WindowsService();
    ASSERT_TRUE(service.registered) << Transcript(*result);
    EXPECT_EQ(service.startType, static_cast<DWORD>(SERVICE_AUTO_START));
    EXPECT_EQ(service.account, L"LocalSystem");
    EXPECT_EQ(service.commandLine, L"\"" + pc->ServiceProgram() + L"\"");
    EXPECT_EQ(ReadFileBytes(pc->ServiceProgram()), ReadFileBytes(BuildPath(L"zembrali-service.exe")));
    EXPECT_FALSE(IsOrLiesBelow(pc->ServiceProgram(), kServiceFolder));
    EXPECT_FALSE(IsOrLiesBelow(pc->ServiceProgram(), pc->UserProfile()));
    EXPECT_TRUE(Contains(Utf8(service.displayName), "Zembrali")) << Utf8(service.displayName);
    EXPECT_TRUE(Contains(Utf8(service.description), "printer struk")) << Utf8(service.description);
    EXPECT_EQ(service.state, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(CashierPc::RunValue(), L"");
    EXPECT_TRUE(HasLine(LinesFromStep(*result, 5), message::kServiceRegistered)) << Transcript(*result);
    // The service manager also starts it again after it stops with an error of
    // its own. Wine's sc lacks the command: only the call can be seen here.
    EXPECT_EQ(StartedProgramsWith(*result, L"failureflag zembrali 1").size(), 1u) << StartedProgramsText(*result);
    // Nobody but the administrators and the service may change what it runs:
    // its own folder, where this installer had put PM2 (its owner and its
    // protected list first, then what it holds), then the new clone's, made by
    // the run and given its owner and protected list while empty.
    const std::wstring home = pc->ServiceHome();
    const std::wstring clone = CashierPc::kNewCloneFolder;
    EXPECT_EQ(FolderRightsSince(*pc, 0),
              (std::vector<std::wstring>{L"folder-owner " + home, L"protected " + home, L"contents-owner " + home,
                                         L"contents-reset " + home, L"folder-owner " + clone,
                                         L"protected " + clone}));
    EXPECT_EQ(CashierPc::RecordedServiceFolder(), home);
}

TEST_F(PcAfterAFirstInstallation, Pm2ItsSavedListItsHomeAndItsDaemonAreTheServicesOutsideEveryProfile)
{
    EXPECT_TRUE(FileExists(pc->Pm2Folder() + L"\\node_modules\\pm2\\package.json"));
    EXPECT_FALSE(DirectoryExists(pc->GlobalNpmFolder() + L"\\node_modules\\pm2"));
    EXPECT_EQ(pc->Pm2SavedNames(), std::vector<std::wstring>{L"zembrali"});
    EXPECT_FALSE(FileExists(kServiceFolder + L"\\tmp_startup.bat"));
    EXPECT_FALSE(DirectoryExists(pc->UsersPm2Home()));
    EXPECT_TRUE(standin::EqualsIgnoringCase(pc->Pm2DaemonCurrentDirectory(), pc->ServiceHome()));
    const std::vector<Pm2Process> processes = pc->Pm2Processes();
    ASSERT_EQ(processes.size(), 1u);
    EXPECT_EQ(processes[0].name, L"zembrali");
    EXPECT_EQ(processes[0].status, L"online");
    EXPECT_TRUE(pc->ServiceAnswers());
}

TEST_F(PcAfterAFirstInstallation, TheCloneHasThePlainAddressAndNoCredentialInItsConfiguration)
{
    const std::vector<TestPc::Call> git = pc->CallsOf(L"git");
    ASSERT_EQ(git.size(), 3u);
    EXPECT_EQ(git[0].arguments, std::vector<std::wstring>{L"--version"});
    EXPECT_EQ(git[1].workingDirectory, L"C:\\");
    EXPECT_EQ(git[1].arguments, (std::vector<std::wstring>{L"-c", L"credential.helper=", L"clone",
                                                           CashierPc::kRepositoryUrl, L"app-folder-new"}));
    // The commit that runs, read once it runs, by the folder's path from C:\,
    // with no setting of the clone's.
    EXPECT_EQ(git[2].workingDirectory, L"C:\\");
    EXPECT_EQ(git[2].arguments, (std::vector<std::wstring>{L"-C", kServiceFolder, L"rev-parse", L"HEAD"}));
    const std::string config = ReadFileBytes(kServiceFolder + L"\\.git\\config");
    EXPECT_TRUE(Contains(config, "\turl = https://github.com/kalvenmoor/quorvane.git\n")) << config;
    EXPECT_FALSE(Contains(config, Utf8(CashierPc::kUser))) << config;
    EXPECT_EQ(TracesIn(config, Utf8(CashierPc::kToken)), std::vector<std::string>{}) << config;
}

// Deployment tools run the installer with the credentials in its environment.
TEST_F(PcAfterAFirstInstallation, NoProgramThatTheRunStartedHadTheTokenOnItsCommandLine)
{
    const std::string token = Utf8(CashierPc::kToken);
    EXPECT_EQ(CommandLinesWithTracesOf(*pc, *result, token), std::vector<std::string>{});
    EXPECT_EQ(CommandLinesWithTracesOf(*pc, *result, Utf8(CashierPc::kUser) + ":" + token), std::vector<std::string>{});
    // Every command line was read, those of the programs that had the
    // credentials at hand among them: the script's cmd, the Node.js that made
    // git's header, and git.
    std::vector<std::wstring> unread;
    for (const StartedProgram& program : result->startedPrograms) {
        if (!program.readError.empty()) {
            unread.push_back(std::to_wstring(program.processId) + L": " + program.readError);
        }
    }
    EXPECT_EQ(unread, std::vector<std::wstring>{}) << StartedProgramsText(*result);
    EXPECT_FALSE(StartedProgramsWith(*result, L"installer_script.bat").empty()) << StartedProgramsText(*result);
    EXPECT_EQ(StartedProgramsWith(*result, L"process.env.TOKEN").size(), 1u) << StartedProgramsText(*result);
    EXPECT_EQ(StartedProgramsWith(*result, kTheClone).size(), 1u) << StartedProgramsText(*result);
}

TEST_F(PcAfterAFirstInstallation, TheTokenIsNowhereOnThePcNorInTheServicesEnvironment)
{
    const std::string token = Utf8(CashierPc::kToken);
    EXPECT_EQ(TracesIn(result->standardOutput + result->standardError, token), std::vector<std::string>{});
    for (const std::wstring& folder : {kServiceFolder, pc->TempDir(), pc->StartDir(), pc->UserProfile(), pc->ServiceHome()}) {
        for (const std::string& trace : TracesOf(token)) {
            const std::vector<std::wstring> holding = FilesContaining(folder, trace);
            EXPECT_TRUE(holding.empty()) << Utf8(holding.empty() ? L"" : holding.front()) << " holds " << trace;
        }
    }
    const std::string saved = pc->Pm2SavedList();
    for (const char* name : {"\"TOKEN\"", "\"USER\"", "\"GIT_CONFIG_COUNT\"", "\"GIT_CONFIG_VALUE_0\""}) {
        EXPECT_FALSE(Contains(saved, name)) << name;
    }
    EXPECT_EQ(TracesIn(saved, token), std::vector<std::string>{});
    const std::string environment = pc->ServiceResponse("/environment");
    ASSERT_TRUE(Contains(environment, "\"PORT\"")) << environment;
    for (const char* name : {"\"TOKEN\"", "\"USER\"", "\"GIT_CONFIG_COUNT\"", "\"GIT_CONFIG_VALUE_0\""}) {
        EXPECT_FALSE(Contains(environment, name)) << environment;
    }
    EXPECT_EQ(TracesIn(environment, token), std::vector<std::string>{}) << environment;
}

TEST_F(PcAfterAFirstInstallation, TheCredentialsReachNoPartOfTheWindowsService)
{
    for (const std::wstring& text : CashierPc::ServiceRegistryTexts()) {
        EXPECT_FALSE(HoldsTheCredentials(text)) << Utf8(text);
    }
    std::vector<std::wstring> hostEnvironment;
    std::wstring error;
    ASSERT_TRUE(ReadEnvironment(CashierPc::WindowsService().processId, hostEnvironment, error)) << Utf8(error);
    ASSERT_FALSE(hostEnvironment.empty());
    EXPECT_EQ(CredentialsIn(hostEnvironment), std::vector<std::wstring>{});
    EXPECT_EQ(CredentialsIn(pc->Pm2DaemonEnvironment()), std::vector<std::wstring>{});
    for (const std::string& credential : {Utf8(CashierPc::kToken), Utf8(CashierPc::kUser)}) {
        const std::vector<std::wstring> holding = FilesContaining(pc->ServiceHome(), credential);
        EXPECT_TRUE(holding.empty()) << Utf8(holding.empty() ? L"" : holding.front());
    }
}

// Apps & features shows the receipt service with its version, and removes it
// with the removal program in the service's folder, which a deployment tool
// runs quietly; the Event Log shows the events of the source with their texts.
TEST_F(PcAfterAFirstInstallation, ItsEntryInAppsAndFeaturesNamesTheServiceItsVersionItsFolderAndItsRemoval)
{
    CashierPc::RegistryValues entry = CashierPc::AppsEntry();
    const std::wstring removal = L"\"" + pc->ServiceHome() + L"\\zembrali-uninstall.exe\"";
    EXPECT_EQ(entry[L"DisplayName"], L"Zembrali - service printer struk");
    EXPECT_EQ(entry[L"DisplayVersion"], L"1.0.0");
    EXPECT_EQ(entry[L"Publisher"], L"Zembrali");
    EXPECT_EQ(entry[L"InstallLocation"], kServiceFolder);
    EXPECT_EQ(entry[L"UninstallString"], removal);
    EXPECT_EQ(entry[L"QuietUninstallString"], removal + L" /quiet");
    EXPECT_EQ(entry[L"NoModify"], L"1");
    EXPECT_EQ(entry[L"NoRepair"], L"1");
    EXPECT_EQ(entry[L"InstallDate"].size(), 8u);
    EXPECT_EQ(entry[L"InstallDate"].find_first_not_of(L"0123456789"), std::wstring::npos);
    // In kilobytes: C:\app-folder with its packages and the service's folder
    // with PM2, some megabytes, as they were at the end of the run.
    const unsigned long size = std::stoul(L"0" + entry[L"EstimatedSize"]);
    EXPECT_GT(size, 5000u);
    EXPECT_LT(size, 100000u);
    EXPECT_EQ(entry.size(), 10u);
    EXPECT_EQ(ReadFileBytes(pc->ServiceHome() + L"\\zembrali-uninstall.exe"),
              ReadFileBytes(BuildPath(L"zembrali-uninstall.exe")));
    for (const auto& [name, value] : entry) {
        EXPECT_FALSE(HoldsTheCredentials(value)) << Utf8(name);
    }
    CashierPc::RegistryValues source = CashierPc::ValuesOfKey(CashierPc::kEventSourceKey);
    EXPECT_EQ(source[L"EventMessageFile"], pc->ServiceProgram());
    EXPECT_EQ(source[L"TypesSupported"], L"7");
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
    const std::vector<std::wstring> folders = CashierPc::FoldersOnDriveC();
    // A clone that an interrupted earlier run left beside the service folder.
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(std::wstring(CashierPc::kNewCloneFolder) + L"\\server.js", "// half a clone\n"));
    const DWORD serviceProcess = CashierPc::WindowsService().processId;
    const std::size_t rightsBefore = pc->FolderRightsCalls().size();

    const ConsoleProcessResult second = pc->RunInstallation();

    EXPECT_TRUE(HasLine(Lines(second.standardOutput), message::kSuccess)) << Transcript(second);
    // The service's folder and the running version's are the installer's own:
    // each keeps its protected list, set again before what it holds is taken
    // over, and is never open to users for a moment (no reset of the folder
    // itself, which would give it the rights of the folder above).
    const std::wstring home = pc->ServiceHome();
    const std::wstring running = kServiceFolder;
    const std::wstring clone = CashierPc::kNewCloneFolder;
    EXPECT_EQ(FolderRightsSince(*pc, rightsBefore),
              (std::vector<std::wstring>{L"folder-owner " + home, L"protected " + home, L"contents-owner " + home,
                                         L"contents-reset " + home, L"folder-owner " + running,
                                         L"protected " + running, L"contents-owner " + running,
                                         L"contents-reset " + running, L"folder-owner " + clone,
                                         L"protected " + clone}))
        << Transcript(second);
    EXPECT_FALSE(FileExists(storedByService));
    EXPECT_FALSE(DirectoryExists(CashierPc::kPreviousVersionFolder));
    EXPECT_EQ(CashierPc::FoldersOnDriveC(), folders);
    const std::vector<Pm2Process> processes = pc->Pm2Processes();
    ASSERT_EQ(processes.size(), 1u);
    EXPECT_EQ(processes[0].name, L"zembrali");
    EXPECT_EQ(processes[0].status, L"online");
    EXPECT_EQ(processes[0].script, kServiceFolder + L"\\server.js");
    EXPECT_TRUE(pc->ServiceAnswers());
    // The service's program is the same: the service ran on through the update.
    EXPECT_EQ(CashierPc::WindowsService().processId, serviceProcess);
    EXPECT_EQ(CashierPc::RunValuesResurrectingPm2(), 0);
}

TEST_F(PcAfterAFirstInstallation, Pm2sDaemonThatEndsComesBackWithOneZembraliThatStaysUp)
{
    const DWORD daemon = pc->Pm2DaemonProcessId();
    ASSERT_NO_FATAL_FAILURE(pc->KillPm2Daemon());

    const DWORD newDaemon = WaitForANewDaemonWithZembrali(*pc, daemon, kServiceBackWithin);

    ASSERT_NE(newDaemon, 0u) << "PM2 did not come back";
    // The services of the ended daemon ended with it: no second zembrali, nor
    // one that PM2 keeps restarting for a port held by the old one.
    Sleep(5000);
    const std::vector<Pm2Process> processes = pc->Pm2Processes();
    ASSERT_EQ(processes.size(), 1u);
    EXPECT_EQ(processes[0].name, L"zembrali");
    EXPECT_EQ(processes[0].status, L"online");
    EXPECT_EQ(processes[0].restarts, 0);
    EXPECT_EQ(NodeProcesses(*pc), 2);
    EXPECT_EQ(pc->Pm2DaemonProcessId(), newDaemon);
}

// PM2's daemon ended three times in a row: each time the service's program
// (the same process throughout) ends what it left and starts PM2 again, after
// a pause that grows, and only waits meanwhile.
void EndPm2sDaemonThreeTimesInARow(const CashierPc& pc)
{
    const std::size_t pausesBefore = PausesInTheServiceLog(pc).size();
    const DWORD host = CashierPc::WindowsService().processId;
    const ULONGLONG cpuBefore = ServiceProgramCpuMilliseconds(pc);
    ASSERT_NE(cpuBefore, ~0ull) << "no process of " << Utf8(pc.ServiceProgram());
    std::vector<ULONGLONG> downtimes;
    for (int time = 0; time < 3; ++time) {
        const DWORD daemon = pc.Pm2DaemonProcessId();
        const ULONGLONG killed = GetTickCount64();
        ASSERT_NO_FATAL_FAILURE(pc.KillPm2Daemon());
        ASSERT_NE(WaitForANewDaemonWithZembrali(pc, daemon, kServiceBackWithin), 0u)
            << "PM2 did not come back\n" << LinesText(pc.ServiceLogLines());
        downtimes.push_back(GetTickCount64() - killed);
        EXPECT_EQ(CashierPc::WindowsService().processId, host) << "the service's program ended, after end " << time;
    }

    std::vector<int> pauses = PausesInTheServiceLog(pc);
    pauses.erase(pauses.begin(), pauses.begin() + static_cast<std::ptrdiff_t>(std::min(pausesBefore, pauses.size())));
    ASSERT_EQ(pauses.size(), 3u) << "one pause before each start, none more\n" << LinesText(pc.ServiceLogLines());
    EXPECT_LT(pauses[0], pauses[1]);
    EXPECT_LT(pauses[1], pauses[2]);
    for (std::size_t index = 0; index < 3; ++index) {
        EXPECT_GE(downtimes[index], static_cast<ULONGLONG>(pauses[index]) * 1000) << "start " << index;
    }
    // The service only waits meanwhile: PM2's starts are Node.js's work.
    EXPECT_EQ(CashierPc::WindowsService().processId, host);
    EXPECT_LT(ServiceProgramCpuMilliseconds(pc) - cpuBefore, 2000u);
}

TEST_F(PcAfterAFirstInstallation, Pm2sDaemonThatKeepsEndingComesBackAfterLongerAndLongerPausesWhileTheServiceSleeps)
{
    EndPm2sDaemonThreeTimesInARow(*pc);
}

// A stop reaches the service at any moment: here while it waits to start PM2
// again after its daemon ended (a pause of half a minute by now).
TEST_F(PcAfterAFirstInstallation, AStopDuringTheRestartPauseEndsTheServiceAtOnce)
{
    const std::size_t pausesBefore = PausesInTheServiceLog(*pc).size();
    ASSERT_NO_FATAL_FAILURE(pc->KillPm2Daemon());
    ASSERT_TRUE(WaitUntil([&] { return PausesInTheServiceLog(*pc).size() > pausesBefore; }, 30000))
        << LinesText(pc->ServiceLogLines());
    const std::size_t linesBefore = pc->ServiceLogLines().size();
    ASSERT_GE(PausesInTheServiceLog(*pc).back(), 4) << LinesText(pc->ServiceLogLines());

    const ULONGLONG stopTook = StopTheService(*pc);

    EXPECT_LE(stopTook, kStoppedWithin) << LinesText(pc->ServiceLogLines());
    EXPECT_EQ(NodeProcesses(*pc), 0);
    EXPECT_FALSE(pc->ServiceAnswers());
    EXPECT_FALSE(CashierPc::Pm2PipeListens());
    // PM2 was not started again before the stop.
    const std::vector<std::string> after = ServiceLogLinesFrom(*pc, linesBefore);
    EXPECT_TRUE(std::none_of(after.begin(), after.end(),
                             [](const std::string& line) { return Contains(line, "PM2 berjalan"); }))
        << LinesText(after);
    ASSERT_NO_FATAL_FAILURE(StartTheServiceAgain(*pc));
}

// A stop reaches the service at any moment: here while PM2 starts (its command
// runs, no daemon listens yet).
TEST_F(PcAfterAFirstInstallation, AStopDuringPm2sStartEndsTheServiceAtOnce)
{
    ASSERT_LE(StopTheService(*pc), kServiceBackWithin);
    const std::size_t linesBefore = pc->ServiceLogLines().size();
    const ConsoleProcessResult start = pc->RunSc(L"start zembrali");
    ASSERT_EQ(start.exitCode, 0u) << Transcript(start);
    ASSERT_TRUE(WaitUntil([&] { return NodeProcesses(*pc) > 0 && !CashierPc::Pm2PipeListens(); }, 30000));

    const ULONGLONG stopTook = StopTheService(*pc);

    EXPECT_LE(stopTook, kStoppedWithin) << LinesText(pc->ServiceLogLines());
    EXPECT_EQ(NodeProcesses(*pc), 0);
    EXPECT_FALSE(pc->ServiceAnswers());
    EXPECT_FALSE(CashierPc::Pm2PipeListens());
    // The stop came while PM2 started, and was heard then: PM2 never ran.
    const std::vector<std::string> after = ServiceLogLinesFrom(*pc, linesBefore);
    ASSERT_FALSE(after.empty());
    EXPECT_TRUE(Contains(after.back(), "Service berhenti")) << LinesText(after);
    EXPECT_TRUE(std::none_of(after.begin(), after.end(),
                             [](const std::string& line) { return Contains(line, "PM2 berjalan"); }))
        << LinesText(after);
    ASSERT_NO_FATAL_FAILURE(StartTheServiceAgain(*pc));
}

TEST_F(PcAfterAFirstInstallation, AStopOfTheServiceEndsPm2AndZembraliAndAStartBringsThemBack)
{
    const ConsoleProcessResult stop = pc->RunSc(L"stop zembrali");
    ASSERT_EQ(stop.exitCode, 0u) << Transcript(stop);
    ASSERT_TRUE(CashierPc::WaitForServiceState(SERVICE_STOPPED, 60000));

    EXPECT_EQ(NodeProcesses(*pc), 0);
    EXPECT_FALSE(pc->ServiceAnswers());
    EXPECT_FALSE(pc->Pm2DaemonRuns());
    const std::wstring moved = kServiceFolder + L"-moved";
    EXPECT_TRUE(MoveFileW(kServiceFolder.c_str(), moved.c_str())) << "the service folder is held: " << GetLastError();
    ASSERT_TRUE(MoveFileW(moved.c_str(), kServiceFolder.c_str()));

    const ConsoleProcessResult start = pc->RunSc(L"start zembrali");
    ASSERT_EQ(start.exitCode, 0u) << Transcript(start);
    EXPECT_TRUE(CashierPc::WaitForServiceState(SERVICE_RUNNING, kServiceBackWithin));
    EXPECT_TRUE(pc->ServiceAnswers(kServiceBackWithin));
    const std::vector<Pm2Process> processes = pc->Pm2Processes();
    ASSERT_EQ(processes.size(), 1u);
    EXPECT_EQ(processes[0].name, L"zembrali");
}

// The same on a loaded machine, with a program of the service that is new
// since the stops above: under load as well, the service's program stays the
// one process that starts PM2 again, with growing pauses.
TEST_F(PcAfterAFirstInstallation, Pm2sDaemonThatKeepsEndingBesideTwoCpuHogsComesBackFromTheSameServiceProgram)
{
    const CpuHogs hogs(2);
    EndPm2sDaemonThreeTimesInARow(*pc);
}

// What the service told the Event Log of the PC's life so far, in order, as
// its own log tells that life: its start with PM2's saved list, each end of
// PM2's daemon with the pause before PM2's next start, PM2 back each time, a
// PM2 that could not start, and its stops and starts.
TEST_F(PcAfterAFirstInstallation, TheServiceToldTheEventLogEachEndOfPm2WithItsPauseAndItsStopAndStartInOrder)
{
    std::vector<std::pair<DWORD, std::string>> expected;
    for (const std::string& line : pc->ServiceLogLines()) {
        const std::pair<DWORD, std::string> told = EventOfTheServiceLogLine(line);
        if (told.first != 0) {
            expected.push_back(told);
        }
    }
    const std::vector<ReportedEvent> events = CashierPc::EventsSince(eventMark);
    std::vector<std::pair<DWORD, std::string>> told;
    for (const ReportedEvent& reported : events) {
        if (reported.EventId() >= event::kFirstOfTheHost && reported.EventId() <= event::kLastOfTheHost) {
            told.emplace_back(reported.EventId(), Utf8(EventText(reported)));
            EXPECT_EQ(reported.type, EventTypeOf(reported.EventId())) << EventsText(events);
        }
    }
    EXPECT_EQ(told, expected) << EventsText(events) << LinesText(pc->ServiceLogLines());
    // The life above holds each of them: its start, PM2's daemon ended (first
    // after a pause of 2 s) and back, and the service stopped and started.
    const auto count = [&](DWORD id) {
        return std::count_if(expected.begin(), expected.end(), [&](const auto& entry) { return entry.first == id; });
    };
    EXPECT_GE(count(event::kPm2Ended), 7);
    EXPECT_GE(count(event::kPm2RunningAgain), 7);
    EXPECT_GE(count(event::kServiceStopped), 3);
    EXPECT_GE(count(event::kServiceStarted), 4);
    const auto firstEnd = std::find_if(expected.begin(), expected.end(),
                                       [](const auto& entry) { return entry.first == event::kPm2Ended; });
    ASSERT_NE(firstEnd, expected.end());
    EXPECT_EQ(firstEnd->second, event::Pm2EndedText(2));
}

// While the service is stopped, any PM2 command starts a daemon of its own,
// outside the service, which then answers on PM2's pipes: the service's start
// ends it and brings PM2 up with a daemon of its own.
TEST_F(PcAfterAFirstInstallation, AStartOfTheServiceEndsADaemonThatAPm2CommandStartedWhileItWasStopped)
{
    ASSERT_EQ(pc->RunSc(L"stop zembrali").exitCode, 0u);
    ASSERT_TRUE(CashierPc::WaitForServiceState(SERVICE_STOPPED, 60000));
    const ConsoleProcessResult ping = pc->RunCommand(L"pm2 ping", L"C:\\");
    ASSERT_EQ(ping.exitCode, 0u) << Transcript(ping);
    const DWORD strayDaemon = pc->Pm2DaemonProcessId();
    ASSERT_NE(strayDaemon, 0u);

    const ConsoleProcessResult start = pc->RunSc(L"start zembrali");

    ASSERT_EQ(start.exitCode, 0u) << Transcript(start);
    ASSERT_TRUE(CashierPc::WaitForServiceState(SERVICE_RUNNING, kServiceBackWithin));
    EXPECT_TRUE(pc->ServiceAnswers(kServiceBackWithin));
    UniqueHandle stray(OpenProcess(SYNCHRONIZE, FALSE, strayDaemon));
    EXPECT_TRUE(!stray.IsValid() || WaitForSingleObject(stray.Get(), 0) == WAIT_OBJECT_0)
        << "the daemon that pm2 ping started still runs";
    EXPECT_NE(pc->Pm2DaemonProcessId(), strayDaemon);
    EXPECT_EQ(NodeProcesses(*pc), 2);
}

// The service's program ends without a stop, as a crash ends it: PM2 and every
// process it runs end with it (they are in its job), so that none is left
// holding the service folder or the port for the next start.
TEST_F(PcAfterAFirstInstallation, AServiceProgramThatEndsTakesPm2AndZembraliWithIt)
{
    ASSERT_TRUE(pc->ServiceAnswers(kServiceBackWithin));
    UniqueHandle host(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, CashierPc::WindowsService().processId));
    ASSERT_TRUE(host.IsValid() && TerminateProcess(host.Get(), 1)) << "error " << GetLastError();
    ASSERT_EQ(WaitForSingleObject(host.Get(), 10000), WAIT_OBJECT_0);

    EXPECT_TRUE(WaitUntil([&] { return NodeProcesses(*pc) == 0; }, 10000)) << NodeProcesses(*pc) << " left";
    EXPECT_FALSE(pc->ServiceAnswers());
    // Windows' service manager starts it again by its failure actions; Wine's
    // keeps none, and starts it when asked.
    const ConsoleProcessResult start = pc->RunSc(L"start zembrali");
    ASSERT_EQ(start.exitCode, 0u) << Transcript(start);
    EXPECT_TRUE(CashierPc::WaitForServiceState(SERVICE_RUNNING, kServiceBackWithin));
    EXPECT_TRUE(pc->ServiceAnswers(kServiceBackWithin));
}

// The service runs a program that differs from the one this installer carries,
// as after an installer of another release: a few bytes more at its end, which
// Windows does not read.
TEST_F(PcAfterAFirstInstallation, AnUpdateReplacesAnotherServiceProgramWhileTheServiceIsStopped)
{
    ASSERT_EQ(pc->RunSc(L"stop zembrali").exitCode, 0u);
    ASSERT_TRUE(CashierPc::WaitForServiceState(SERVICE_STOPPED, 60000));
    const std::string carried = ReadFileBytes(BuildPath(L"zembrali-service.exe"));
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(pc->ServiceProgram(), carried + "another release"));
    ASSERT_EQ(pc->RunSc(L"start zembrali").exitCode, 0u);
    ASSERT_TRUE(CashierPc::WaitForServiceState(SERVICE_RUNNING, kServiceBackWithin));
    ASSERT_TRUE(pc->ServiceAnswers(kServiceBackWithin));
    const DWORD serviceProcess = CashierPc::WindowsService().processId;
    pc->CloseZadig();

    const ConsoleProcessResult update = pc->RunInstallation();

    EXPECT_TRUE(HasLine(Lines(update.standardOutput), message::kSuccess)) << Transcript(update);
    EXPECT_EQ(ReadFileBytes(pc->ServiceProgram()), carried);
    const CashierPc::ServiceRecord service = CashierPc::WindowsService();
    EXPECT_EQ(service.state, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_NE(service.processId, serviceProcess);
    const std::vector<Pm2Process> processes = pc->Pm2Processes();
    ASSERT_EQ(processes.size(), 1u);
    EXPECT_EQ(processes[0].name, L"zembrali");
    EXPECT_TRUE(pc->ServiceAnswers());
}

TEST_F(PcWithNodeAndGit, AMissingPm2IsInstalledFromItsLockfileAndTheRunSucceeds)
{
    const ConsoleProcessResult result = pc.RunInstallation();

    const std::vector<std::string> lines = ServiceStepLines(result);
    EXPECT_TRUE(HasLine(lines, message::kPm2Missing)) << Transcript(result);
    EXPECT_TRUE(FileExists(pc.Pm2Commands() + L"\\pm2.cmd"));
    EXPECT_EQ(ReadFileBytes(pc.Pm2Folder() + L"\\package-lock.json"), ReadFileBytes(SourcePath(L"pm2\\package-lock.json")));
    EXPECT_TRUE(FileExists(pc.Pm2Folder() + L"\\node_modules\\pm2\\package.json"));
    EXPECT_FALSE(FileExists(pc.GlobalNpmFolder() + L"\\pm2.cmd"));
    EXPECT_TRUE(HasLine(lines, message::kSuccess)) << Transcript(result);
    EXPECT_TRUE(pc.ServiceAnswers());
}

// Windows renames or removes no folder that is a running process's current
// directory (nor does Wine, see docs/test-world.md), and PM2's daemon keeps the
// one of the command that started it for as long as it runs. A run that installs
// PM2 leaves its daemon running outside the service folder; the two tests after
// this one show what a daemon inside it would do to the next update and to a
// first installation that does not start.
TEST_F(PcWithNodeAndGit, ThePm2DaemonLeftRunningAfterPm2IsInstalledRunsOutsideTheServiceFolder)
{
    const ConsoleProcessResult result = pc.RunInstallation();

    const std::vector<std::string> lines = ServiceStepLines(result);
    ASSERT_TRUE(HasLine(lines, message::kPm2Missing)) << Transcript(result);
    ASSERT_TRUE(HasLine(lines, message::kSuccess)) << Transcript(result);
    ASSERT_TRUE(pc.Pm2DaemonRuns()) << Transcript(result);
    const std::wstring folder = pc.Pm2DaemonCurrentDirectory();
    ASSERT_TRUE(DirectoryExists(folder)) << "PM2's daemon runs in \"" << Utf8(folder) << "\"\n" << Transcript(result);
    EXPECT_FALSE(IsOrLiesBelow(folder, kServiceFolder))
        << "PM2's daemon runs in " << Utf8(folder) << "\n" << Transcript(result);
}

TEST_F(PcWithNodeAndGit, AnUpdateAfterTheRunThatInstalledPm2PutsTheNewCloneInPlace)
{
    const ConsoleProcessResult first = pc.RunInstallation();
    ASSERT_TRUE(HasLine(ServiceStepLines(first), message::kPm2Missing)) << Transcript(first);
    ASSERT_TRUE(HasLine(ServiceStepLines(first), message::kSuccess)) << Transcript(first);
    const std::wstring storedByService = kServiceFolder + L"\\data\\receipts.db";
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(storedByService, "receipts"));
    // Open, Zadig of the first run would keep zadig.exe from being fetched again.
    pc.CloseZadig();
    const std::vector<std::wstring> folders = CashierPc::FoldersOnDriveC();

    const ConsoleProcessResult update = pc.RunInstallation();

    EXPECT_FALSE(HasLine(ServiceStepLines(update), message::kFolderInUse)) << Transcript(update);
    EXPECT_TRUE(HasLine(ServiceStepLines(update), message::kSuccess)) << Transcript(update);
    EXPECT_FALSE(FileExists(storedByService)) << Transcript(update);
    EXPECT_EQ(CashierPc::FoldersOnDriveC(), folders) << Transcript(update);
    EXPECT_TRUE(pc.ServiceAnswers()) << Transcript(update);
}

TEST_F(PcWithNodeAndGit, AFirstInstallationThatInstallsPm2AndDoesNotStartRemovesTheServiceFolder)
{
    pc.ServeRepository(L"service_repo_failing_start");

    const ConsoleProcessResult result = pc.RunInstallation();

    ASSERT_TRUE(HasLine(ServiceStepLines(result), message::kPm2Missing)) << Transcript(result);
    EXPECT_TRUE(EndedWithFailure(result, message::kStartFailed));
    EXPECT_FALSE(DirectoryExists(kServiceFolder)) << Transcript(result);
}

struct StartFailure {
    const char* name;
    const wchar_t* repository;  // fixture folder that the Git server serves
    const char* errorText;      // what the console shows of the failure
};

class AServiceThatDoesNotStart : public ReadyPc, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(AServiceThatDoesNotStart, EndsTheRunWithItsErrorAndRemovesOnlyZembraliAndTheFolder)
{
    pc.ServeRepository(GetParam().repository);

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_TRUE(Contains(result.standardOutput + result.standardError, GetParam().errorText)) << Transcript(result);
    EXPECT_TRUE(EndedWithFailure(result, message::kStartFailed));
    EXPECT_FALSE(HasLine(Lines(result.standardOutput), message::kSuccess));
    EXPECT_FALSE(DirectoryExists(kServiceFolder));
    // The Windows service stays, with PM2 and nothing in its list, for the next run.
    EXPECT_EQ(CashierPc::WindowsService().state, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_TRUE(pc.Pm2Processes().empty());
    EXPECT_FALSE(pc.ServiceAnswers());
}

INSTANTIATE_TEST_SUITE_P(
    , AServiceThatDoesNotStart,
    ::testing::Values(StartFailure{"ThrowsAtStart", L"service_repo_failing_start",
                                   "Printer USB tidak dapat dibuka: LIBUSB_ERROR_NOT_FOUND"},
                      // Past PM2's min_uptime: online again whenever PM2 is asked, but restarted.
                      StartFailure{"FailsAfterTwoSeconds", L"service_repo_failing_after_start",
                                   "Printer USB terputus: LIBUSB_ERROR_NO_DEVICE"},
                      StartFailure{"HasNoServerJs", L"service_repo_without_server", "Script not found"},
                      // npm installs from the PC's offline cache, which lacks the package.
                      StartFailure{"LacksAPackageThatNpmCouldNotInstall", L"service_repo_missing_dependency",
                                   "Cannot find module 'escpos-usb-printer-driver'"}),
    CaseName());

struct CloneFailure {
    const char* name;
    void (*arrange)(CashierPc& pc);  // makes the clone fail
    const char* gitMessage;
};

// Git's messages for the two ways a clone fails on a shop's connection.
const char kTokenRefused[] = "fatal: could not read Username for 'https://github.com': terminal prompts disabled";
const char kServerUnreachable[] =
    "fatal: unable to access 'https://github.com/kalvenmoor/quorvane.git/': Could not resolve host: github.com";
void RefuseTheToken(CashierPc& pc) { pc.LetGitServerRefuseTheToken(); }
void TakeTheServerDown(CashierPc& pc) { pc.TakeGitServerDown(); }

class ACloneThatFails : public PcWithNodeAndGit, public ::testing::WithParamInterface<CloneFailure> {};

TEST_P(ACloneThatFails, EndsTheRunWithGitsMessageAboveTheCloneLine)
{
    const std::vector<std::wstring> folders = CashierPc::FoldersOnDriveC();
    GetParam().arrange(pc);

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_TRUE(Contains(result.standardError, std::string(GetParam().gitMessage) + "\n")) << Transcript(result);
    EXPECT_TRUE(EndedWithFailure(result, message::kCloneFailed));
    EXPECT_EQ(ServiceStepLines(result).size(), 3u) << Transcript(result);
    EXPECT_FALSE(Contains(result.standardOutput + result.standardError, Utf8(CashierPc::kToken)));
    EXPECT_EQ(CashierPc::FoldersOnDriveC(), folders);
}

INSTANTIATE_TEST_SUITE_P(
    , ACloneThatFails,
    ::testing::Values(
        CloneFailure{"RefusedToken", RefuseTheToken, kTokenRefused},
        CloneFailure{"ServerUnreachable", TakeTheServerDown, kServerUnreachable}),
    CaseName());

class AnUpdateWhoseCloneFails : public PcWithTheServiceInstalled,
                                public ::testing::WithParamInterface<CloneFailure> {};

TEST_P(AnUpdateWhoseCloneFails, LeavesTheRunningServiceAndItsFolderAsTheyWere)
{
    const std::vector<Pm2Process> before = pc.Pm2Processes();
    ASSERT_EQ(before.size(), 1u);
    const std::wstring storedByService = kServiceFolder + L"\\data\\receipts.db";
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(storedByService, "receipts"));
    const std::vector<std::wstring> folders = CashierPc::FoldersOnDriveC();
    GetParam().arrange(pc);

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_TRUE(Contains(result.standardError, GetParam().gitMessage)) << Transcript(result);
    EXPECT_EQ(ServiceStepLines(result),
              (std::vector<std::string>{message::kCloneBanner, message::kCloneFailed,
                                        message::kServiceKeepsRunning, message::kScriptFailed}))
        << Transcript(result);
    EXPECT_EQ(ReadFileBytes(storedByService), "receipts");
    EXPECT_TRUE(FileExists(kServiceFolder + L"\\node_modules\\ms\\package.json"));
    EXPECT_EQ(CashierPc::FoldersOnDriveC(), folders);
    const std::vector<Pm2Process> after = pc.Pm2Processes();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].name, L"zembrali");
    EXPECT_EQ(after[0].status, L"online");
    EXPECT_EQ(after[0].pid, before[0].pid);
    EXPECT_EQ(after[0].script, kServiceFolder + L"\\server.js");
    EXPECT_TRUE(pc.ServiceAnswers());
}

INSTANTIATE_TEST_SUITE_P(
    , AnUpdateWhoseCloneFails,
    ::testing::Values(
        CloneFailure{"RefusedToken", RefuseTheToken, kTokenRefused},
        CloneFailure{"ServerDown", TakeTheServerDown, kServerUnreachable}),
    CaseName());

class AnUpdateThatDoesNotStart : public PcWithTheServiceInstalled,
                                 public ::testing::WithParamInterface<StartFailure> {};

TEST_P(AnUpdateThatDoesNotStart, PutsThePreviousVersionBackAndRunsItAgainAsZembrali)
{
    ASSERT_NO_FATAL_FAILURE(StartOtherService());
    const std::wstring storedByService = kServiceFolder + L"\\data\\receipts.db";
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(storedByService, "receipts"));
    const std::vector<std::wstring> folders = CashierPc::FoldersOnDriveC();
    const std::string savedBefore = pc.Pm2SavedList();
    pc.ServeRepository(GetParam().repository);

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_TRUE(Contains(result.standardOutput + result.standardError, GetParam().errorText)) << Transcript(result);
    EXPECT_TRUE(HasLine(ServiceStepLines(result), message::kStartFailed)) << Transcript(result);
    EXPECT_TRUE(EndedWithFailure(result, message::kPreviousVersionRunsAgain));
    // The previous version's folder as it was: its files, its packages, what it stored.
    EXPECT_EQ(ReadFileBytes(kServiceFolder + L"\\server.js"),
              ReadFileBytes(SourcePath(L"tests\\fixtures\\service_repo\\server.js")));
    EXPECT_TRUE(FileExists(kServiceFolder + L"\\node_modules\\ms\\package.json"));
    EXPECT_EQ(ReadFileBytes(storedByService), "receipts");
    EXPECT_EQ(CashierPc::FoldersOnDriveC(), folders);
    // PM2's other service runs on; zembrali is the previous version.
    const std::vector<Pm2Process> processes = pc.Pm2Processes();
    ASSERT_EQ(processes.size(), 2u);
    const auto zembrali = std::find_if(processes.begin(), processes.end(),
                                       [](const Pm2Process& process) { return process.name == L"zembrali"; });
    ASSERT_NE(zembrali, processes.end());
    EXPECT_EQ(zembrali->status, L"online");
    EXPECT_EQ(zembrali->script, kServiceFolder + L"\\server.js");
    const auto other = std::find_if(processes.begin(), processes.end(),
                                    [](const Pm2Process& process) { return process.name == L"printer-bridge"; });
    ASSERT_NE(other, processes.end());
    EXPECT_EQ(other->status, L"online");
    EXPECT_TRUE(pc.ServiceAnswers());
    EXPECT_FALSE(pc.Pm2SavedList() == savedBefore) << "PM2's list was not saved again\n" << Transcript(result);
    std::vector<std::wstring> saved = pc.Pm2SavedNames();
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved, (std::vector<std::wstring>{L"printer-bridge", L"zembrali"}));
    EXPECT_EQ(CashierPc::WindowsService().state, static_cast<DWORD>(SERVICE_RUNNING));
}

INSTANTIATE_TEST_SUITE_P(
    , AnUpdateThatDoesNotStart,
    ::testing::Values(StartFailure{"ThrowsAtStart", L"service_repo_failing_start",
                                   "Printer USB tidak dapat dibuka: LIBUSB_ERROR_NOT_FOUND"},
                      StartFailure{"FailsAfterTwoSeconds", L"service_repo_failing_after_start",
                                   "Printer USB terputus: LIBUSB_ERROR_NO_DEVICE"},
                      // PM2's start itself fails.
                      StartFailure{"HasNoServerJs", L"service_repo_without_server", "Script not found"},
                      StartFailure{"LacksAPackageThatNpmCouldNotInstall", L"service_repo_missing_dependency",
                                   "Cannot find module 'escpos-usb-printer-driver'"}),
    CaseName());

TEST_F(PcWithTheServiceInstalled, AnUpdateThatDoesNotStartWhosePreviousVersionFailsTooLeavesThatVersionsFolder)
{
    // The previous version is damaged: its package is gone.
    ASSERT_TRUE(RemoveTree(kServiceFolder + L"\\node_modules\\ms"));
    const std::wstring storedByService = kServiceFolder + L"\\data\\receipts.db";
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(storedByService, "receipts"));
    const std::vector<std::wstring> folders = CashierPc::FoldersOnDriveC();
    pc.ServeRepository(L"service_repo_failing_start");

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_TRUE(HasLine(ServiceStepLines(result), message::kStartFailed)) << Transcript(result);
    EXPECT_TRUE(EndedWithFailure(result, message::kPreviousVersionDoesNotStartEither));
    EXPECT_TRUE(pc.Pm2Processes().empty()) << Transcript(result);
    EXPECT_FALSE(pc.ServiceAnswers());
    EXPECT_EQ(ReadFileBytes(kServiceFolder + L"\\server.js"),
              ReadFileBytes(SourcePath(L"tests\\fixtures\\service_repo\\server.js")));
    EXPECT_EQ(ReadFileBytes(storedByService), "receipts");
    EXPECT_EQ(CashierPc::FoldersOnDriveC(), folders);
}

// A program holds a folder open without delete sharing, as Windows holds the
// folder of a running process (and Wine then renames and removes it no more
// than Windows does): from the moment the folder is there until Release().
class AFolderHeldOpen {
public:
    explicit AFolderHeldOpen(std::wstring folder)
        : folder_(std::move(folder)), stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          thread_(CreateThread(nullptr, 0, Hold, this, 0, nullptr))
    {
    }
    ~AFolderHeldOpen() { Release(); }
    AFolderHeldOpen(const AFolderHeldOpen&) = delete;
    AFolderHeldOpen& operator=(const AFolderHeldOpen&) = delete;

    bool WasHeld() const { return InterlockedCompareExchange(const_cast<volatile LONG*>(&held_), 0, 0) != 0; }
    void Release()
    {
        SetEvent(stop_.Get());
        WaitForSingleObject(thread_.Get(), 10000);
    }

private:
    static DWORD WINAPI Hold(void* context)
    {
        auto* self = static_cast<AFolderHeldOpen*>(context);
        UniqueHandle folder;
        while (WaitForSingleObject(self->stop_.Get(), folder.IsValid() ? INFINITE : 20) == WAIT_TIMEOUT) {
            folder.Reset(CreateFileW(self->folder_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
            if (folder.IsValid()) {
                InterlockedExchange(&self->held_, 1);
            }
        }
        return 0;
    }

    std::wstring folder_;
    UniqueHandle stop_;
    volatile LONG held_ = 0;
    UniqueHandle thread_;
};

// The previous version, zembrali of service_repo, runs as it did before the
// update, from the folder given, with what it stored.
void ExpectThePreviousVersionRunningFrom(const CashierPc& pc, const std::wstring& folder,
                                         const ConsoleProcessResult& result)
{
    EXPECT_EQ(ReadFileBytes(folder + L"\\server.js"), ReadFileBytes(SourcePath(L"tests\\fixtures\\service_repo\\server.js")))
        << Transcript(result);
    EXPECT_TRUE(FileExists(folder + L"\\node_modules\\ms\\package.json"));
    EXPECT_EQ(ReadFileBytes(folder + L"\\data\\receipts.db"), "receipts");
    const std::vector<Pm2Process> processes = pc.Pm2Processes();
    ASSERT_EQ(processes.size(), 1u) << Transcript(result);
    EXPECT_EQ(processes[0].name, L"zembrali");
    EXPECT_EQ(processes[0].status, L"online");
    EXPECT_EQ(processes[0].script, folder + L"\\server.js");
    EXPECT_EQ(pc.ServiceResponse("/version"), "1.0.0\n");
    // The service brings it back from there at the next start of the PC.
    EXPECT_EQ(pc.Pm2SavedNames(), std::vector<std::wstring>{L"zembrali"});
    std::string savedPath;
    for (const char character : Utf8(folder + L"\\server.js")) {
        savedPath += character == '\\' ? std::string("\\\\") : std::string(1, character);
    }
    EXPECT_TRUE(Contains(pc.Pm2SavedList(), "\"" + savedPath + "\"")) << pc.Pm2SavedList();
}

struct RefusedRename {
    const char* name;
    const wchar_t* heldFolder;  // held open once it exists: the service folder, or the new clone
    const char* failureLine;
};

// The swap's rename is refused: the previous version starts again from its
// place before the run ends.
class ASwapWhoseRenameIsRefused : public PcWithTheServiceInstalled,
                                  public ::testing::WithParamInterface<RefusedRename> {};

TEST_P(ASwapWhoseRenameIsRefused, StartsThePreviousVersionAgainBeforeTheRunEnds)
{
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(kServiceFolder + L"\\data\\receipts.db", "receipts"));
    pc.ServeRepository(L"service_repo_updated");
    AFolderHeldOpen holder(GetParam().heldFolder);

    const ConsoleProcessResult result = pc.RunInstallation();
    holder.Release();

    ASSERT_TRUE(holder.WasHeld()) << Transcript(result);
    EXPECT_TRUE(EndedWithFailure(result, GetParam().failureLine));
    EXPECT_TRUE(HasLine(ServiceStepLines(result), message::kPreviousVersionRunsAgain)) << Transcript(result);
    ExpectThePreviousVersionRunningFrom(pc, kServiceFolder, result);
    EXPECT_FALSE(DirectoryExists(CashierPc::kPreviousVersionFolder));
}

INSTANTIATE_TEST_SUITE_P(, ASwapWhoseRenameIsRefused,
                         ::testing::Values(RefusedRename{"ForTheServiceFolder", CashierPc::kServiceFolder,
                                                         message::kFolderInUse},
                                           RefusedRename{"ForTheNewClone", CashierPc::kNewCloneFolder,
                                                         message::kNewCloneNotPlaced}),
                         CaseName());

struct StubbornFailedVersion {
    const char* name;
    const wchar_t* repository;           // the new version that does not start
    const wchar_t* previousVersionFolder;  // where the previous version runs afterwards
    const char* leftOver;                 // the failed version's folder that a warning names, or nullptr
    bool nextRunUpdates;                  // the next run: an update that stays up, or a clone that fails
};

// An update that does not start and whose folder the rollback cannot put aside
// or remove whole, or not with cmd's rmdir: the previous version stays, runs,
// and is kept by the next run.
class AnUpdateThatDoesNotStartAndDoesNotGoWhole : public PcWithTheServiceInstalled,
                                                  public ::testing::WithParamInterface<StubbornFailedVersion> {};

TEST_P(AnUpdateThatDoesNotStartAndDoesNotGoWhole, LeavesThePreviousVersionRunningWhereItIsAndTheNextRunKeepsIt)
{
    const StubbornFailedVersion& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(kServiceFolder + L"\\data\\receipts.db", "receipts"));
    pc.ServeRepository(c.repository);

    const ConsoleProcessResult result = pc.RunInstallation();

    const std::string previousFolder = Utf8(c.previousVersionFolder);
    EXPECT_TRUE(HasLine(ServiceStepLines(result), message::kStartFailed)) << Transcript(result);
    EXPECT_TRUE(EndedWithFailure(result, message::PreviousVersionRunsAgainFrom(previousFolder)));
    if (c.leftOver != nullptr) {
        EXPECT_TRUE(HasLine(ServiceStepLines(result), message::FolderNotRemovedWhole(c.leftOver)))
            << Transcript(result);
    }
    EXPECT_EQ(DirectoryExists(CashierPc::kFailedVersionFolder), c.leftOver != nullptr) << Transcript(result);
    ExpectThePreviousVersionRunningFrom(pc, c.previousVersionFolder, result);

    pc.CloseZadig();
    if (c.nextRunUpdates) {
        pc.ServeRepository(L"service_repo_updated");
    } else {
        pc.TakeGitServerDown();
    }
    const ConsoleProcessResult next = pc.RunInstallation();

    if (c.nextRunUpdates) {
        EXPECT_TRUE(HasLine(ServiceStepLines(next), message::kSuccess)) << Transcript(next);
        EXPECT_EQ(pc.ServiceResponse("/version"), "1.1.0\n");
    } else {
        EXPECT_EQ(ServiceStepLines(next),
                  (std::vector<std::string>{message::kCloneBanner, message::kCloneFailed,
                                            message::ServiceKeepsRunningFrom(previousFolder), message::kScriptFailed}))
            << Transcript(next);
        ExpectThePreviousVersionRunningFrom(pc, c.previousVersionFolder, next);
    }
}

INSTANTIATE_TEST_SUITE_P(
    , AnUpdateThatDoesNotStartAndDoesNotGoWhole,
    ::testing::Values(
        // A helper of the failed version keeps its folder: it can neither be put
        // aside nor removed, and the previous version runs from its place aside.
        StubbornFailedVersion{"ItsHelperKeepsItsFolder", L"service_repo_failing_holding_its_folder",
                              CashierPc::kPreviousVersionFolder, nullptr, false},
        // It goes aside, but a helper of it keeps a folder of it, which its
        // removal leaves; the previous version is back in place.
        StubbornFailedVersion{"ItsRemovalLeavesFiles", L"service_repo_failing_holding_a_subfolder",
                              CashierPc::kServiceFolder, "C:\\app-folder-failed", true},
        // It wrote a path past 260 characters, which cmd's rmdir leaves (and
        // Wine's takes C:\app-folder beside it): it goes whole all the same.
        StubbornFailedVersion{"ItWroteAPathPast260Characters", L"service_repo_failing_with_a_long_path",
                              CashierPc::kServiceFolder, nullptr, true}),
    CaseName());

// Another program has PM2's command pipe while the service's daemon is down
// (here: the service stopped, the program, then the service started): the
// service talks to no such program and says so in its log; the run takes no
// answer of PM2 and ends before the running version is touched. Once the pipe
// is free, the service's daemon comes back, in the same service.
TEST_F(PcWithTheServiceInstalled, APm2PipeThatAnotherProgramHoldsIsNeverTakenForTheServicesDaemon)
{
    const std::string earlierServer = ReadFileBytes(kServiceFolder + L"\\server.js");
    const std::vector<std::wstring> folders = CashierPc::FoldersOnDriveC();
    ASSERT_EQ(pc.RunSc(L"stop zembrali").exitCode, 0u);
    ASSERT_TRUE(CashierPc::WaitForServiceState(SERVICE_STOPPED, 60000));
    ConsoleProcess holder(pc.ProgramOptions(BuildPath(L"tests\\pipe_holder.exe"), L"\\\\.\\pipe\\rpc.sock"));
    ASSERT_TRUE(holder.WaitForOutputText("holding", 30000)) << Utf8(holder.StartError());
    const std::string holderLine = "pipa PM2 \\\\.\\pipe\\rpc.sock dipakai program lain, proses " +
                                   std::to_string(holder.ProcessId());
    const std::size_t logBefore = pc.ServiceLogLines().size();
    ASSERT_EQ(pc.RunSc(L"start zembrali").exitCode, 0u);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<std::string> lines = ServiceLogLinesFrom(pc, logBefore);
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return Contains(line, holderLine); });
        },
        60000))
        << LinesText(pc.ServiceLogLines());
    const DWORD host = CashierPc::WindowsService().processId;
    pc.ServeRepository(L"service_repo_updated");

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_TRUE(EndedWithFailure(result, message::Pm2PipeHeld(Utf8(pc.ServiceHome() + L"\\zembrali-service.log"))));
    EXPECT_TRUE(Contains(result.standardOutput, "pipe_holder.exe), bukan PM2 service zembrali.")) << Transcript(result);
    // No PM2 command ran: none would have talked to the service's PM2.
    EXPECT_EQ(StartedProgramsWith(result, L"\\pm2\\bin\\pm2"), std::vector<std::wstring>{}) << StartedProgramsText(result);
    EXPECT_EQ(ReadFileBytes(kServiceFolder + L"\\server.js"), earlierServer);
    EXPECT_EQ(CashierPc::FoldersOnDriveC(), folders);
    EXPECT_FALSE(pc.ServiceAnswers());

    UniqueHandle holding(OpenProcess(PROCESS_TERMINATE, FALSE, holder.ProcessId()));
    ASSERT_TRUE(holding.IsValid() && TerminateProcess(holding.Get(), 1));
    holder.Finish(10000);
    EXPECT_TRUE(pc.ServiceAnswers(kServiceBackWithin)) << LinesText(pc.ServiceLogLines());
    EXPECT_EQ(CashierPc::WindowsService().processId, host);
    EXPECT_EQ(pc.ServicesPm2Check(), 0u);
    EXPECT_EQ(pc.ServiceResponse("/version"), "1.0.0\n");
}

// The size of every file under the service's folder but its program and PM2's
// packages: PM2's home with its logs, and the service's own log.
ULONGLONG SizeOfTheServicesLogs(const CashierPc& pc)
{
    ULONGLONG total = 0;
    const std::function<void(const std::wstring&)> add = [&](const std::wstring& folder) {
        for (const standin::DirectoryEntry& entry : standin::DirectoryEntries(folder)) {
            const std::wstring path = folder + L"\\" + entry.name;
            if (entry.isDirectory) {
                if (!standin::EqualsIgnoringCase(path, pc.Pm2Folder())) {
                    add(path);
                }
                continue;
            }
            WIN32_FILE_ATTRIBUTE_DATA attributes{};
            if (!standin::EqualsIgnoringCase(path, pc.ServiceProgram()) &&
                GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes)) {
                total += static_cast<ULONGLONG>(attributes.nFileSizeHigh) << 32 | attributes.nFileSizeLow;
            }
        }
    };
    add(pc.ServiceHome());
    return total;
}

// A file that PM2 is writing, read as it shares it.
std::string ReadFileThatIsWritten(const std::wstring& path)
{
    std::string bytes;
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
    char buffer[65536];
    DWORD read = 0;
    while (file.IsValid() && ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr) && read > 0) {
        bytes.append(buffer, read);
    }
    return bytes;
}

// The number of the last whole line of the service's output that its logs
// hold: the log, or, just after it was turned over, the copy kept of it.
unsigned long long LastLineInTheOutputLogs(const CashierPc& pc)
{
    unsigned long long last = 0;
    for (const wchar_t* log : {L"\\logs\\zembrali-out.log", L"\\logs\\zembrali-out.log.1"}) {
        const std::string text = ReadFileThatIsWritten(pc.Pm2Home() + log);
        const std::size_t end = text.rfind('\n');
        const std::size_t start = end == std::string::npos ? std::string::npos : text.rfind("line ", end);
        if (start != std::string::npos) {
            last = std::max(last, std::stoull(text.substr(start + 5)));
        }
    }
    return last;
}

// What the service's folder may hold in all, its logs kept within it: a
// hundred megabytes (service/pm2_logs.h), on a disk of a hundred and more
// gigabytes.
const ULONGLONG kLogsTotal = 100ull * 1024 * 1024;

// A service that logs a megabyte a second for minutes (each print, a printer
// error over and over): its logs are turned over, the folder stays within its
// total, the newest lines are there, and zembrali runs on, never restarted.
TEST_F(ReadyPc, AServiceThatWritesAMegabyteASecondKeepsItsLogsWithinTheirTotalWithTheNewestLines)
{
    pc.ServeRepository(L"service_repo_writing_a_megabyte_a_second");
    const ConsoleProcessResult first = pc.RunInstallationWithInputFromNul();
    ASSERT_TRUE(HasLine(Lines(first.standardOutput), message::kSuccess)) << Transcript(first);
    const std::vector<Pm2Process> before = pc.Pm2Processes();
    ASSERT_EQ(before.size(), 1u);
    const unsigned long long linesBefore = std::stoull(pc.ServiceResponse("/lines"));

    ULONGLONG largest = 0;
    int unanswered = 0;
    for (const ULONGLONG start = GetTickCount64(); GetTickCount64() - start < 200000;) {
        Sleep(5000);
        largest = std::max(largest, SizeOfTheServicesLogs(pc));
        unanswered += pc.ServiceAnswers() ? 0 : 1;
    }
    const unsigned long long written = std::stoull(pc.ServiceResponse("/lines"));
    const unsigned long long lastLogged = LastLineInTheOutputLogs(pc);

    // Some 200 MB written meanwhile, a kilobyte a line: the logs were turned over.
    EXPECT_GE(written - linesBefore, 150000u);
    EXPECT_LT(largest, kLogsTotal) << largest << " bytes";
    EXPECT_LE(SizeOfTheServicesLogs(pc), kLogsTotal);
    // The newest lines: those of the last ten seconds at most not yet there.
    EXPECT_GE(lastLogged + 10000, written) << "last line in the log " << lastLogged << ", written " << written;
    EXPECT_TRUE(FileExists(pc.Pm2Home() + L"\\logs\\zembrali-out.log.1"));
    EXPECT_EQ(unanswered, 0);
    const std::vector<Pm2Process> after = pc.Pm2Processes();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].pid, before[0].pid);
    EXPECT_EQ(after[0].restarts, 0);
    EXPECT_EQ(after[0].status, L"online");
}

struct SlowUpdate {
    const char* name;
    const wchar_t* repository;  // the new version that the Git server serves
    bool newVersionStaysUp;
};

// PM2's program on the command line of a PM2 command, as the shim among the
// service's PM2 commands (npm\node_modules\.bin) hands it to Node.js.
const std::wstring kPm2CommandProgram = L"\\pm2\\bin\\pm2\" ";

// The service's program asked whether PM2's pipes are its daemon's, as the
// stay-up check of a start asks before it reads PM2's list.
const std::wstring kServicesPm2Check = L"\\zembrali-service.exe\" check-pm2";

// Whether the program is a PM2 command (the pm2.cmd of PM2's folder runs Node.js
// with PM2's own script), or a check of a start: Node.js running a line of the
// script's own (the stay-up check and the wait it begins with), or the service's
// check of PM2's pipes. Each may run in the cmd that cmd starts to read a
// command's output (for /f).
bool IsPm2CommandOrACheckOfAStart(const StartedProgram& program)
{
    std::wstring line = program.commandLine;
    const std::wstring outputReader = L"CMD.EXE /C ";
    if (line.compare(0, outputReader.size(), outputReader) == 0) {
        line.erase(0, outputReader.size());
    }
    return line.find(kPm2CommandProgram) != std::wstring::npos || line.compare(0, 8, L"node -e ") == 0 ||
           line.find(kServicesPm2Check) != std::wstring::npos;
}

// The first program of the run that is PM2's command with these arguments, or
// nothing. (cmd ends the command line that it hands on with the spaces left of
// the redirections it took away.)
const StartedProgram* FirstPm2Command(const ConsoleProcessResult& result, const std::wstring& arguments)
{
    const std::wstring ending = kPm2CommandProgram + arguments;
    for (const StartedProgram& program : result.startedPrograms) {
        const std::wstring line = program.commandLine.substr(0, program.commandLine.find_last_not_of(L' ') + 1);
        if (line.size() >= ending.size() && line.compare(line.size() - ending.size(), ending.size(), ending) == 0) {
            return &program;
        }
    }
    return nullptr;
}

// The programs of the run, each with the moments of its start and end on the
// watch's scale, for a failure message.
std::string StartedProgramsWithTheirTimes(const ConsoleProcessResult& result, const ServiceWatch::Record& record)
{
    std::string text = "--- programs the run started (start and end, seconds since the watch began) ---\n";
    char times[64];
    for (const StartedProgram& program : result.startedPrograms) {
        std::snprintf(times, sizeof times, "%7.1f %7.1f  ", record.SinceTheStart(program.startedAt) / 1000.0,
                      program.endedAt == 0 ? -1.0 : record.SinceTheStart(program.endedAt) / 1000.0);
        text += times + Utf8(program.commandLine.substr(0, 160)) + "\n";
    }
    return text;
}

// npm takes twenty seconds longer than usual, and the service's port is asked
// twice a second through the whole run: it answers every question while npm
// works, and is silent only from the stop of the running version until the new
// version, or the previous one started again, answers. How long that may be is
// what this PC takes for it in the same run, whatever the machine's load: the
// stop, the renames, PM2's starts and their stay-up checks, until the run saves
// PM2's list, with nothing else run meanwhile.
class AnUpdateWhileNpmTakesTwentySecondsLonger : public PcWithTheServiceInstalled,
                                                 public ::testing::WithParamInterface<SlowUpdate> {};

TEST_P(AnUpdateWhileNpmTakesTwentySecondsLonger, LeavesTheServiceSilentOnlyFromItsStopToTheNextStart)
{
    const std::vector<Pm2Process> before = pc.Pm2Processes();
    ASSERT_EQ(before.size(), 1u);
    // The running version, held so that the moment it ends shows after the run.
    UniqueHandle runningVersion(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, before[0].pid));
    ASSERT_TRUE(runningVersion.IsValid()) << "error " << GetLastError();
    ASSERT_NO_FATAL_FAILURE(pc.LetNpmTakeTwentySecondsLonger());
    pc.ServeRepository(GetParam().repository);
    ServiceWatch watch([this] { return pc.ServiceAnswers(); }, [this] { return pc.SlowNpmIsWorking(); });
    ASSERT_TRUE(watch.Started());

    const ConsoleProcessResult result = pc.RunInstallation();
    const ServiceWatch::Record record = watch.Stop();

    if (GetParam().newVersionStaysUp) {
        EXPECT_TRUE(HasLine(ServiceStepLines(result), message::kSuccess)) << Transcript(result);
    } else {
        EXPECT_TRUE(EndedWithFailure(result, message::kPreviousVersionRunsAgain));
        EXPECT_EQ(ReadFileBytes(kServiceFolder + L"\\server.js"),
                  ReadFileBytes(SourcePath(L"tests\\fixtures\\service_repo\\server.js")));
    }
    // The slow npm installed the new version's packages in the new clone, and
    // looked at PM2's tree from C:\ (npm ls), and the service answered all
    // along: over forty seconds, asked twice a second.
    std::vector<std::wstring> npmFolders;
    for (const TestPc::Call& call : pc.CallsOf(L"npm")) {
        npmFolders.push_back(call.workingDirectory);
    }
    EXPECT_EQ(npmFolders, (std::vector<std::wstring>{CashierPc::kNewCloneFolder, L"C:\\"})) << Transcript(result);
    const std::vector<ServiceWatch::Probe> duringNpm = record.ProbesDuringTheWork();
    ASSERT_GE(duringNpm.size(), 30u) << record.Summary() << Transcript(result);
    EXPECT_EQ(std::count_if(duringNpm.begin(), duringNpm.end(),
                            [](const ServiceWatch::Probe& probe) { return !probe.answered; }),
              0)
        << "questions without an answer while npm worked\n" << record.Summary() << Transcript(result);

    // The one silence begins after npm has ended, and ends with an answer.
    const ServiceWatch::Stretch longest = record.LongestStretchWithoutAnAnswer();
    const std::string seen = record.Summary() + StartedProgramsWithTheirTimes(result, record) + Transcript(result);
    EXPECT_GE(longest.fromMilliseconds, duringNpm.back().atMilliseconds) << seen;
    EXPECT_TRUE(longest.endedWithAnAnswer) << seen;
    // It lies within the steps as this PC took them: from the end of the running
    // version to the start of "pm2 save", which follows the last start and its
    // check. A question may wait for the one before and take as long itself:
    // the watch's beat and twice the longest question are its resolution.
    ULONGLONG runningVersionStarted = 0, runningVersionEnded = 0;
    ASSERT_TRUE(ReadProcessLifetime(runningVersion.Get(), runningVersionStarted, runningVersionEnded));
    ASSERT_NE(runningVersionEnded, 0u) << "the running version still runs\n" << seen;
    const StartedProgram* save = FirstPm2Command(result, L"save");
    ASSERT_NE(save, nullptr) << seen;
    const ULONGLONG stopped = record.SinceTheStart(runningVersionEnded);
    const ULONGLONG saved = record.SinceTheStart(save->startedAt);
    const ULONGLONG resolution = ServiceWatch::kIntervalMilliseconds + 2 * record.LongestQuestionMilliseconds();
    EXPECT_GE(longest.fromMilliseconds + resolution, stopped)
        << "the running version ended at " << stopped / 1000.0 << " s\n" << seen;
    EXPECT_LE(longest.toMilliseconds, saved + resolution)
        << "\"pm2 save\" started at " << saved / 1000.0 << " s\n" << seen;
    // Meanwhile the run ran PM2's commands and the checks of its starts, and no
    // other program: no npm, no wait of its own.
    std::string others;
    for (const StartedProgram& program : result.startedPrograms) {
        const ULONGLONG started = record.SinceTheStart(program.startedAt);
        if (started > longest.fromMilliseconds && started < longest.toMilliseconds &&
            !IsPm2CommandOrACheckOfAStart(program)) {
            others += "  " + Utf8(program.commandLine) + "\n";
        }
    }
    EXPECT_EQ(others, "") << "other programs started while the service was silent\n" << seen;

    const std::vector<Pm2Process> after = pc.Pm2Processes();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].name, L"zembrali");
    EXPECT_EQ(after[0].status, L"online");
    EXPECT_NE(after[0].pid, before[0].pid);
    EXPECT_TRUE(pc.ServiceAnswers());
}

// With npm's time inside, an update was without an answer for 29 s, one that
// went back to the previous version for 40.5 s. Without it, the update: 2.5 to
// 8 s, going back 13 to 37 s, and once 64 s on a machine that ran two whole
// suites side by side: no fixed number bounds it on a loaded machine.
INSTANTIATE_TEST_SUITE_P(
    , AnUpdateWhileNpmTakesTwentySecondsLonger,
    ::testing::Values(SlowUpdate{"ThatStaysUp", L"service_repo", true},
                      SlowUpdate{"ThatDoesNotStart", L"service_repo_failing_start", false}),
    CaseName());

struct InterruptedUpdate {
    const char* name;
    const wchar_t* previousVersion;  // where the update cut off left the version that ran before it
    const wchar_t* newClone;         // and its new clone, with the packages npm installed
    // Where the run had put the mark of the last version that ran, in the order
    // given; none for a run of an earlier release, which set no mark.
    std::vector<const wchar_t*> marked;
    // Whether a run of this installer had run a version there: its record holds
    // the commit that runs. Until then no mark beside C:\app-folder is anyone's
    // word, as every user may make a folder there.
    bool recorded;
    const char* serverJsAfterwards;  // C:\app-folder\server.js after the next run
};

const char kPreviousVersion[] = "// the previous version\n";
const char kNewVersion[] = "// the new version\n";

// An update cut off (a power cut): the next run finds what it left, then its
// clone fails. It removes only what is provably not the last version that ran.
// The new clone's packages are a real npm tree, PM2's with its dependencies
// (3,000 files, the longest path some 140 characters there).
class ARunAfterAnUpdateCutOff : public ReadyPc, public ::testing::WithParamInterface<InterruptedUpdate> {};

TEST_P(ARunAfterAnUpdateCutOff, LeavesOnlyTheServiceFolderWithTheVersionThatRanLast)
{
    std::vector<std::wstring> folders = CashierPc::FoldersOnDriveC();
    folders.push_back(L"app-folder");
    std::sort(folders.begin(), folders.end());
    const std::wstring previousVersion = GetParam().previousVersion;
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(previousVersion + L"\\server.js", kPreviousVersion));
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(previousVersion + L"\\data\\receipts.db", "receipts"));
    const std::wstring newClone = GetParam().newClone;
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(newClone + L"\\server.js", kNewVersion));
    ASSERT_TRUE(standin::LinkTree(BuildPath(L"pm2-template\\node_modules"), newClone + L"\\node_modules"));
    for (const wchar_t* folder : GetParam().marked) {
        ASSERT_NO_FATAL_FAILURE(WriteFileBytes(std::wstring(folder) + L"\\" + CashierPc::kLastRunMark, "mark\n"));
    }
    if (GetParam().recorded) {
        ASSERT_NO_FATAL_FAILURE(
            CashierPc::RecordTheCommitThatRuns(L"0123456789abcdef0123456789abcdef01234567", L"1.0.0"));
    }
    pc.TakeGitServerDown();

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_TRUE(EndedWithFailure(result, message::kCloneFailed));
    EXPECT_EQ(CashierPc::FoldersOnDriveC(), folders) << Transcript(result);
    EXPECT_EQ(ReadFileBytes(kServiceFolder + L"\\server.js"), GetParam().serverJsAfterwards);
    EXPECT_TRUE(FileExists(kServiceFolder + L"\\" + CashierPc::kLastRunMark));
    if (GetParam().serverJsAfterwards == kPreviousVersion) {
        EXPECT_EQ(ReadFileBytes(kServiceFolder + L"\\data\\receipts.db"), "receipts");
    }
}

INSTANTIATE_TEST_SUITE_P(
    , ARunAfterAnUpdateCutOff,
    ::testing::Values(
        // The running version is still in place: the new clone is left over.
        InterruptedUpdate{"WhileItInstalledThePackages", CashierPc::kServiceFolder, CashierPc::kNewCloneFolder,
                          {CashierPc::kServiceFolder}, true, kPreviousVersion},
        // The previous version goes back in place. (An update that did not start
        // leaves the same when cut off while it puts the previous version back.)
        InterruptedUpdate{"BetweenItsTwoRenames", CashierPc::kPreviousVersionFolder, CashierPc::kNewCloneFolder,
                          {CashierPc::kPreviousVersionFolder}, true, kPreviousVersion},
        // The new version is in place but never stayed up: it goes, and the
        // previous version, the last one that ran, goes back in place.
        InterruptedUpdate{"AfterItsSecondRename", CashierPc::kPreviousVersionFolder, CashierPc::kServiceFolder,
                          {CashierPc::kPreviousVersionFolder}, true, kPreviousVersion},
        // The new version stayed up and has the mark: the previous one is left over...
        InterruptedUpdate{"AfterItsNewVersionStayedUp", CashierPc::kPreviousVersionFolder, CashierPc::kServiceFolder,
                          {CashierPc::kServiceFolder}, true, kNewVersion},
        // ...also where the mark was given to it and not yet taken from the previous one.
        InterruptedUpdate{"AsItMovedTheMark", CashierPc::kPreviousVersionFolder, CashierPc::kServiceFolder,
                          {CashierPc::kPreviousVersionFolder, CashierPc::kServiceFolder}, true, kNewVersion},
        // An earlier release set no mark: its service folder is the version that ran.
        InterruptedUpdate{"AfterTheSecondRenameOfAnEarlierRelease", CashierPc::kPreviousVersionFolder,
                          CashierPc::kServiceFolder, {}, false, kNewVersion},
        // Beside it a folder with a mark that a user made: no version of this
        // installer ever ran, so it goes, and is never started.
        InterruptedUpdate{"BesideAFolderWithAMarkThatAUserMade", CashierPc::kPreviousVersionFolder,
                          CashierPc::kServiceFolder, {CashierPc::kPreviousVersionFolder}, false, kNewVersion}),
    CaseName());

// An update whose clone fails, on a PC where PM2's daemon ended once since the
// first installation and the service started it again: the daemon that runs
// after the run is the service's, with the service's environment.
TEST_F(PcWithTheServiceInstalled, AfterAnUpdateWhoseCloneFailsPm2sDaemonHasNeitherTheAccountNorTheToken)
{
    const DWORD earlierDaemon = pc.Pm2DaemonProcessId();
    ASSERT_NO_FATAL_FAILURE(pc.KillPm2Daemon());
    ASSERT_TRUE(WaitUntil([&] { const DWORD daemon = pc.Pm2DaemonProcessId();
                                return daemon != 0 && daemon != earlierDaemon && pc.ServiceAnswers(); },
                          kServiceBackWithin));
    pc.TakeGitServerDown();

    const ConsoleProcessResult result = pc.RunInstallation();

    ASSERT_TRUE(HasLine(ServiceStepLines(result), message::kCloneFailed)) << Transcript(result);
    const std::vector<std::wstring> environment = pc.Pm2DaemonEnvironment();
    // The daemon's own environment: the home that the service gives PM2, and
    // nothing of the PC user's environment (TESTPC_WORLD is in every program that
    // a user of the test PC starts).
    ASSERT_TRUE(std::find(environment.begin(), environment.end(), L"PM2_HOME=" + pc.Pm2Home()) != environment.end())
        << Transcript(result);
    EXPECT_TRUE(std::none_of(environment.begin(), environment.end(),
                             [](const std::wstring& entry) { return entry.rfind(L"TESTPC_WORLD=", 0) == 0; }));
    EXPECT_EQ(CredentialsIn(environment), std::vector<std::wstring>{}) << Transcript(result);
}

// Windows refuses to rename a folder while another program holds a file in it,
// and the run then ends with kFolderInUse; Wine renames it all the same (see
// docs/test-world.md). What the test world shows is the update going ahead and
// the held file keeping the previous version's folder, with a warning.
TEST_F(PcWithNodeAndGit, AFileOfThePreviousVersionHeldOpenLeavesItsFolderBehindWithAWarningAfterTheUpdate)
{
    // Another program holds a file of the old folder without delete sharing.
    const std::wstring lock = kServiceFolder + L"\\printer.lock";
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(lock, "locked"));
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(kServiceFolder + L"\\server.js", "// the installed service\n"));
    UniqueHandle heldOpen(CreateFileW(lock.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(heldOpen.IsValid());
    const std::wstring previousVersion = CashierPc::kPreviousVersionFolder;

    const ConsoleProcessResult result = pc.RunInstallation();
    heldOpen.Reset();

    const std::vector<std::string> lines = ServiceStepLines(result);
    EXPECT_TRUE(HasLine(lines, message::kPreviousVersionFolderLeft)) << Transcript(result);
    ASSERT_GE(lines.size(), 2u) << Transcript(result);
    EXPECT_EQ(lines[lines.size() - 2], message::kSuccess) << Transcript(result);
    EXPECT_EQ(ReadFileBytes(previousVersion + L"\\printer.lock"), "locked");
    EXPECT_TRUE(pc.ServiceAnswers());
}

// Another program holds the service folder itself open, without delete sharing,
// as Windows holds the folder of a running process: it cannot be renamed aside,
// so the new clone goes and the folder stays as it was.
TEST_F(PcWithNodeAndGit, AServiceFolderThatCannotBeRenamedEndsTheRunWithTheFolderInUseLine)
{
    const std::wstring earlierFile = kServiceFolder + L"\\server.js";
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(earlierFile, "// the installed service\n"));
    const std::vector<std::wstring> folders = CashierPc::FoldersOnDriveC();
    UniqueHandle heldOpen(CreateFileW(kServiceFolder.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(heldOpen.IsValid());

    const ConsoleProcessResult result = pc.RunInstallation();
    heldOpen.Reset();

    EXPECT_TRUE(EndedWithFailure(result, message::kFolderInUse));
    // Its version, the clone, and the commit of the version that runs again.
    EXPECT_EQ(pc.CallsOf(L"git").size(), 3u) << Transcript(result);
    EXPECT_EQ(ReadFileBytes(earlierFile), "// the installed service\n");
    EXPECT_EQ(CashierPc::FoldersOnDriveC(), folders);
}

// An earlier run cut off between its renames left the previous version aside,
// and a program holds a file of it: the run ends before the clone, and the
// service folder stays as it was.
TEST_F(PcWithNodeAndGit, APreviousVersionLeftAsideThatAProgramHoldsEndsTheRunBeforeTheClone)
{
    const std::wstring earlierFile = kServiceFolder + L"\\server.js";
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(earlierFile, "// the installed service\n"));
    const std::wstring lock = std::wstring(CashierPc::kPreviousVersionFolder) + L"\\printer.lock";
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(lock, "locked"));
    UniqueHandle heldOpen(CreateFileW(lock.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(heldOpen.IsValid());

    const ConsoleProcessResult result = pc.RunInstallation();
    heldOpen.Reset();

    EXPECT_TRUE(EndedWithFailure(result, message::kPreviousVersionFolderInUse));
    EXPECT_TRUE(pc.CallsOf(L"git").empty());
    EXPECT_EQ(ReadFileBytes(earlierFile), "// the installed service\n");
    EXPECT_EQ(ReadFileBytes(lock), "locked");
}

// A question as the console's stream draws it: its last space is a move of the
// cursor there.
std::string QuestionAsDrawn(const char* question)
{
    std::string drawn = question;
    drawn.erase(drawn.find_last_not_of(' ') + 1);
    return drawn;
}

// Backspace as the keyboard of a terminal sends it.
const char kBackspace[] = "\x7f";

// The installer started from an open Command Prompt on the PC's console, below a
// line that an earlier command left there; the operator types what it asks for.
class InstallerInACommandPrompt {
public:
    static constexpr const char* kEarlierLine = "Baris dari perintah sebelumnya";

    explicit InstallerInACommandPrompt(const CashierPc& pc) : pc_(pc), process_(Options(pc)) {}

    bool Started() const { return process_.Started(); }
    // Waits for the question, then types the answer and Enter.
    bool Answer(const char* question, const std::string& answer)
    {
        if (!process_.WaitForConsoleText(QuestionAsDrawn(question), 60000)) {
            return false;
        }
        process_.TypeIntoConsole(answer + "\r");
        return true;
    }
    // What the screen shows while step 0 waits at its pause; a key then ends it.
    std::string ScreenAtZadigsPause()
    {
        if (!process_.WaitForConsoleText("Press any key", 90000)) {
            return {};
        }
        const std::string screen = process_.ScreenText();
        process_.TypeIntoConsole("\r");
        return screen;
    }
    // What the screen shows once the Command Prompt has ended.
    std::string ScreenAtTheEnd()
    {
        if (!process_.WaitForExit(90000)) {
            return {};
        }
        return process_.ScreenText();
    }
    ConsoleProcessResult Finish() { return pc_.Finish(process_, 180000); }

private:
    static ConsoleProcessOptions Options(const CashierPc& pc)
    {
        ConsoleProcessOptions options = pc.InstallerOptions(CashierPc::kInstallerWithFixtureDigests);
        options.arguments = L"/c \"echo " + Wide(kEarlierLine) + L"& \"" + options.program + L"\"\"";
        options.program = TestPc::kCmd;
        options.input = StandardInput::kTheConsole;
        return options;
    }

    const CashierPc& pc_;
    ConsoleProcess process_;
};

// The text of a line without its marker ("❌ ", ...): on Wine's console the
// marker shows as the OEM code page's reading of its bytes.
std::string WithoutMarker(const char* line)
{
    const std::string text = line;
    return text.substr(text.find(' ') + 1);
}

void SetOrUnset(CashierPc& pc, const wchar_t* name, const wchar_t* value)
{
    value != nullptr ? pc.SetEnv(name, value) : pc.UnsetEnv(name);
}

// Git's messages after the server accepted the credentials and the connection
// then dropped.
const char kConnectionDroppedDuringTheClone[] = "fatal: early EOF";

enum class Given { kInTheEnvironment, kTyped };

struct CredentialsSource {
    const char* name;
    Given user;
    Given token;
};

class CredentialsForTheClone : public PcWithNodeAndGit, public ::testing::WithParamInterface<CredentialsSource> {};

TEST_P(CredentialsForTheClone, ReachItExactlyAndTheTokenIsNeverShownNorOnACommandLine)
{
    const bool userTyped = GetParam().user == Given::kTyped;
    const bool tokenTyped = GetParam().token == Given::kTyped;
    SetOrUnset(pc, L"USER", userTyped ? nullptr : CashierPc::kUser);
    SetOrUnset(pc, L"TOKEN", tokenTyped ? nullptr : CashierPc::kToken);
    // The server takes the account and token, then the connection drops: the run
    // ends in step 3, where the credentials go.
    pc.LetTheConnectionDropDuringTheClone();
    const std::string user = Utf8(CashierPc::kUser);
    const std::string token = Utf8(CashierPc::kToken);

    InstallerInACommandPrompt installer(pc);
    ASSERT_TRUE(installer.Started());
    if (userTyped) {
        ASSERT_TRUE(installer.Answer(message::kAccountQuestion, user));
    }
    if (tokenTyped) {
        // A mistyped character, taken back.
        ASSERT_TRUE(installer.Answer(message::kTokenQuestion, token.substr(0, 8) + "x" + kBackspace + token.substr(8)));
    }
    const std::string screen = installer.ScreenAtZadigsPause();
    const ConsoleProcessResult result = installer.Finish();

    const std::string& console = result.consoleOutput;
    // The server had the exact account and token.
    EXPECT_TRUE(Contains(console, kConnectionDroppedDuringTheClone)) << console;
    EXPECT_TRUE(Contains(console, WithoutMarker(message::kCloneFailed))) << console;
    EXPECT_EQ(Contains(console, QuestionAsDrawn(message::kAccountQuestion)), userTyped) << console;
    EXPECT_EQ(Contains(console, QuestionAsDrawn(message::kTokenQuestion)), tokenTyped) << console;
    // Nothing of the token on the screen at any moment, not even while it was
    // typed; the account shows as typed, and the screen is not cleared.
    const std::string drawn = DrawnCharacters(console);
    EXPECT_EQ(PiecesIn(drawn, token, 8), std::vector<std::string>{}) << console;
    EXPECT_EQ(TracesIn(drawn, token), std::vector<std::string>{}) << console;
    if (tokenTyped) {
        EXPECT_EQ(DrawnAfterOnItsLine(console, QuestionAsDrawn(message::kTokenQuestion)), "") << console;
        EXPECT_TRUE(HasLine(Lines(screen), QuestionAsDrawn(message::kTokenQuestion))) << screen;
    }
    EXPECT_EQ(HasLine(Lines(screen), message::kAccountQuestion + user), userTyped) << screen;
    EXPECT_TRUE(Contains(screen, InstallerInACommandPrompt::kEarlierLine)) << screen;
    EXPECT_TRUE(Contains(screen, "[0/5] Mengunduh Zadig")) << screen;

    // Git got the plain address, and the credentials through its environment.
    const std::vector<TestPc::Call> git = pc.CallsOf(L"git");
    ASSERT_EQ(git.size(), 2u) << console;
    EXPECT_EQ(git[1].arguments, (std::vector<std::wstring>{L"-c", L"credential.helper=", L"clone",
                                                           CashierPc::kRepositoryUrl, L"app-folder-new"}));
    EXPECT_EQ(CommandLinesWithTracesOf(pc, result, token), std::vector<std::string>{}) << StartedProgramsText(result);
    EXPECT_EQ(CommandLinesWithTracesOf(pc, result, user + ":" + token), std::vector<std::string>{});
    EXPECT_EQ(StartedProgramsWith(result, kTheClone).size(), 1u) << StartedProgramsText(result);
    for (const std::wstring& folder : {kServiceFolder, pc.TempDir(), pc.StartDir(), pc.UserProfile()}) {
        const std::vector<std::wstring> holding = FilesContaining(folder, token);
        EXPECT_TRUE(holding.empty()) << Utf8(holding.empty() ? L"" : holding.front());
    }
}

INSTANTIATE_TEST_SUITE_P(, CredentialsForTheClone,
                         ::testing::Values(CredentialsSource{"BothTyped", Given::kTyped, Given::kTyped},
                                           CredentialsSource{"OnlyTheTokenTyped", Given::kInTheEnvironment,
                                                             Given::kTyped},
                                           CredentialsSource{"BothInTheEnvironmentAndNothingAsked",
                                                             Given::kInTheEnvironment, Given::kInTheEnvironment}),
                         CaseName());

struct UnusableCredentials {
    const char* name;
    const wchar_t* environmentUser;  // nullptr: not in the environment
    const wchar_t* environmentToken;
    const char* typedUser;  // nullptr: not asked for
    const char* typedToken;
    const char* failureLine;
};

class CredentialsThatCannotBeUsed : public PcWithNodeAndGit,
                                    public ::testing::WithParamInterface<UnusableCredentials> {};

TEST_P(CredentialsThatCannotBeUsed, EndTheRunBeforeAnythingIsFetched)
{
    const UnusableCredentials& c = GetParam();
    const std::wstring earlierFile = kServiceFolder + L"\\server.js";
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(earlierFile, "// the installed service\n"));
    SetOrUnset(pc, L"USER", c.environmentUser);
    SetOrUnset(pc, L"TOKEN", c.environmentToken);

    InstallerInACommandPrompt installer(pc);
    ASSERT_TRUE(installer.Started());
    if (c.typedUser != nullptr) {
        ASSERT_TRUE(installer.Answer(message::kAccountQuestion, c.typedUser));
    }
    if (c.typedToken != nullptr) {
        ASSERT_TRUE(installer.Answer(message::kTokenQuestion, c.typedToken));
    }
    const std::string screen = installer.ScreenAtTheEnd();
    const ConsoleProcessResult result = installer.Finish();

    EXPECT_TRUE(Contains(screen, WithoutMarker(c.failureLine))) << screen << "\n--- console ---\n"
                                                               << result.consoleOutput;
    EXPECT_TRUE(Contains(screen, WithoutMarker(message::kScriptFailed))) << screen;
    EXPECT_FALSE(Contains(screen, "[0/5]")) << screen;
    EXPECT_TRUE(pc.RequestedDownloads().empty());
    EXPECT_TRUE(pc.CallsOf(L"powershell").empty());
    EXPECT_TRUE(pc.CallsOf(L"git").empty());
    EXPECT_EQ(ReadFileBytes(earlierFile), "// the installed service\n");
}

INSTANTIATE_TEST_SUITE_P(
    , CredentialsThatCannotBeUsed,
    ::testing::Values(
        UnusableCredentials{"AnEmptyAnswerForTheAccount", nullptr, CashierPc::kToken, "", nullptr,
                            message::kCredentialsMissing},
        UnusableCredentials{"AnEmptyAnswerForTheToken", CashierPc::kUser, nullptr, nullptr, "",
                            message::kCredentialsMissing},
        UnusableCredentials{"EmptyInTheEnvironmentAndInTheAnswers", L"", L"", "", "",
                            message::kCredentialsMissing},
        UnusableCredentials{"AQuoteInTheTypedAccount", nullptr, CashierPc::kToken, "kasir\"toko", nullptr,
                            message::kCredentialsQuoted},
        UnusableCredentials{"AQuoteInTheGivenToken", CashierPc::kUser, L"0f3c9a7b\"e21d4c58", nullptr, nullptr,
                            message::kCredentialsQuoted}),
    CaseName());

TEST_F(PcWithNodeAndGit, WithInputFromNulAndNoCredentialsNothingIsAskedAndTheRunEndsBeforeAnythingIsFetched)
{
    pc.UnsetEnv(L"USER");
    pc.UnsetEnv(L"TOKEN");

    const ConsoleProcessResult result = pc.RunInstallationWithInputFromNul();

    EXPECT_FALSE(result.timedOut);
    EXPECT_FALSE(Contains(result.standardOutput + result.consoleOutput, QuestionAsDrawn(message::kAccountQuestion)))
        << Transcript(result);
    EXPECT_FALSE(Contains(result.standardOutput + result.consoleOutput, QuestionAsDrawn(message::kTokenQuestion)));
    EXPECT_TRUE(EndedWithFailure(result, message::kCredentialsMissing));
    EXPECT_TRUE(pc.RequestedDownloads().empty());
    EXPECT_TRUE(pc.CallsOf(L"git").empty());
}

struct SpecialCharacters {
    const char* name;
    Given given;
    // "<marker>" stands for the path of a file that an injected command would make.
    const char* user;
    const char* token;
    // Wine's cmd expands a "!" in a value again: such a value reaches git changed.
    bool reachesTheCloneAsGiven;
};

class CharactersSpecialToCmdInTheCredentials : public PcWithNodeAndGit,
                                               public ::testing::WithParamInterface<SpecialCharacters> {};

TEST_P(CharactersSpecialToCmdInTheCredentials, NeverActAsCommands)
{
    const std::wstring marker = pc.Root() + L"\\injected.txt";
    const auto withMarker = [&](std::string text) {
        text.replace(text.find("<marker>"), 8, Utf8(marker));
        return text;
    };
    const std::string user = withMarker(GetParam().user);
    const std::string token = withMarker(GetParam().token);
    const bool typed = GetParam().given == Given::kTyped;
    SetOrUnset(pc, L"USER", typed ? nullptr : Wide(user).c_str());
    SetOrUnset(pc, L"TOKEN", typed ? nullptr : Wide(token).c_str());
    pc.LetGitServerAccept(user, token);
    pc.LetTheConnectionDropDuringTheClone();

    InstallerInACommandPrompt installer(pc);
    ASSERT_TRUE(installer.Started());
    if (typed) {
        ASSERT_TRUE(installer.Answer(message::kAccountQuestion, user));
        ASSERT_TRUE(installer.Answer(message::kTokenQuestion, token));
    }
    installer.ScreenAtZadigsPause();
    const ConsoleProcessResult result = installer.Finish();

    EXPECT_FALSE(FileExists(marker));
    ASSERT_EQ(pc.CallsOf(L"git").size(), 2u) << result.consoleOutput;
    EXPECT_EQ(Contains(result.consoleOutput, kConnectionDroppedDuringTheClone), GetParam().reachesTheCloneAsGiven)
        << result.consoleOutput;
    EXPECT_TRUE(Contains(result.consoleOutput, WithoutMarker(message::kCloneFailed))) << result.consoleOutput;
}

// No quotes: they end the run before step 0 (CredentialsThatCannotBeUsed).
INSTANTIATE_TEST_SUITE_P(
    , CharactersSpecialToCmdInTheCredentials,
    ::testing::Values(SpecialCharacters{"GivenInTheEnvironment", Given::kInTheEnvironment,
                                        "kasir&echo injected><marker>&rem", "%PATH%|echo injected><marker>^&(x)<y",
                                        true},
                      SpecialCharacters{"Typed", Given::kTyped, "kasir&echo injected><marker>&rem",
                                        "%PATH%|echo injected><marker>^&(x)<y", true},
                      SpecialCharacters{"TypedWithExclamationMarks", Given::kTyped,
                                        "kasir!&echo injected><marker>&rem!", "!PATH!|echo injected><marker>^&(x)!",
                                        false}),
    CaseName());

struct GitRelease {
    const char* name;
    const char* version;  // as "git --version" shows it after "git version "
    bool tooOld;          // for settings in git's environment (Git 2.31 and later)
};

class AnInstalledGit : public PcWithNodeAndGit, public ::testing::WithParamInterface<GitRelease> {};

TEST_P(AnInstalledGit, IsKeptAndOneTooOldForCredentialsInItsEnvironmentEndsTheRunWithItsLine)
{
    pc.LetGitReportVersion(GetParam().version);
    pc.LetTheConnectionDropDuringTheClone();
    const std::vector<std::wstring> folders = CashierPc::FoldersOnDriveC();

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_TRUE(HasLine(StepLines(result, 2), message::kGitPresent)) << Transcript(result);
    EXPECT_TRUE(pc.CallsOf(L"git-installer").empty());
    const std::vector<TestPc::Call> git = pc.CallsOf(L"git");
    ASSERT_FALSE(git.empty()) << Transcript(result);
    EXPECT_EQ(git[0].arguments, std::vector<std::wstring>{L"--version"});
    if (GetParam().tooOld) {
        EXPECT_TRUE(EndedWithFailure(result, message::GitTooOld(GetParam().version)));
        EXPECT_EQ(git.size(), 1u) << Transcript(result);
    } else {
        EXPECT_TRUE(EndedWithFailure(result, message::kCloneFailed));
        EXPECT_TRUE(Contains(result.standardError, kConnectionDroppedDuringTheClone)) << Transcript(result);
    }
    EXPECT_EQ(CashierPc::FoldersOnDriveC(), folders);
}

INSTANTIATE_TEST_SUITE_P(, AnInstalledGit,
                         ::testing::Values(GitRelease{"Of2_30", "2.30.2.windows.1", true},
                                           GitRelease{"Of1_9", "1.9.5.msysgit.1", true},
                                           GitRelease{"Of2_31", "2.31.0.windows.1", false},
                                           GitRelease{"Of3_0", "3.0.0", false}),
                         CaseName());

// PM2 registers a start at boot only on Linux and macOS, and its command for it
// ("pm2 startup") prints the lines to run; on Windows the service is the start
// at boot. Even a PM2 that printed such lines would get no second start: they
// are never asked for.
TEST_F(ReadyPc, APm2ThatWouldPrintStartupLinesGetsNoSecondStartAtBoot)
{
    ASSERT_NO_FATAL_FAILURE(pc.InstallStandInAs(L"pm2-printing-startup-lines.cmd", pc.Pm2Commands() + L"\\pm2.cmd"));
    const std::wstring ran = pc.Root() + L"\\startup-ran.txt";
    pc.LetPm2PrintStartupLines("[PM2] Init System found: launchd\r\n"
                               "[PM2] To setup the Startup Script, copy/paste the following command:\r\n"
                               "echo pm2-startup>\"" + Utf8(ran) + "\"\r\n");

    const ConsoleProcessResult result = pc.RunInstallation();

    const std::vector<std::string> lines = ServiceStepLines(result);
    EXPECT_TRUE(HasLine(lines, message::kSuccess)) << Transcript(result);
    EXPECT_FALSE(FileExists(ran));
    EXPECT_FALSE(HasLine(lines, "[PM2] Init System found: launchd"));
    EXPECT_FALSE(FileExists(kServiceFolder + L"\\tmp_startup.bat"));
    EXPECT_TRUE(HasLine(lines, message::kServiceRegistered));
    EXPECT_EQ(CashierPc::RunValue(), L"");
}

struct NonFatalFailure {
    const char* name;
    void (*arrange)(CashierPc& pc);  // makes one command of step 4 or 5 fail
    const char* warning;
    bool serviceStaysUp;
};

class ACommandOfTheServiceStepsThatFails : public PcWithNodeAndGit,
                                           public ::testing::WithParamInterface<NonFatalFailure> {};

TEST_P(ACommandOfTheServiceStepsThatFails, WarnsAndSucceedsOnlyWhereTheServiceStaysUp)
{
    ASSERT_NO_FATAL_FAILURE(GetParam().arrange(pc));

    const ConsoleProcessResult result = pc.RunInstallation();

    const std::vector<std::string> lines = ServiceStepLines(result);
    EXPECT_TRUE(HasLine(lines, GetParam().warning)) << Transcript(result);
    EXPECT_EQ(HasLine(lines, message::kSuccess), GetParam().serviceStaysUp) << Transcript(result);
    EXPECT_EQ(HasLine(lines, message::kStartFailed), !GetParam().serviceStaysUp);
    EXPECT_EQ(pc.ServiceAnswers(), GetParam().serviceStaysUp);
}

INSTANTIATE_TEST_SUITE_P(
    , ACommandOfTheServiceStepsThatFails,
    ::testing::Values(
        NonFatalFailure{"Pm2Save",
                        [](CashierPc& pc) {
                            ASSERT_NO_FATAL_FAILURE(pc.InstallPm2());
                            pc.InstallStandInAs(L"pm2-failing-save.cmd", pc.Pm2Commands() + L"\\pm2.cmd");
                        },
                        message::kPm2SaveFailed, true},
        // npm installs from the PC's offline cache, which lacks the package.
        NonFatalFailure{"NpmInstall",
                        [](CashierPc& pc) {
                            ASSERT_NO_FATAL_FAILURE(pc.InstallPm2());
                            pc.ServeRepository(L"service_repo_missing_dependency");
                        },
                        message::kNpmInstallFailed, false}),
    CaseName());

}  // namespace
