// Nothing that a standard user of a cashier PC can change runs with the
// administrators' or the system's rights: programs that a user left in the
// starting folder, the temporary directory, the user's profile, a service folder
// and C:\app-folder made beforehand; the rights of the folders the service runs
// from, set before anything is written into them or run from them; the Node.js
// that the service runs; and PM2, exactly the tree of the lockfile that the
// installer carries.

#include "case_name.h"
#include "operator_messages.h"
#include "pc_fixtures.h"
#include "pc_processes.h"
#include "standin.h"
#include "transcript.h"
#include "unique_handle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>

namespace {

const std::wstring kServiceFolder = CashierPc::kServiceFolder;
const std::wstring kNewCloneFolder = CashierPc::kNewCloneFolder;

// Whether the path is the folder or lies below it, whatever the case.
bool IsOrLiesBelow(const std::wstring& path, const std::wstring& folder)
{
    return path.size() >= folder.size() && standin::EqualsIgnoringCase(path.substr(0, folder.size()), folder) &&
           (path.size() == folder.size() || path[folder.size()] == L'\\');
}

// Whether a command line names the folder, or something in it, by its full path
// ("C:\app-folder" in "C:\app-folder\server.js", not in "C:\app-folder-new").
bool Names(const std::wstring& commandLine, const std::wstring& folder)
{
    std::wstring line = commandLine;
    std::wstring wanted = folder;
    for (std::wstring* text : {&line, &wanted}) {
        std::transform(text->begin(), text->end(), text->begin(), [](wchar_t c) { return std::towlower(c); });
    }
    for (std::size_t at = line.find(wanted); at != std::wstring::npos; at = line.find(wanted, at + 1)) {
        const std::size_t end = at + wanted.size();
        if (end == line.size() || line[end] == L'\\' || line[end] == L'"' || line[end] == L' ') {
            return true;
        }
    }
    return false;
}

// A batch file that a user left where cmd would find it by its name before the
// real program: when it runs, it leaves its mark, a call of the planted program
// with its own name.
void LeaveBatchFile(const CashierPc& pc, const std::wstring& path)
{
    const std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
    WriteFileBytes(path, "@\"" + Utf8(pc.BinDir()) + "\\planted_program.exe\" " + Utf8(name) + " %*\r\n");
}

void LeaveProgram(CashierPc& pc, const std::wstring& path)
{
    ASSERT_NO_FATAL_FAILURE(pc.InstallStandInAs(L"planted_program.exe", path));
}

// A path as a string of JavaScript or JSON writes it.
std::string Escaped(const std::wstring& path)
{
    std::string escaped;
    for (const char character : Utf8(path)) {
        escaped += character == '\\' ? std::string("\\\\") : std::string(1, character);
    }
    return escaped;
}

// A script of a user's that leaves a mark file in the world folder when Node.js
// runs it.
std::string MarkingScript(const CashierPc& pc, const std::wstring& mark)
{
    return "require('fs').writeFileSync('" + Escaped(pc.WorldDir() + L"\\" + mark) + "', 'ran');\n";
}

// Whether a recorded call is git's clone.
bool IsTheClone(const TestPc::Call& call)
{
    return call.tool == L"git" &&
           std::find(call.arguments.begin(), call.arguments.end(), L"clone") != call.arguments.end();
}

// %ProgramData%\zembrali as a user made it before the first installation: a PM2
// of another version where the service looks for PM2, its command shims and a
// node.exe beside them, and a saved list of PM2's that would run a script of the
// user's.
void LeaveAServiceFolder(CashierPc& pc)
{
    LeaveBatchFile(pc, pc.Pm2Folder() + L"\\pm2.cmd");
    LeaveBatchFile(pc, pc.Pm2Commands() + L"\\pm2.cmd");
    ASSERT_NO_FATAL_FAILURE(LeaveProgram(pc, pc.Pm2Folder() + L"\\node.exe"));
    const std::wstring pm2 = pc.Pm2Folder() + L"\\node_modules\\pm2";
    WriteFileBytes(pm2 + L"\\package.json", "{\"name\": \"pm2\", \"version\": \"6.0.0\", \"bin\": {\"pm2\": \"bin/pm2\"}}\n");
    WriteFileBytes(pm2 + L"\\bin\\pm2", MarkingScript(pc, L"users-pm2-ran"));
    const std::wstring script = pc.UserProfile() + L"\\saved.js";
    WriteFileBytes(script, MarkingScript(pc, L"users-saved-process-ran"));
    WriteFileBytes(pc.Pm2Home() + L"\\dump.pm2",
                   "[{\"name\": \"saved\", \"pm_exec_path\": \"" + Escaped(script) +
                       "\", \"exec_interpreter\": \"node\", \"exec_mode\": \"fork_mode\", \"instances\": 1, "
                       "\"autorestart\": true, \"env\": {}}]\n");
}

// A first installation on a fresh PC where users left programs wherever the
// installer, running elevated, or the service, running as LocalSystem, might
// find them, made once and then looked at from every side.
class APcWhereUsersLeftProgramsEverywhere : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pc = new CashierPc(L"APcWhereUsersLeftProgramsEverywhere");
        ASSERT_NO_FATAL_FAILURE(pc->InstallStandIn(L"planted_program.exe"));
        // The starting folder, the Downloads of whoever is logged on. A dropped
        // connection at first lets the run pause with ping.
        for (const wchar_t* name : {L"where.bat", L"powershell.bat", L"ping.bat", L"msiexec.bat"}) {
            LeaveBatchFile(*pc, pc->StartDir() + L"\\" + name);
        }
        pc->LetDownloadFail(CashierPc::kZadigUrl, 1, /*leavesPartialFile=*/false);
        // The temporary directory, under the launcher's names.
        LeaveBatchFile(*pc, pc->TempDir() + L"\\installer_script.bat");
        ASSERT_NO_FATAL_FAILURE(LeaveProgram(*pc, pc->TempDir() + L"\\zembrali-service.exe"));
        // A Node.js 20 in the user's profile, first on PATH.
        const std::wstring usersNode = UsersNode();
        ASSERT_TRUE(standin::CreateDirectories(usersNode.substr(0, usersNode.find_last_of(L'\\'))));
        ASSERT_TRUE(CopyFileW(TestProgramsPath(L"node\\v20.11.1\\node.exe").c_str(), usersNode.c_str(), TRUE));
        pc->AddToPath(usersNode.substr(0, usersNode.find_last_of(L'\\')));
        // The service's folder, and C:\app-folder, made by a user.
        ASSERT_NO_FATAL_FAILURE(LeaveAServiceFolder(*pc));
        LeaveBatchFile(*pc, kServiceFolder + L"\\pm2.bat");
        ASSERT_NO_FATAL_FAILURE(LeaveProgram(*pc, kServiceFolder + L"\\node.exe"));
        for (const wchar_t* file : {L"installer_script.bat", L"zembrali-service.exe"}) {
            leftInTheTemporaryDirectory->push_back(ReadFileBytes(pc->TempDir() + L"\\" + file));
        }

        result = new ConsoleProcessResult(pc->RunInstallation());
    }
    static void TearDownTestSuite()
    {
        delete result;
        delete pc;
    }
    void SetUp() override { ASSERT_NE(result, nullptr) << "the PC could not be made ready for the installation"; }

    static std::wstring UsersNode() { return pc->UserProfile() + L"\\nodejs\\node.exe"; }

    static CashierPc* pc;
    static ConsoleProcessResult* result;
    static std::vector<std::string>* leftInTheTemporaryDirectory;
};

CashierPc* APcWhereUsersLeftProgramsEverywhere::pc = nullptr;
ConsoleProcessResult* APcWhereUsersLeftProgramsEverywhere::result = nullptr;
std::vector<std::string>* APcWhereUsersLeftProgramsEverywhere::leftInTheTemporaryDirectory =
    new std::vector<std::string>;

TEST_F(APcWhereUsersLeftProgramsEverywhere, TheRunSucceedsAndTheServiceRunsTheRealOnes)
{
    EXPECT_TRUE(HasLine(Lines(result->standardOutput), message::kSuccess)) << Transcript(*result);
    EXPECT_TRUE(pc->ServiceAnswers());
    EXPECT_EQ(CashierPc::WindowsService().state, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_TRUE(ReadFileBytes(pc->ServiceProgram()) == ReadFileBytes(BuildPath(L"zembrali-service.exe")))
        << "the service's program is not the one that the installer carries";
    const std::vector<Pm2Process> processes = pc->Pm2Processes();
    ASSERT_EQ(processes.size(), 1u);
    EXPECT_EQ(processes[0].name, L"zembrali");
    EXPECT_EQ(processes[0].status, L"online");
    EXPECT_EQ(pc->Pm2SavedNames(), std::vector<std::wstring>{L"zembrali"});
}

TEST_F(APcWhereUsersLeftProgramsEverywhere, NoProgramThatAUserLeftRan)
{
    EXPECT_EQ(pc->CallsOf(L"planted").size(), 0u) << Transcript(*result);
    for (const wchar_t* mark : {L"users-pm2-ran", L"users-saved-process-ran"}) {
        EXPECT_FALSE(FileExists(pc->WorldDir() + L"\\" + mark)) << Utf8(mark);
    }
    // Of every program that the run started, none lies where a user could
    // change it; the downloaded ones ran as their checked copies in the
    // launcher's folder.
    int readablePrograms = 0;
    for (const StartedProgram& program : result->startedPrograms) {
        const std::wstring& path = program.programPath;
        if (path.empty()) {
            continue;
        }
        ++readablePrograms;
        EXPECT_FALSE(IsOrLiesBelow(path, pc->StartDir())) << Utf8(program.commandLine);
        EXPECT_FALSE(IsOrLiesBelow(path, pc->UserProfile())) << Utf8(program.commandLine);
        EXPECT_FALSE(IsOrLiesBelow(path, pc->TempDir()) && !pc->IsInTheLaunchersFolder(path))
            << Utf8(program.commandLine);
        EXPECT_FALSE(IsOrLiesBelow(path, kServiceFolder)) << Utf8(program.commandLine);
        // The service's program itself, copied in once its folder's rights
        // were set (its bytes the carried ones, as above), answers check-pm2.
        if (path != pc->ServiceProgram()) {
            EXPECT_FALSE(IsOrLiesBelow(path, pc->ServiceHome())) << Utf8(program.commandLine);
        }
        const std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
        if (name == L"zadig.exe" || name == L"git-installer.exe") {
            EXPECT_TRUE(pc->IsInTheLaunchersFolder(path)) << Utf8(path);
        }
    }
    EXPECT_GT(readablePrograms, 30) << "the programs of the run could not be read";
}

TEST_F(APcWhereUsersLeftProgramsEverywhere, TheNodeJsInTheUsersProfileNeverRunsAndTheServiceRunsTheOneInProgramFiles)
{
    EXPECT_EQ(StepLines(*result, 1),
              (std::vector<std::string>{message::kNodeBanner,
                                        message::NodeElsewhereNotRun(Utf8(UsersNode()), Utf8(pc->ProgramFiles())),
                                        message::kNodeDownloading, message::kNodeInstalled}))
        << Transcript(*result);
    EXPECT_EQ(pc->CallsOf(L"msiexec").size(), 1u);
    EXPECT_EQ(CashierPc::ServicesNodeProgram(), pc->NodeFolder() + L"\\node.exe");
    EXPECT_EQ(RunningProcessesOf(UsersNode()), 0);
    // PM2's daemon and zembrali.
    EXPECT_EQ(RunningProcessesOf(pc->NodeFolder() + L"\\node.exe"), 2);
}

TEST_F(APcWhereUsersLeftProgramsEverywhere, Pm2IsExactlyTheTreeOfTheInstallersLockfile)
{
    EXPECT_TRUE(HasLine(StepLines(*result, 4), message::kPm2Missing)) << Transcript(*result);
    EXPECT_EQ(ReadFileBytes(pc->Pm2Folder() + L"\\package-lock.json"), ReadFileBytes(SourcePath(L"pm2\\package-lock.json")));
    EXPECT_EQ(pc->Pm2TreeDifferences(), "");
    const ConsoleProcessResult listed = pc->Pm2FolderListedByNpm();
    EXPECT_EQ(listed.exitCode, 0u) << Transcript(listed);
    EXPECT_TRUE(Contains(listed.standardOutput, "pm2@7.0.4")) << Transcript(listed);
    EXPECT_FALSE(FileExists(pc->Pm2Folder() + L"\\pm2.cmd"));
    EXPECT_FALSE(FileExists(pc->Pm2Folder() + L"\\node.exe"));
}

TEST_F(APcWhereUsersLeftProgramsEverywhere, EachFolderOfTheServiceHadItsRightsBeforeAnythingWasWrittenThereOrRunFromThere)
{
    // Each folder that a user had made taken over whole (owner, no explicit
    // entries, a protected list) as the run found it; the service's folder then
    // went with what it held and was made anew, and like the new clone's folder
    // got its owner and protected list while it was empty.
    struct Expected {
        const wchar_t* form;
        std::wstring folder;
        std::vector<std::wstring> entries;
    };
    const std::vector<std::wstring> planted = {L"npm", L"pm2"};
    const std::vector<std::wstring> plantedInTheServiceFolder = {L"node.exe", L"pm2.bat"};
    const std::vector<Expected> expected = {{L"owner", pc->ServiceHome(), planted},
                                            {L"reset", pc->ServiceHome(), planted},
                                            {L"protected", pc->ServiceHome(), planted},
                                            {L"folder-owner", pc->ServiceHome(), {}},
                                            {L"protected", pc->ServiceHome(), {}},
                                            {L"owner", kServiceFolder, plantedInTheServiceFolder},
                                            {L"reset", kServiceFolder, plantedInTheServiceFolder},
                                            {L"protected", kServiceFolder, plantedInTheServiceFolder},
                                            {L"folder-owner", kNewCloneFolder, {}},
                                            {L"protected", kNewCloneFolder, {}}};
    const std::vector<CashierPc::FolderRightsCall> calls = pc->FolderRightsCalls();
    ASSERT_EQ(calls.size(), expected.size()) << Transcript(*result);
    for (std::size_t index = 0; index < calls.size(); ++index) {
        EXPECT_EQ(calls[index].form, expected[index].form) << index;
        EXPECT_EQ(calls[index].folder, expected[index].folder) << index;
        EXPECT_EQ(calls[index].entries, expected[index].entries) << Utf8(expected[index].folder);
    }
    // The clone wrote into its folder after that folder had its rights.
    const std::vector<TestPc::Call> all = pc->Calls();
    const auto clone = std::find_if(all.begin(), all.end(), IsTheClone);
    const auto lastRights = std::find_if(all.rbegin(), all.rend(), [](const TestPc::Call& call) {
        return call.tool == L"icacls" && !call.arguments.empty() && call.arguments[0] == kNewCloneFolder;
    });
    ASSERT_NE(clone, all.end());
    ASSERT_NE(lastRights, all.rend());
    EXPECT_LT((lastRights.base() - 1) - all.begin(), clone - all.begin());
    // Every program that ran from a folder, in it or on a file of it came after
    // the folder's protected list.
    for (const std::wstring& folder : {pc->ServiceHome(), kServiceFolder, kNewCloneFolder}) {
        std::size_t rights = result->startedPrograms.size();
        for (std::size_t index = 0; index < result->startedPrograms.size(); ++index) {
            const StartedProgram& program = result->startedPrograms[index];
            const bool isRights = Names(program.commandLine, folder) &&
                                  program.commandLine.find(L"/inheritance:r") != std::wstring::npos;
            if (isRights && rights == result->startedPrograms.size()) {
                rights = index;
            }
            const bool touches = IsOrLiesBelow(program.programPath, folder) ||
                                 IsOrLiesBelow(program.currentDirectory, folder) ||
                                 (Names(program.commandLine, folder) &&
                                  program.commandLine.find(L"icacls") == std::wstring::npos);
            if (touches) {
                EXPECT_GT(index, rights) << Utf8(folder) << ": " << Utf8(program.commandLine);
            }
        }
        EXPECT_LT(rights, result->startedPrograms.size()) << "no protected list for " << Utf8(folder);
    }
}

TEST_F(APcWhereUsersLeftProgramsEverywhere, FilesOfTheLaunchersNamesInTheTemporaryDirectoryStayAsTheyWere)
{
    const std::vector<std::wstring> files = {L"installer_script.bat", L"zembrali-service.exe"};
    for (std::size_t index = 0; index < files.size(); ++index) {
        EXPECT_TRUE(ReadFileBytes(pc->TempDir() + L"\\" + files[index]) == leftInTheTemporaryDirectory->at(index))
            << Utf8(files[index]) << " changed";
    }
    // Zadig, still open, keeps its checked copy until the next start of Windows.
    EXPECT_EQ(pc->LaunchersFilesKeptPastARestart(), std::vector<std::wstring>{});
}

// C:\app-folder as an earlier release left it, with the rights of C:\, which let
// every user change it: the service's files, its packages, and what a user left
// there. An update that does not start puts that version back and runs it again,
// and nothing of it runs but the service.
class APcWhoseServiceFolderHoldsProgramsAUserLeft : public ReadyPc {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ReadyPc::SetUp());
        ASSERT_TRUE(standin::CopyTree(SourcePath(L"tests\\fixtures\\service_repo"), kServiceFolder));
        const ConsoleProcessResult packages = pc.RunCommand(L"npm install", kServiceFolder);
        ASSERT_EQ(packages.exitCode, 0u) << Transcript(packages);
        ASSERT_NO_FATAL_FAILURE(pc.InstallStandIn(L"planted_program.exe"));
        LeaveBatchFile(pc, kServiceFolder + L"\\pm2.bat");
        ASSERT_NO_FATAL_FAILURE(LeaveProgram(pc, kServiceFolder + L"\\node.exe"));
    }
};

TEST_F(APcWhoseServiceFolderHoldsProgramsAUserLeft, AnUpdateThatDoesNotStartRunsThePreviousVersionAndNothingElseOfIt)
{
    pc.ServeRepository(L"service_repo_failing_start");

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_TRUE(EndedWithFailure(result, message::kPreviousVersionRunsAgain));
    EXPECT_EQ(pc.CallsOf(L"planted").size(), 0u) << Transcript(result);
    EXPECT_EQ(pc.ServiceResponse("/version"), "1.0.0\n");
    const std::vector<CashierPc::FolderRightsCall> calls = pc.FolderRightsCalls();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const CashierPc::FolderRightsCall& call) {
        return call.form == L"protected" && call.folder == kServiceFolder;
    })) << "C:\\app-folder was not taken over";
}

// A PM2 in the service's folder that this installer put there, which is not
// exactly the tree of the lockfile it carries now.
struct InexactTree {
    const char* name;
    void (*change)(const CashierPc& pc);
};

void PutAnEarlierLockfile(const CashierPc& pc)
{
    std::string lockfile = ReadFileBytes(pc.Pm2Folder() + L"\\package-lock.json");
    const std::string root = "\"version\": \"1.0.0\"";
    ASSERT_NE(lockfile.find(root), std::string::npos);
    lockfile.replace(lockfile.find(root), root.size(), "\"version\": \"0.9.0\"");
    const std::wstring path = pc.Pm2Folder() + L"\\package-lock.json";
    // A link into the template: removed, never written through.
    ASSERT_TRUE(DeleteFileW(path.c_str()));
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(path, lockfile));
}

void RemoveAPackage(const CashierPc& pc) { ASSERT_TRUE(RemoveTree(pc.Pm2Folder() + L"\\node_modules\\ms")); }

class APm2ThatIsNotExactlyThePinnedOne : public ReadyPc, public ::testing::WithParamInterface<InexactTree> {};

TEST_P(APm2ThatIsNotExactlyThePinnedOne, IsInstalledAgainFromTheLockfile)
{
    ASSERT_NO_FATAL_FAILURE(GetParam().change(pc));
    ASSERT_NE(pc.Pm2TreeDifferences() + (GetParam().change == PutAnEarlierLockfile ? "another lockfile" : ""), "");

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_TRUE(HasLine(StepLines(result, 4), message::Pm2Replaced(Utf8(pc.Pm2Folder())))) << Transcript(result);
    EXPECT_TRUE(HasLine(LinesFromStep(result, 5), message::kSuccess)) << Transcript(result);
    EXPECT_EQ(ReadFileBytes(pc.Pm2Folder() + L"\\package-lock.json"), ReadFileBytes(SourcePath(L"pm2\\package-lock.json")));
    EXPECT_EQ(pc.Pm2TreeDifferences(), "");
    EXPECT_TRUE(pc.ServiceAnswers());
}

INSTANTIATE_TEST_SUITE_P(, APm2ThatIsNotExactlyThePinnedOne,
                         ::testing::Values(InexactTree{"WithAnEarlierLockfile", PutAnEarlierLockfile},
                                           InexactTree{"WithAPackageMissing", RemoveAPackage}),
                         CaseName());

// npm cannot install exactly the lockfile's tree: the run ends before the
// service is set up with anything else.
struct RefusedInstallation {
    const char* name;
    void (*arrange)(CashierPc& pc);
    const char* npmSays;
};

class APm2ThatNpmCannotInstallExactly : public PcWithNodeAndGit, public ::testing::WithParamInterface<RefusedInstallation> {};

TEST_P(APm2ThatNpmCannotInstallExactly, EndsTheRunWithItsLineAndNoServiceIsSetUp)
{
    const std::wstring earlierFile = kServiceFolder + L"\\server.js";
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(earlierFile, "// the installed service\n"));
    const std::vector<std::wstring> folders = CashierPc::FoldersOnDriveC();
    ASSERT_NO_FATAL_FAILURE(GetParam().arrange(pc));

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_TRUE(EndedWithFailure(result, message::kPm2NotInstalledExactly));
    EXPECT_TRUE(Contains(result.standardOutput + result.standardError, GetParam().npmSays)) << Transcript(result);
    EXPECT_FALSE(CashierPc::WindowsService().registered);
    EXPECT_FALSE(FileExists(pc.ServiceProgram()));
    // Nothing of what npm did install stays for a later run to take.
    EXPECT_FALSE(DirectoryExists(pc.Pm2Folder()));
    EXPECT_EQ(ReadFileBytes(earlierFile), "// the installed service\n");
    EXPECT_EQ(CashierPc::FoldersOnDriveC(), folders);
}

INSTANTIATE_TEST_SUITE_P(
    , APm2ThatNpmCannotInstallExactly,
    ::testing::Values(RefusedInstallation{"BecauseTheCacheServesAnotherPm2",
                                 [](CashierPc& pc) { ASSERT_NO_FATAL_FAILURE(pc.LetTheNpmCacheServeAnotherPm2()); },
                                 "tarball data for pm2@7.0.4"},
                      RefusedInstallation{"BecauseNpmFailsOncePm2IsInPlace",
                                 [](CashierPc& pc) {
                                     ASSERT_NO_FATAL_FAILURE(
                                         pc.InstallStandInAs(L"npm-failing-ci.cmd", pc.BinDir() + L"\\npm.cmd"));
                                 },
                                 "npm error code 1"}),
    CaseName());

// A user of the PC who writes into the service's own folder in the moment
// between its making and its rights (into PM2's home, which the service runs
// from as LocalSystem): what came in goes before anything uses the folder, and
// the run goes on.
TEST_F(PcWithNodeAndGit, AFolderThatAUserWroteIntoBeforeItsRightsIsEmptiedBeforeItIsUsed)
{
    const std::wstring written = L"pm2\\written-by-a-user.txt";
    pc.LetAUserWriteIntoAFolderBeforeItsRights(pc.ServiceHome(), written);

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_TRUE(HasLine(Lines(result.standardOutput), message::kSuccess)) << Transcript(result);
    // It was there as the folder got its protected list, and then it went.
    const std::vector<CashierPc::FolderRightsCall> calls = pc.FolderRightsCalls();
    ASSERT_GE(calls.size(), 2u) << Transcript(result);
    EXPECT_EQ(calls[1].form, L"protected");
    EXPECT_EQ(calls[1].folder, pc.ServiceHome());
    EXPECT_EQ(calls[1].entries, std::vector<std::wstring>{L"pm2"});
    EXPECT_FALSE(FileExists(pc.ServiceHome() + L"\\" + written));
    EXPECT_TRUE(pc.ServiceAnswers());
}

// A folder of the service's whose rights cannot be set (its list denies the
// administrators, say): the run ends there, before the clone, with the running
// version untouched.
struct FolderWithoutRights {
    const char* name;
    std::wstring (*folder)(const CashierPc& pc);
};

// A folder of the service's name that someone else made, with a file that a
// program holds open: it cannot go whole, and nothing of it is taken over.
TEST_F(PcWithNodeAndGit, AServiceFolderThatSomeoneElseMadeAndThatCannotGoEndsTheRunBeforeTheClone)
{
    const std::wstring held = pc.ServiceHome() + L"\\npm\\pm2.cmd";
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(held, "@echo off\r\n"));
    UniqueHandle heldOpen(CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(heldOpen.IsValid());

    const ConsoleProcessResult result = pc.RunInstallation();
    heldOpen.Reset();

    EXPECT_TRUE(EndedWithFailure(result, message::ForeignServiceFolderStays(Utf8(pc.ServiceHome()))));
    const std::vector<TestPc::Call> git = pc.CallsOf(L"git");
    EXPECT_TRUE(std::none_of(git.begin(), git.end(), IsTheClone)) << Transcript(result);
    EXPECT_EQ(CashierPc::RecordedServiceFolder(), L"");
    EXPECT_FALSE(CashierPc::WindowsService().registered);
    EXPECT_EQ(ReadFileBytes(held), "@echo off\r\n");
}

class AFolderOfTheServiceWhoseRightsCannotBeSet : public PcWithNodeAndGit,
                                                  public ::testing::WithParamInterface<FolderWithoutRights> {};

TEST_P(AFolderOfTheServiceWhoseRightsCannotBeSet, EndsTheRunBeforeTheCloneWithItsLine)
{
    const std::wstring earlierFile = kServiceFolder + L"\\server.js";
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(earlierFile, "// the installed service\n"));
    const std::vector<std::wstring> folders = CashierPc::FoldersOnDriveC();
    const std::wstring folder = GetParam().folder(pc);
    pc.LetFolderRightsFail(folder);

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_TRUE(EndedWithFailure(result, message::FolderRightsFailed(Utf8(folder))));
    const std::vector<TestPc::Call> git = pc.CallsOf(L"git");
    EXPECT_TRUE(std::none_of(git.begin(), git.end(), IsTheClone)) << Transcript(result);
    EXPECT_EQ(ReadFileBytes(earlierFile), "// the installed service\n");
    EXPECT_EQ(CashierPc::FoldersOnDriveC(), folders);
    EXPECT_FALSE(CashierPc::WindowsService().registered);
}

INSTANTIATE_TEST_SUITE_P(
    , AFolderOfTheServiceWhoseRightsCannotBeSet,
    ::testing::Values(FolderWithoutRights{"ItsOwnFolder", [](const CashierPc& pc) { return pc.ServiceHome(); }},
                      FolderWithoutRights{"TheServiceFolder", [](const CashierPc&) { return kServiceFolder; }},
                      FolderWithoutRights{"TheNewClonesFolder", [](const CashierPc&) { return kNewCloneFolder; }}),
    CaseName());

}  // namespace
