// The provisioning script as a whole: its file form, the bytes the launcher
// writes, the order of the steps, the closing and its pause.

#include "event_messages.h"
#include "operator_messages.h"
#include "pc_fixtures.h"
#include "run_report_check.h"
#include "standin.h"
#include "test_paths.h"
#include "transcript.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const char* const kSuccessLine = message::kSuccess;

std::string ScriptSource() { return ReadFileBytes(SourcePath(L"script\\installer_script.bat")); }

TEST(TheScriptSource, IsUtf8WithoutByteOrderMarkWithLineFeedsOnly)
{
    const std::string script = ScriptSource();
    ASSERT_FALSE(script.empty());
    EXPECT_NE(script.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(script.find('\r'), std::string::npos);
    EXPECT_EQ(script.back(), '\n');
    EXPECT_EQ(Utf8(Wide(script)), script) << "not valid UTF-8";
}

// The form every maintainer relies on: the opening (its two lines, the check of
// the credentials, and its first blank line before the separator and step 0), each
// step headed by its comment and its banner in order, and the closing.
TEST(TheScriptSource, HasTheRequiredOpeningStepHeadingsAndClosing)
{
    const std::string script = ScriptSource();
    EXPECT_EQ(script.rfind("@echo off\nsetlocal enabledelayedexpansion\n:: ", 0), 0u);
    const std::size_t credentials = script.find("\nset \"USER=!USER!\"\n");
    const std::size_t separator = script.find("\n\n:: " + std::string(36, '=') + "\n"
                                              ":: STEP 0: Zadig driver USB untuk ESC/POS\n");
    ASSERT_NE(separator, std::string::npos);
    EXPECT_EQ(script.find("\n\n"), separator);
    EXPECT_LT(credentials, separator);
    EXPECT_TRUE(Contains(script, "\n\n:: Penutup\necho.\necho " + std::string(kSuccessLine) + "\npause\nexit /b 0\n"));
    // The steps in order, each opened by its comment and its banner.
    std::size_t position = 0;
    for (const char* step : {":: STEP 0: Zadig driver USB untuk ESC/POS\necho [0/5] ",
                             "\n\n:: STEP 1: Cek Node.js v20\necho [1/5] ", "\n\n:: STEP 2: Git\necho [2/5] ",
                             "\n\n:: STEP 3: Clone repo\necho [3/5] ", "\n\n:: STEP 4: npm dan PM2\necho [4/5] ",
                             "\n\n:: STEP 5: Jalankan PM2\necho [5/5] "}) {
        const std::size_t found = script.find(step, position);
        ASSERT_NE(found, std::string::npos) << step;
        position = found;
    }
}

TEST_F(FreshPc, TheInstallerWritesExactlyTheScriptSourceAndTheServiceProgramsWhileItRuns)
{
    pc.ServeDownload(CashierPc::kZadigUrl, L"WAIT:" + pc.StandInCopy(L"zadig.exe"));
    ConsoleProcess installer(pc.InstallerOptions(L"installer.exe"));
    ASSERT_TRUE(installer.Started());
    ASSERT_TRUE(installer.WaitForOutputText("[0/5]", 30000));

    const std::vector<std::wstring> folders = pc.LaunchersFolders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(ReadFileBytes(folders[0] + L"\\installer_script.bat"),
              ReadFileBytes(SourcePath(L"script\\installer_script.bat")));
    EXPECT_EQ(ReadFileBytes(folders[0] + L"\\zembrali-service.exe"), ReadFileBytes(BuildPath(L"zembrali-service.exe")));
    EXPECT_EQ(ReadFileBytes(folders[0] + L"\\zembrali-uninstall.exe"),
              ReadFileBytes(BuildPath(L"zembrali-uninstall.exe")));
    // The run's outcome file, where the script has begun no step yet.
    EXPECT_TRUE(FileExists(folders[0] + L"\\installer_outcome.txt"));
    EXPECT_EQ(ReadFileBytes(folders[0] + L"\\installer_outcome.txt"), "");
    // The launcher's folder alone: nothing under the launcher's names beside it.
    EXPECT_EQ(standin::DirectoryEntries(pc.TempDir()).size(), 1u);

    pc.ReleaseDownloads();
    const ConsoleProcessResult result = pc.Finish(installer, 60000);
    EXPECT_FALSE(result.timedOut);
    EXPECT_FALSE(DirectoryExists(folders[0]));
}

// A run that ends before the service's steps (here Zadig's download, which
// fails three times) tells the Event Log at which step, and writes no record
// and no entry in Apps & features.
TEST_F(FreshPc, ARunThatEndsBeforeTheCloneReportsItsStepToTheEventLogAndWritesNoRecord)
{
    pc.LetDownloadFail(CashierPc::kZadigUrl, 3, false);
    const ULONGLONG mark = EventLogMark();

    const ConsoleProcessResult result = pc.RunInstallationWithInputFromNul();

    ASSERT_TRUE(EndedWithFailure(result, message::DownloadFailed("zadig.exe")));
    const std::vector<ReportedEvent> events = InstallerEventsSince(mark);
    ASSERT_EQ(events.size(), 1u) << EventsText(events);
    EXPECT_EQ(events[0].EventId(), event::kFailedWithNothingInstalled);
    EXPECT_EQ(events[0].type, EVENTLOG_ERROR_TYPE);
    EXPECT_EQ(events[0].strings, (std::vector<std::wstring>{L"0", kProjectVersion})) << EventsText(events);
    EXPECT_FALSE(CashierPc::KeyExists(CashierPc::kInstallationRecordKey));
    EXPECT_FALSE(CashierPc::KeyExists(CashierPc::kAppsEntryKey));
}

// A standard user's program, or an administrator's without elevation (UAC
// turned off for a standard account, a deployment tool running as a standard
// user): the installer's manifest asks for the rights, and a run that still has
// none ends before it writes, fetches or changes anything.
TEST_F(FreshPc, WithoutAdministratorRightsTheRunEndsAtOnceWithItsLineAndNothingChanges)
{
    const std::wstring earlierFile = std::wstring(CashierPc::kServiceFolder) + L"\\server.js";
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(earlierFile, "// the installed service\n"));
    ConsoleProcessOptions options = pc.InstallerOptions(CashierPc::kInstallerWithFixtureDigests);
    options.withoutAdministratorRights = true;

    const ConsoleProcessResult result = pc.Run(options, 60000);

    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(Lines(result.standardOutput), std::vector<std::string>{message::kNoAdministratorRights})
        << Transcript(result);
    EXPECT_TRUE(pc.Calls().empty()) << "a program ran: " << Utf8(pc.Calls().front().tool);
    EXPECT_TRUE(pc.RequestedDownloads().empty());
    EXPECT_TRUE(standin::DirectoryEntries(pc.TempDir()).empty());
    EXPECT_FALSE(CashierPc::WindowsService().registered);
    EXPECT_FALSE(DirectoryExists(pc.ServiceHome()));
    EXPECT_EQ(ReadFileBytes(earlierFile), "// the installed service\n");
}

TEST_F(ReadyPc, AWholeRunPrintsTheBannersInOrderThenAnEmptyLineAndTheSuccessLineAndWaitsForAKey)
{
    ConsoleProcessOptions options = pc.InstallerOptions(CashierPc::kInstallerWithFixtureDigests);
    options.input = StandardInput::kWrittenByTheTest;
    ConsoleProcess installer(options);
    ASSERT_TRUE(installer.Started());
    ASSERT_TRUE(installer.WaitForOutputText("Install Driver", 60000));
    installer.WriteInput("x");  // Zadig is done: the pause takes one key

    ASSERT_TRUE(installer.WaitForOutputText(kSuccessLine, 240000));
    Sleep(1000);
    EXPECT_FALSE(installer.HasExited()) << "the closing pause did not wait";
    installer.WriteInput("x");
    const ConsoleProcessResult result = pc.Finish(installer, 30000);

    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0u);
    // Each banner begins a line; the one after a pause follows the pause prompt,
    // which the key press ends without a line feed here.
    std::size_t position = 0;
    for (const char* banner : {"[0/5] ", "[1/5] ", "[2/5] ", "[3/5] ", "[4/5] ", "[5/5] "}) {
        position = result.standardOutput.find(banner, position);
        ASSERT_NE(position, std::string::npos) << banner << " missing or out of order:\n" << result.standardOutput;
    }
    const std::vector<std::string> lines = Lines(result.standardOutput.substr(position));
    const auto success = std::find(lines.begin(), lines.end(), kSuccessLine);
    ASSERT_NE(success, lines.end());
    EXPECT_EQ(*(success - 1), "");
    // Then only the interpreter's own pause prompt.
    EXPECT_EQ(lines.end() - success, 2) << Transcript(result);
    EXPECT_FALSE(Contains(result.standardOutput, "Gagal"));
    // Zadig, still open, keeps its checked copy until the next start of Windows.
    EXPECT_EQ(pc.LaunchersFilesKeptPastARestart(), std::vector<std::wstring>{});
}

TEST_F(ReadyPc, AFailureExitShowsNoSuccessLineAndDoesNotWaitForAKey)
{
    pc.TakeGitServerDown();
    ConsoleProcessOptions options = pc.InstallerOptions(CashierPc::kInstallerWithFixtureDigests);
    options.input = StandardInput::kWrittenByTheTest;
    ConsoleProcess installer(options);
    ASSERT_TRUE(installer.WaitForOutputText("Install Driver", 60000));
    installer.WriteInput("x");  // Zadig is done; no further key comes

    const ConsoleProcessResult result = pc.Finish(installer, 30000);

    EXPECT_FALSE(result.timedOut) << "a failure exit waited for a key";
    EXPECT_FALSE(Contains(result.standardOutput, kSuccessLine));
    EXPECT_TRUE(EndedWithFailure(result, message::kCloneFailed));
}

}  // namespace
