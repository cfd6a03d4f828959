// The removal of an installation on cashier PCs of the test world, with the
// real Node.js, npm and PM2 and Wine's service manager: the command that the
// entry in Apps & features names, run as a deployment tool runs it, and what
// it leaves on the PC.

#include "case_name.h"
#include "operator_messages.h"
#include "pc_fixtures.h"
#include "pc_processes.h"
#include "transcript.h"
#include "unique_handle.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const std::wstring kServiceFolder = CashierPc::kServiceFolder;
const wchar_t kPendingRenamesKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";

// The processes of the PC's Node.js: PM2's daemon and the services it runs.
int NodeProcesses(const CashierPc& pc) { return RunningProcessesOf(pc.NodeFolder() + L"\\node.exe"); }

// What stays of the installation: one line for each part of it still on the
// PC; none when all is gone.
std::vector<std::string> PartsOfTheInstallationLeft(const CashierPc& pc)
{
    std::vector<std::string> left;
    if (CashierPc::WindowsService().registered) {
        left.push_back("the service zembrali");
    }
    if (!CashierPc::ServiceRegistryTexts().empty()) {
        left.push_back("the service's registry key");
    }
    for (const std::wstring& folder :
         {kServiceFolder, std::wstring(CashierPc::kNewCloneFolder), std::wstring(CashierPc::kPreviousVersionFolder),
          std::wstring(CashierPc::kFailedVersionFolder), pc.ServiceHome()}) {
        if (DirectoryExists(folder)) {
            left.push_back(Utf8(folder));
        }
    }
    for (const wchar_t* key : {CashierPc::kInstallationRecordKey, CashierPc::kAppsEntryKey, CashierPc::kEventSourceKey}) {
        if (CashierPc::KeyExists(key)) {
            left.push_back("HKLM\\" + Utf8(key));
        }
    }
    if (NodeProcesses(pc) != 0) {
        left.push_back(std::to_string(NodeProcesses(pc)) + " Node.js processes");
    }
    if (ProgramIsRunning(pc.ServiceProgram())) {
        left.push_back("the service's program, running");
    }
    return left;
}

// The files that Windows deletes at its next start, as MoveFileEx scheduled them.
std::vector<std::wstring> FilesDeletedAtTheNextStart()
{
    std::vector<std::wstring> files;
    std::vector<wchar_t> data(65536);
    DWORD size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kPendingRenamesKey, L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ,
                     nullptr, data.data(), &size) != ERROR_SUCCESS) {
        return files;
    }
    // Pairs of a file and its new name, an empty one for a deletion.
    std::vector<std::wstring> texts;
    const std::size_t length = size / sizeof(wchar_t);
    for (std::size_t at = 0; at < length;) {
        const std::wstring text(data.data() + at);
        texts.push_back(text);
        at += text.size() + 1;
    }
    for (std::size_t index = 0; index + 1 < texts.size(); index += 2) {
        if (texts[index + 1].empty()) {
            files.push_back(texts[index]);
        }
    }
    return files;
}

TEST_F(PcWithTheServiceInstalled, ItsQuietRemovalLeavesNoPartOfItKeepsNodeAndGitAndANewInstallationAnswers)
{
    ASSERT_TRUE(pc.ServiceAnswers());
    ASSERT_TRUE(CashierPc::KeyExists(CashierPc::kAppsEntryKey));
    // What runs cut off by a power cut, or with a version that did not start,
    // leave beside the service folder.
    for (const wchar_t* folder :
         {CashierPc::kNewCloneFolder, CashierPc::kPreviousVersionFolder, CashierPc::kFailedVersionFolder}) {
        ASSERT_TRUE(CreateDirectoryW(folder, nullptr)) << Utf8(folder);
        WriteFileBytes(std::wstring(folder) + L"\\server.js", "// left by a run\n");
    }

    const ConsoleProcessResult removal = pc.RunTheQuietRemoval();

    EXPECT_EQ(removal.exitCode, 0u) << Transcript(removal);
    const std::vector<std::string> lines = Lines(removal.standardOutput);
    EXPECT_EQ(lines, (std::vector<std::string>{message::kRemovalBegins, message::kRemovalKeepsNodeGitAndTheDriver,
                                               message::Removed(Utf8(pc.ServiceHome()))}))
        << Transcript(removal);
    EXPECT_EQ(PartsOfTheInstallationLeft(pc), std::vector<std::string>{});
    EXPECT_FALSE(pc.ServiceAnswers());
    EXPECT_TRUE(FileExists(pc.NodeFolder() + L"\\node.exe"));
    EXPECT_TRUE(FileExists(pc.ProgramFiles() + L"\\Git\\cmd\\git.exe"));
    // The removal's own program, which Windows does not delete while it runs,
    // lies beside the folder that it left, and goes at the next start.
    const std::wstring aside = pc.ServiceHome() + L".removed-at-restart.exe";
    EXPECT_TRUE(FileExists(aside));
    const std::vector<std::wstring> deleted = FilesDeletedAtTheNextStart();
    EXPECT_NE(std::find(deleted.begin(), deleted.end(), L"\\??\\" + aside), deleted.end()) << Utf8(aside);

    // At once, with no restart of the PC.
    const ConsoleProcessResult again = pc.RunInstallationWithInputFromNul();

    EXPECT_TRUE(HasLine(Lines(again.standardOutput), message::kSuccess)) << Transcript(again);
    EXPECT_EQ(CashierPc::WindowsService().state, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_TRUE(pc.ServiceAnswers());
    EXPECT_TRUE(CashierPc::KeyExists(CashierPc::kAppsEntryKey));
}

// Windows keeps a file that a program holds open without sharing its deletion
// (an editor, a virus scanner), and so does Wine.
TEST_F(PcWithTheServiceInstalled, ARemovalWhileAFileOfTheServiceFolderIsHeldOpenNamesItAndASecondOneFinishes)
{
    const std::wstring held = kServiceFolder + L"\\server.js";
    UniqueHandle holder(
        CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder.IsValid()) << "error " << GetLastError();

    const ConsoleProcessResult first = pc.RunTheQuietRemoval();

    EXPECT_EQ(first.exitCode, 1u) << Transcript(first);
    const std::vector<std::string> lines = Lines(first.standardOutput);
    ASSERT_FALSE(lines.empty()) << Transcript(first);
    EXPECT_EQ(lines.back(), message::NotRemoved(Utf8(held))) << Transcript(first);
    EXPECT_TRUE(FileExists(held));
    // The service went, and the entry stays for the removal to run again.
    EXPECT_FALSE(CashierPc::WindowsService().registered);
    EXPECT_EQ(NodeProcesses(pc), 0);
    EXPECT_TRUE(CashierPc::KeyExists(CashierPc::kAppsEntryKey));

    holder.Reset();
    const ConsoleProcessResult second = pc.RunTheQuietRemoval();

    EXPECT_EQ(second.exitCode, 0u) << Transcript(second);
    EXPECT_EQ(Lines(second.standardOutput).back(), message::Removed(Utf8(pc.ServiceHome()))) << Transcript(second);
    EXPECT_EQ(PartsOfTheInstallationLeft(pc), std::vector<std::string>{});
}

struct RefusedRemoval {
    const char* name;
    // Where the removal program lies, and how it is started.
    std::wstring (*folder)(const CashierPc& pc);
    bool withAdministratorRights;
    std::string (*line)(const CashierPc& pc);
};

std::wstring TheServicesFolder(const CashierPc& pc) { return pc.ServiceHome(); }
std::wstring TheDownloadsFolder(const CashierPc& pc) { return pc.StartDir(); }

class ARemovalThatMayNotRun : public FreshPc, public ::testing::WithParamInterface<RefusedRemoval> {};

// Nothing is stopped or removed: a removal without administrator rights (a
// standard user, an administrator without elevation) is refused as the
// installer is, and the program removes only the folder of the service whose
// program it is.
TEST_P(ARemovalThatMayNotRun, EndsWithItsLineAndRemovesNothing)
{
    const std::wstring serviceFile = kServiceFolder + L"\\server.js";
    const std::wstring hostFile = pc.ServiceHome() + L"\\zembrali-service.log";
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(serviceFile, "// the installed service\n"));
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(hostFile, "the host's log\n"));
    const std::wstring program = GetParam().folder(pc) + L"\\zembrali-uninstall.exe";
    ASSERT_TRUE(CopyFileW(BuildPath(L"zembrali-uninstall.exe").c_str(), program.c_str(), FALSE));
    ConsoleProcessOptions options = pc.ProgramOptions(program, L"/quiet");
    options.input = StandardInput::kNul;
    options.withoutAdministratorRights = !GetParam().withAdministratorRights;

    const ConsoleProcessResult result = pc.Run(options, 60000);

    EXPECT_EQ(result.exitCode, 1u) << Transcript(result);
    EXPECT_EQ(Lines(result.standardOutput), std::vector<std::string>{GetParam().line(pc)}) << Transcript(result);
    EXPECT_EQ(ReadFileBytes(serviceFile), "// the installed service\n");
    EXPECT_EQ(ReadFileBytes(hostFile), "the host's log\n");
    EXPECT_TRUE(FileExists(program));
}

INSTANTIATE_TEST_SUITE_P(
    , ARemovalThatMayNotRun,
    ::testing::Values(
        RefusedRemoval{"WithoutAdministratorRights", TheServicesFolder, false,
                       [](const CashierPc&) { return std::string(message::kRemovalWithoutAdministratorRights); }},
        RefusedRemoval{"FromAnotherFolder", TheDownloadsFolder, true,
                       [](const CashierPc& pc) { return message::RemovalFromAnotherFolder(Utf8(pc.StartDir())); }}),
    CaseName());

struct RemovalWindow {
    const char* name;
    const wchar_t* arguments;  // as the entry gives them
    bool waitsForEnter;
};

class ARemovalAloneOnItsConsole : public FreshPc, public ::testing::WithParamInterface<RemovalWindow> {};

// Started from Apps & features, the removal has a console window of its own,
// which closes with it: it waits for Enter after its last line, so that the
// line can be read. Its quiet form never waits, as a deployment tool may run it
// where nobody sees its window.
TEST_P(ARemovalAloneOnItsConsole, WaitsForEnterAfterItsLastLineUnlessQuiet)
{
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(pc.ServiceHome() + L"\\zembrali-service.log", "the host's log\n"));
    const std::wstring program = pc.ServiceHome() + L"\\zembrali-uninstall.exe";
    ASSERT_TRUE(CopyFileW(BuildPath(L"zembrali-uninstall.exe").c_str(), program.c_str(), FALSE));
    ConsoleProcessOptions options = pc.ProgramOptions(program, GetParam().arguments);
    options.input = StandardInput::kTheConsole;
    ConsoleProcess removal(options);
    ASSERT_TRUE(removal.Started()) << Utf8(removal.StartError());

    if (GetParam().waitsForEnter) {
        ASSERT_TRUE(removal.WaitForConsoleText(message::kPressEnterToClose, 60000));
        Sleep(1000);
        EXPECT_FALSE(removal.HasExited());
        removal.TypeIntoConsole("\r");
    }
    const ConsoleProcessResult result = pc.Finish(removal, 60000);

    EXPECT_FALSE(result.timedOut) << result.consoleOutput;
    EXPECT_EQ(result.exitCode, 0u) << result.consoleOutput;
    EXPECT_EQ(Contains(result.consoleOutput, message::kPressEnterToClose), GetParam().waitsForEnter)
        << result.consoleOutput;
    EXPECT_FALSE(DirectoryExists(pc.ServiceHome()));
}

INSTANTIATE_TEST_SUITE_P(, ARemovalAloneOnItsConsole,
                         ::testing::Values(RemovalWindow{"FromAppsAndFeatures", L"", true},
                                           RemovalWindow{"Quiet", L"/quiet", false}),
                         CaseName());

}  // namespace
