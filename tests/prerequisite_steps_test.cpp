// Steps 0 to 2 of a run: Zadig, Node.js 20 and Git, with their verified downloads.

#include "case_name.h"
#include "cashier_pc.h"
#include "operator_messages.h"
#include "pc_processes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const char* const kSuccessLine = message::kSuccess;
const char* const kScriptFailed = message::kScriptFailed;
const std::vector<std::string> kZadigLines = {
    "[0/5] Mengunduh Zadig (installer driver USB untuk printer thermal)...",
    u8"[⚠] Silakan lakukan langkah berikut secara manual:",
    "   1. Pilih perangkat printer thermal USB Anda.",
    "   2. Pilih driver \"WinUSB\" atau \"libusb-win32\".",
    "   3. Klik tombol \"Install Driver\".",
};

// A cashier PC of the test world, and how its run reads.
class CashierPcTest : public ::testing::Test {
protected:

    // The lines from a step's banner up to the next step's banner.
    static std::vector<std::string> StepLines(const ConsoleProcessResult& result, int step)
    {
        const std::string banner = "[" + std::to_string(step) + "/5] ";
        const std::string next = "[" + std::to_string(step + 1) + "/5] ";
        const std::string& output = result.standardOutput;
        const std::size_t start = output.find(banner);
        if (start == std::string::npos) {
            return {};
        }
        const std::size_t end = output.find(next, start);
        return Lines(output.substr(start, end == std::string::npos ? std::string::npos : end - start));
    }

    bool StartDirHas(const wchar_t* file) const { return FileExists(pc.StartDir() + L"\\" + file); }

    CashierPc pc;
};

// A cashier PC without any of the programs that the script installs.
using FreshPc = CashierPcTest;

// A cashier PC with Node.js 20, Git and PM2.
class ReadyPc : public CashierPcTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(pc.InstallPrerequisites()); }
};

TEST_F(ReadyPc, ThePauseWaitsWhileZadigIsOpenAndTheKeyLetsTheRunGoOn)
{
    // With the Git server down the run ends in step 3: what matters here is done by then.
    pc.TakeGitServerDown();
    ConsoleProcessOptions options = pc.InstallerOptions(CashierPc::kInstallerWithFixtureDigests);
    options.keepInputOpen = true;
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
    EXPECT_TRUE(Contains(result.standardOutput, message::kCloneFailed)) << result.standardOutput;
    // Zadig stays open.
    EXPECT_TRUE(ProgramIsRunning(zadigProgram));
}

TEST_F(ReadyPc, OnlyZadigIsFetchedAndTheStepsForNodeAndGitFindThem)
{
    pc.TakeGitServerDown();

    const ConsoleProcessResult result = pc.RunInstallation("x");

    std::vector<std::string> step0 = StepLines(result, 0);
    ASSERT_EQ(step0.size(), kZadigLines.size() + 1) << result.standardOutput;
    step0.pop_back();  // the pause prompt
    EXPECT_EQ(step0, kZadigLines);
    EXPECT_EQ(StepLines(result, 1), (std::vector<std::string>{"[1/5] Mengecek Node.js versi 20...",
                                                              "Ditemukan Node.js versi v20.11.1",
                                                              message::kNode20Present}));
    EXPECT_EQ(StepLines(result, 2),
              (std::vector<std::string>{"[2/5] Mengecek Git...", message::kGitPresent}));
    EXPECT_EQ(pc.RequestedDownloads(), std::vector<std::string>{Utf8(CashierPc::kZadigUrl)});
    EXPECT_TRUE(StartDirHas(L"zadig.exe"));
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
              (std::vector<std::string>{
                  "[1/5] Mengecek Node.js versi 20...", "Mengunduh Node.js v20...",
                  message::kNodeInstalled}));
    EXPECT_EQ(StepLines(result, 2),
              (std::vector<std::string>{"[2/5] Mengecek Git...", "Git tidak ditemukan. Mengunduh..."}));
    ASSERT_NO_FATAL_FAILURE(ExpectTheInstallersRanQuietly(pc));

    // The new programs serve the rest of the same run.
    EXPECT_TRUE(Contains(result.standardOutput, "PM2 tidak ditemukan. Install..."));
    EXPECT_TRUE(Contains(result.standardOutput, kSuccessLine)) << result.standardOutput;
    EXPECT_TRUE(pc.ServiceAnswers());
    for (const wchar_t* file : {L"zadig.exe", L"node20.msi", L"git-installer.exe"}) {
        EXPECT_TRUE(StartDirHas(file)) << Utf8(file);
    }
    EXPECT_FALSE(Contains(result.standardError, "recognize")) << result.standardError;
}

struct OtherNode {
    const char* name;
    const char* version;  // a release of the test world's programs
};

class APcWithAnotherNodeMajor : public CashierPcTest, public ::testing::WithParamInterface<OtherNode> {};

TEST_P(APcWithAnotherNodeMajor, GetsNode20Installed)
{
    ASSERT_NO_FATAL_FAILURE(pc.InstallNode(GetParam().version));
    ASSERT_NO_FATAL_FAILURE(pc.InstallGit());
    // With the Git server down the run ends in step 3: what matters here is done by then.
    pc.TakeGitServerDown();

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_EQ(StepLines(result, 1),
              (std::vector<std::string>{"[1/5] Mengecek Node.js versi 20...",
                                        std::string("Ditemukan Node.js versi ") + GetParam().version,
                                        "Mengunduh Node.js v20...", message::kNodeInstalled}))
        << result.standardOutput;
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

class APcWithABrokenNode : public CashierPcTest, public ::testing::WithParamInterface<BrokenNode> {};

TEST_P(APcWithABrokenNode, GetsNode20Installed)
{
    ASSERT_NO_FATAL_FAILURE(pc.InstallNode());
    ASSERT_NO_FATAL_FAILURE(pc.InstallStandInAs(L"planted_program.exe", pc.NodeFolder() + L"\\node.exe"));
    pc.LetPlantedProgramsExitWith(GetParam().exitCode, /*silent=*/true);
    ASSERT_NO_FATAL_FAILURE(pc.InstallGit());
    pc.TakeGitServerDown();

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_EQ(StepLines(result, 1), (std::vector<std::string>{"[1/5] Mengecek Node.js versi 20...",
                                                              "Ditemukan Node.js versi ", "Mengunduh Node.js v20...",
                                                              message::kNodeInstalled}))
        << result.standardOutput;
    EXPECT_EQ(pc.CallsOf(L"planted").size(), 1u);
    EXPECT_EQ(pc.CallsOf(L"msiexec").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(, APcWithABrokenNode,
                         ::testing::Values(BrokenNode{"PrintsNothing", 0}, BrokenNode{"Fails", 3}),
                         CaseName());

// The last two lines of a run that ended at a download.
void ExpectTheRunEndedWith(const ConsoleProcessResult& result, const char* failureLine)
{
    EXPECT_EQ(result.exitCode, 0u);
    const std::vector<std::string> lines = Lines(result.standardOutput);
    ASSERT_GE(lines.size(), 2u) << result.standardOutput;
    EXPECT_EQ(lines[lines.size() - 2], failureLine) << result.standardOutput;
    EXPECT_EQ(lines.back(), kScriptFailed);
}

struct UnverifiedDownload {
    const char* name;
    const wchar_t* installer;
    const wchar_t* url;
    const wchar_t* served;  // the stand-in whose copy the site serves in place of the file
    const wchar_t* file;
    const char* line;
    const wchar_t* runsIt;  // the stand-in that would run when the file is run
};

class ADownloadWithAnotherDigest : public CashierPcTest, public ::testing::WithParamInterface<UnverifiedDownload> {};

TEST_P(ADownloadWithAnotherDigest, IsDeletedUnrunAndEndsTheRun)
{
    const UnverifiedDownload& c = GetParam();
    pc.ServeDownload(c.url, pc.StandInCopy(c.served));

    const ConsoleProcessResult result = pc.RunInstaller(c.installer, "xx");

    ASSERT_NO_FATAL_FAILURE(ExpectTheRunEndedWith(result, c.line));
    EXPECT_FALSE(FileExists(pc.StartDir() + L"\\" + c.file));
    EXPECT_TRUE(pc.CallsOf(c.runsIt).empty());
    EXPECT_TRUE(pc.CallsOf(L"git").empty());
}

// installer.exe expects the official digests, which no fixture has.
INSTANTIATE_TEST_SUITE_P(
    , ADownloadWithAnotherDigest,
    ::testing::Values(
        UnverifiedDownload{"Zadig", L"installer.exe", CashierPc::kZadigUrl, L"zadig.exe", L"zadig.exe",
                           u8"❌ File zadig.exe tidak cocok dengan checksum SHA-256 yang diharapkan. File dihapus dan "
                           u8"tidak dijalankan.",
                           L"zadig"},
        UnverifiedDownload{"NodePackage", CashierPc::kInstallerWithFixtureDigests, CashierPc::kNodeUrl,
                           L"git-installer.exe", L"node20.msi",
                           u8"❌ File node20.msi tidak cocok dengan checksum SHA-256 yang diharapkan. File dihapus dan "
                           u8"tidak dijalankan.",
                           L"msiexec"},
        UnverifiedDownload{"GitInstaller", CashierPc::kInstallerWithFixtureDigests, CashierPc::kGitUrl, L"zadig.exe",
                           L"git-installer.exe",
                           u8"❌ File git-installer.exe tidak cocok dengan checksum SHA-256 yang diharapkan. File "
                           u8"dihapus dan tidak dijalankan.",
                           L"git-installer"}),
    CaseName());

struct FailedDownload {
    const char* name;
    const wchar_t* url;
    const char* line;
    const wchar_t* wouldRunIt;  // the stand-in that the downloaded file would start
};

class ADownloadThatFails : public CashierPcTest, public ::testing::WithParamInterface<FailedDownload> {};

TEST_P(ADownloadThatFails, EndsTheRunWithTheFilesName)
{
    pc.ServeDownload(GetParam().url, L"FAIL");

    const ConsoleProcessResult result = pc.RunInstallation("xx");

    ASSERT_NO_FATAL_FAILURE(ExpectTheRunEndedWith(result, GetParam().line));
    EXPECT_TRUE(pc.CallsOf(GetParam().wouldRunIt).empty());
    EXPECT_TRUE(pc.CallsOf(L"git").empty());
}

INSTANTIATE_TEST_SUITE_P(
    , ADownloadThatFails,
    ::testing::Values(
        FailedDownload{"Zadig", CashierPc::kZadigUrl,
                       u8"❌ Gagal mengunduh zadig.exe. Periksa koneksi internet lalu jalankan installer lagi.",
                       L"zadig"},
        FailedDownload{"GitInstaller", CashierPc::kGitUrl,
                       u8"❌ Gagal mengunduh git-installer.exe. Periksa koneksi internet lalu jalankan installer "
                       u8"lagi.",
                       L"git-installer"}),
    CaseName());

struct InstallerExit {
    const char* name;
    CashierPc::Installer installer;
    int code;
    const char* failureLine;
};

// Windows Installer's "done, restart later" (3010) and "done, restarting" (1641).
class AnInstallerThatAsksForARestart : public CashierPcTest, public ::testing::WithParamInterface<int> {};

TEST_P(AnInstallerThatAsksForARestart, HasInstalledNodeAndTheRunGoesOn)
{
    pc.SetInstallerExitCode(CashierPc::Installer::kNodeJsPackage, GetParam());
    // With the Git server down a run that goes on ends in step 3.
    pc.TakeGitServerDown();

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_TRUE(HasLine(Lines(result.standardOutput), message::kNodeInstalled)) << result.standardOutput;
    ASSERT_NO_FATAL_FAILURE(ExpectTheRunEndedWith(result, message::kCloneFailed));
}

INSTANTIATE_TEST_SUITE_P(, AnInstallerThatAsksForARestart, ::testing::Values(3010, 1641),
                         [](const auto& info) { return "ExitCode" + std::to_string(info.param); });

class AnInstallerThatFails : public CashierPcTest, public ::testing::WithParamInterface<InstallerExit> {};

TEST_P(AnInstallerThatFails, EndsTheRunWithItsExitCode)
{
    pc.SetInstallerExitCode(GetParam().installer, GetParam().code);

    const ConsoleProcessResult result = pc.RunInstallation();

    ASSERT_NO_FATAL_FAILURE(ExpectTheRunEndedWith(result, GetParam().failureLine));
    EXPECT_TRUE(pc.CallsOf(L"git").empty());
}

INSTANTIATE_TEST_SUITE_P(
    , AnInstallerThatFails,
    ::testing::Values(InstallerExit{"Msiexec", CashierPc::Installer::kNodeJsPackage, 1603,
                                    u8"❌ Instalasi Node.js gagal: msiexec keluar dengan kode 1603. Jalankan installer "
                                    u8"sebagai Administrator."},
                      InstallerExit{"GitInstaller", CashierPc::Installer::kGit, 1,
                                    u8"❌ Instalasi Git gagal: git-installer.exe keluar dengan kode 1. Jalankan "
                                    u8"installer sebagai Administrator."}),
    CaseName());

TEST_F(ReadyPc, AStartingDirectoryWithoutWriteAccessEndsTheRunInStepZero)
{
    // Made immutable (chattr +i) by the test run's set-up: even root cannot write.
    const std::wstring readOnly = BuildPath(L"readonly-start");
    ASSERT_TRUE(DirectoryExists(readOnly));
    ConsoleProcessOptions options = pc.InstallerOptions(CashierPc::kInstallerWithFixtureDigests);
    options.workingDirectory = readOnly;
    options.standardInput = "xx";

    const ConsoleProcessResult result = pc.Run(options, 60000);

    const std::vector<std::string> lines = Lines(result.standardOutput);
    ASSERT_EQ(lines.size(), 3u) << result.standardOutput;
    EXPECT_EQ(lines[0], kZadigLines[0]);
    EXPECT_EQ(lines[1], u8"❌ Gagal mengunduh zadig.exe. Periksa koneksi internet lalu jalankan installer lagi.");
    EXPECT_EQ(lines[2], kScriptFailed);
    EXPECT_TRUE(Contains(result.standardError, "is denied")) << result.standardError;
}

}  // namespace
