#include "cashier_pc.h"

#include "node_layout.h"
#include "pc_processes.h"
#include "pm2_list.h"
#include "service_probe.h"
#include "standin.h"
#include "transcript.h"
#include "unique_handle.h"
#include "world_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

// Read by RunValue for the one value named kRunValueName; RunValuesResurrectingPm2 scans every
// value under it.
const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kRunValueName[] = L"zembrali";
const wchar_t kServiceName[] = L"zembrali";
// ServiceRegistryTexts collects everything below this key, and ServicesNodeProgram reads its
// Parameters subkey.
const wchar_t kServiceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\zembrali";
// The installer's record of the service's folder, under HKLM.
const wchar_t kServiceFolderValue[] = L"ServiceFolder";
// The claims of the test PCs' service ports, in the machine's /tmp: a port is
// one for the whole machine, whichever suites run beside each other.
const wchar_t kServicePortClaims[] = L"Z:\\tmp\\zembrali-test-service-ports";

// A text value of the registry; empty where there is none.
std::wstring RegistryText(HKEY root, const wchar_t* key, const wchar_t* value)
{
    // The size goes in as bytes, 2048 here. RRF_RT_REG_SZ limits the type, so a value of another
    // type, a missing one or one too long for the buffer all read as empty.
    wchar_t data[1024];
    DWORD size = sizeof data;
    if (RegGetValueW(root, key, value, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS) {
        return {};
    }
    return data;
}

// A text value of the installation's record, as a run writes it.
void WriteRecordText(const wchar_t* value, const std::wstring& text)
{
    // The size counts the terminating null: "abc" is written as 8 bytes. An ASSERT here only
    // returns from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, CashierPc::kInstallationRecordKey, value, REG_SZ, text.c_str(),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS)
        << Utf8(value);
}

// A version's node.exe in the programs' cache: "18.0.0" gives node\18.0.0\node.exe.
std::wstring NodeProgram(const std::string& version)
{
    return TestProgramsPath(L"node\\" + Wide(version) + L"\\node.exe");
}

// Replaces each %NAME% with the PC's environment value. A name with an empty value keeps its
// percent signs, and text after an unpaired percent is copied as it stands. With A=C:\n and B
// unset, "%A%\x;%B%" becomes "C:\n\x;%B%".
std::wstring ExpandedWith(const std::wstring& text, const TestPc& pc)
{
    std::wstring expanded;
    std::size_t next = 0;
    while (next < text.size()) {
        const std::size_t open = text.find(L'%', next);
        // With no opening percent, close is npos too, so the rest of the text is copied unchanged.
        const std::size_t close = open == std::wstring::npos ? open : text.find(L'%', open + 1);
        if (close == std::wstring::npos) {
            expanded += text.substr(next);
            break;
        }
        const std::wstring name = text.substr(open + 1, close - open - 1);
        const std::wstring value = pc.Env(name);
        // Appends the text before the opening percent, then either the value or the whole %NAME%
        // untouched. Scanning resumes after the closing percent either way.
        expanded += text.substr(next, open - next) + (value.empty() ? text.substr(open, close - open + 1) : value);
        next = close + 1;
    }
    return expanded;
}

// Ends the service's program, and with it every process of its job, and removes
// the service from the service manager.
void RemoveService()
{
    // If the manager or the service cannot be opened, nothing is done, as when no service is
    // registered. The process is ended before DeleteService, which only marks a service that still
    // runs for deletion.
    const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    const SC_HANDLE service = manager != nullptr ? OpenServiceW(manager, kServiceName, SERVICE_ALL_ACCESS) : nullptr;
    if (service != nullptr) {
        SERVICE_STATUS_PROCESS status{};
        DWORD needed = 0;
        // A process id of 0 means the service has no running program to end.
        if (QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                                 &needed) &&
            status.dwProcessId != 0) {
            UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, status.dwProcessId));
            if (process.IsValid() && TerminateProcess(process.Get(), 1)) {
                // Waits at most ten seconds for the program to exit; the deletion goes ahead
                // whether or not it has.
                WaitForSingleObject(process.Get(), 10000);
            }
        }
        DeleteService(service);
        CloseServiceHandle(service);
    }
    if (manager != nullptr) {
        CloseServiceHandle(manager);
    }
}

// What a registry key and its subkeys hold: every value's name and, for text
// values, its text.
void CollectRegistryTexts(HKEY key, std::vector<std::wstring>& texts)
{
    // Appends each value's name, followed by its text for text types, then each subkey's name
    // followed by its own contents, depth first. Values of other types add only their name.
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        DWORD nameLength = 16384;
        std::vector<BYTE> data(65536);
        // The buffer is zeroed and passed two wide characters short, so a stored string always
        // ends in nulls. The loop stops at the first value that cannot be read, not only at the
        // end of the values.
        DWORD dataSize = static_cast<DWORD>(data.size() - 2 * sizeof(wchar_t));
        DWORD type = 0;
        if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data.data(), &dataSize) != ERROR_SUCCESS) {
            break;
        }
        texts.emplace_back(name, nameLength);
        if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
            const auto* text = reinterpret_cast<const wchar_t*>(data.data());
            // dataSize includes the stored terminators, and nulls become newlines. REG_MULTI_SZ
            // "a\0b\0\0" therefore gives "a\nb\n\n".
            std::wstring value(text, dataSize / sizeof(wchar_t));
            for (wchar_t& character : value) {
                if (character == L'\0') {
                    character = L'\n';
                }
            }
            texts.push_back(value);
        }
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = 256;
        if (RegEnumKeyExW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        HKEY subkey = nullptr;
        // A subkey that cannot be opened is left out along with its name.
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &subkey) == ERROR_SUCCESS) {
            texts.emplace_back(name, nameLength);
            CollectRegistryTexts(subkey, texts);
            RegCloseKey(subkey);
        }
    }
}

// Kept in the world's folder, so a PC of a later test program reads the same port back in
// ServicePort.
std::wstring PortFile(const TestPc& pc) { return pc.WorldDir() + L"\\service-port.txt"; }

// The integrity of a package in an npm lockfile ("node_modules/pm2"), as the
// bytes of its SHA-512 digest; empty when the lockfile has none for it.
std::string LockedDigest(const std::string& lockfile, const std::string& package)
{
    // Finds the package's entry, then the first integrity field from there onwards. The result is
    // empty when either is missing or the value has no closing quote.
    const std::size_t entry = lockfile.find("\"" + package + "\": {");
    const std::string key = "\"integrity\": \"sha512-";
    const std::size_t field = entry == std::string::npos ? entry : lockfile.find(key, entry);
    const std::size_t end = field == std::string::npos ? field : lockfile.find('"', field + key.size());
    if (end == std::string::npos) {
        return {};
    }
    // Decodes base64: each character adds 6 bits, and a byte is emitted once 8 have gathered.
    // Decoding stops at '=' or any character outside the alphabet. "QQ==" gives 16, then 1040 with
    // 12 bits, so byte 1040>>4 = 65 is emitted. An 88-character SHA-512 value yields 64 bytes.
    const std::string base64 = lockfile.substr(field + key.size(), end - field - key.size());
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned int buffer = 0;
    int bits = 0;
    for (const char character : base64) {
        const std::size_t value = alphabet.find(character);
        if (value == std::string::npos) {
            break;
        }
        buffer = (buffer << 6) | static_cast<unsigned int>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return bytes;
}

// Where npm's cache keeps the content with that SHA-512 digest.
std::wstring CachedContent(const std::wstring& cache, const std::string& digest)
{
    // Lowercase hex of the digest, split into the cache's folders: a digest starting ab cd ef
    // gives sha512\ab\cd\ef….
    std::string hex;
    for (const unsigned char byte : digest) {
        hex += "0123456789abcdef"[byte >> 4];
        hex += "0123456789abcdef"[byte & 15];
    }
    return cache + L"\\_cacache\\content-v2\\sha512\\" + Wide(hex.substr(0, 2)) + L"\\" + Wide(hex.substr(2, 2)) +
           L"\\" + Wide(hex.substr(4));
}

}  // namespace

CashierPc::CashierPc() { SetUpCashierPc(); }

// Both constructors finish with the same set-up, so the cashier state never depends on which
// TestPc constructor ran.
CashierPc::CashierPc(const std::wstring& name, PcLife life) : TestPc(name, life) { SetUpCashierPc(); }

void CashierPc::SetUpCashierPc()
{
    // Windows' own tools that this machine lacks or only has as stubs.
    InstallStandIn(L"where.exe");
    InstallStandIn(L"findstr.exe");
    InstallStandIn(L"icacls.exe");
    InstallStandIn(L"powershell.exe");
    InstallStandIn(L"msiexec.exe");
    for (const wchar_t* program : {L"zadig.exe", L"git-installer.exe", L"git.exe"}) {
        InstallStandInAs(program, StandInCopy(program));
    }
    // Each ServeDownload rewrites the whole download table from downloads_.
    ServeDownload(kZadigUrl, StandInCopy(L"zadig.exe"));
    ServeDownload(kNodeUrl, SourcePath(L"tests\\fixtures\\downloads\\node-v20.20.2-x64.msi"));
    ServeDownload(kGitUrl, StandInCopy(L"git-installer.exe"));
    WriteSetting(standin::setting::kGitServerUrl, Utf8(kRepositoryUrl));
    WriteSetting(standin::setting::kGitServerAccount, Utf8(std::wstring(kUser) + L":" + kToken));
    ServeRepository(L"service_repo");
    WriteSetting(standin::setting::kStandInPrograms, Utf8(Root() + L"\\programs"));
    WriteSetting(standin::setting::kNodeJsLayout, Utf8(NodePackageLayout()));
    SetEnv(L"USER", kUser);
    SetEnv(L"TOKEN", kToken);
    // npm installs from the packages that the set-up fetched: this machine's
    // Windows programs reach no network.
    // npm writes to its cache even offline: each PC has its own index, and links
    // to the packages themselves, which npm only ever reads or replaces.
    const std::wstring npmCache = Root() + L"\\npm-cache";
    // An ASSERT failure returns from SetUpCashierPc and leaves the npm settings and PORT below
    // unset.
    ASSERT_TRUE(standin::CopyTree(TestProgramsPath(L"npm-cache\\_cacache\\index-v5"), npmCache + L"\\_cacache\\index-v5") &&
                standin::LinkTree(TestProgramsPath(L"npm-cache\\_cacache\\content-v2"),
                                  npmCache + L"\\_cacache\\content-v2"))
        << "cannot lay out the npm cache";
    SetEnv(L"npm_config_cache", npmCache);
    SetEnv(L"npm_config_logs_dir", Root() + L"\\npm-logs");
    SetEnv(L"npm_config_offline", L"true");
    // The date at which the set-up resolved those packages: npm picks the same.
    SetEnv(L"npm_config_before", Wide(standin::SplitLines(ReadFileBytes(TestProgramsPath(L"npm-before.txt"))).at(0)));
    SetEnv(L"npm_config_update_notifier", L"false");
    // The port on which the service fixture listens.
    SetEnv(L"PORT", ServicePort());
    // A PC kept from an earlier program keeps the service and records that its run left, so later
    // checks see them.
    if (!Life().madeEarlier) {
        CleanPcWideState();
    }
}

std::wstring CashierPc::ServicePort() const
{
    // For a PC made earlier, the port comes from its file, which must hold exactly one line;
    // otherwise the port is empty.
    if (Life().madeEarlier) {
        const std::vector<std::string> lines = Lines(ReadFileBytes(PortFile(*this)));
        EXPECT_EQ(lines.size(), 1u) << "the PC of an earlier test program kept no port";
        return lines.empty() ? std::wstring() : Wide(lines[0]);
    }
    // The seed comes from the PC's root path, and the claim is made in the machine-wide file. The
    // port is stored so that later programs using this PC reuse it.
    const auto seed = static_cast<unsigned int>(std::hash<std::wstring>{}(Root()));
    const std::wstring port = std::to_wstring(ClaimLoopbackPort(kServicePortClaims, seed));
    WriteFileBytes(PortFile(*this), Utf8(port) + "\n");
    return port;
}

CashierPc::~CashierPc()
{
    // A PC that goes on to a later program keeps its processes and machine-wide state.
    if (Life().goesOnLater) {
        return;
    }
    // PM2 and every other process below the PC's root end before the shared state is removed.
    EndPm2();
    CleanPcWideState();
}

void CashierPc::CleanPcWideState() const
{
    // Ends processes of any test PC, not only this one, before removing folders and keys they may
    // still use.
    EndProcessesBelow(BuildPath(L"testpcs"));
    RemoveService();
    // EXPECT rather than ASSERT: a failure is reported, but the remaining state is still cleaned.
    EXPECT_TRUE(RemoveTree(kServiceFolder)) << "the service folder of an earlier test cannot be removed";
    EXPECT_TRUE(RemoveTree(kNewCloneFolder)) << "the new clone of an earlier test cannot be removed";
    EXPECT_TRUE(RemoveTree(kPreviousVersionFolder)) << "the previous version of an earlier test cannot be removed";
    EXPECT_TRUE(RemoveTree(kFailedVersionFolder)) << "the failed version of an earlier test cannot be removed";
    DeleteRunValue();
    // Results are ignored, since a missing key is the usual case on a fresh machine.
    for (const wchar_t* key : {kInstallationRecordKey, kAppsEntryKey, kEventSourceKey}) {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, key);
    }
    // PATH entries that an earlier test PC's Node.js left.
    standin::RemoveFromRegistryPath(HKEY_LOCAL_MACHINE, standin::kSystemEnvironmentKey, BuildPath(L"testpcs"));
    standin::RemoveFromRegistryPath(HKEY_CURRENT_USER, standin::kUserEnvironmentKey, BuildPath(L"testpcs"));
}

// The prepared Node.js layout, named after kNodeRelease.
std::wstring CashierPc::NodePackageLayout() { return TestProgramsPath(L"nodejs-" + Wide(kNodeRelease)); }

void CashierPc::InstallNode(const std::string& version)
{
    // Lays out kNodeRelease in any case; another version only swaps node.exe afterwards.
    ASSERT_TRUE(standin::LayOutNodeJs(NodePackageLayout(), ProgramFiles(), AppData())) << "cannot lay out Node.js";
    if (version != kNodeRelease) {
        // CopyFileW with TRUE refuses to overwrite, so the delete must succeed first.
        const std::wstring program = NodeFolder() + L"\\node.exe";
        // A link into the programs' cache: never written through.
        ASSERT_TRUE(DeleteFileW(program.c_str()) && CopyFileW(NodeProgram(version).c_str(), program.c_str(), TRUE))
            << "no node.exe " << version << ": error " << GetLastError();
    }
    // The Node folder goes on PATH with a trailing backslash, then npm's global folder.
    AddToPath(NodeFolder() + L"\\");
    AddToPath(GlobalNpmFolder());
}

void CashierPc::InstallGit()
{
    const std::wstring folder = ProgramFiles() + L"\\Git\\cmd";
    InstallStandInAs(L"git.exe", folder + L"\\git.exe");
    AddToPath(folder);
}

void CashierPc::InstallPm2()
{
    // Links PM2's prepared tree into the service's PM2 folder and records the service folder in
    // the installation record.
    ASSERT_TRUE(standin::LinkTree(BuildPath(L"pm2-template"), Pm2Folder())) << "cannot lay out PM2";
    ASSERT_NO_FATAL_FAILURE(RecordTheServiceFolder());
}

void CashierPc::RecordTheServiceFolder() const
{
    ASSERT_NO_FATAL_FAILURE(WriteRecordText(kServiceFolderValue, ServiceHome()));
}

void CashierPc::RecordTheCommitThatRuns(const std::wstring& commit, const std::wstring& version)
{
    // Writes both values into the installation record under HKLM; the first failure stops the
    // second.
    ASSERT_NO_FATAL_FAILURE(WriteRecordText(L"ServiceCommit", commit));
    ASSERT_NO_FATAL_FAILURE(WriteRecordText(L"ServiceVersion", version));
}

std::wstring CashierPc::RecordedServiceFolder()
{
    return RegistryText(HKEY_LOCAL_MACHINE, kInstallationRecordKey, kServiceFolderValue);
}

void CashierPc::InstallPm2InTheUsersProfile()
{
    // Here PM2 lands in the user's global npm folder instead of the service's.
    ASSERT_TRUE(standin::LinkTree(BuildPath(L"pm2-template"), GlobalNpmFolder())) << "cannot lay out PM2";
    // "npm install -g" puts the command shim beside node_modules: the one that
    // npm wrote among the project's commands, pointed there.
    std::string shim = ReadFileBytes(GlobalNpmFolder() + L"\\node_modules\\.bin\\pm2.cmd");
    const std::string target = "\\..\\pm2\\bin\\pm2";
    const std::size_t at = shim.find(target);
    ASSERT_NE(at, std::string::npos) << shim;
    // The shim from .bin pointed one folder up; beside node_modules it must point into it.
    // "\..\pm2\bin\pm2" becomes "\node_modules\pm2\bin\pm2".
    shim.replace(at, target.size(), "\\node_modules\\pm2\\bin\\pm2");
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(GlobalNpmFolder() + L"\\pm2.cmd", shim));
}

void CashierPc::InstallPrerequisites()
{
    ASSERT_NO_FATAL_FAILURE(InstallNode());
    ASSERT_NO_FATAL_FAILURE(InstallGit());
    ASSERT_NO_FATAL_FAILURE(InstallPm2());
}

void CashierPc::ServeRepository(const std::wstring& fixture)
{
    WriteSetting(standin::setting::kGitServerFixture, Utf8(SourcePath(L"tests\\fixtures\\" + fixture)));
}

void CashierPc::LetGitServerRefuseTheToken()
{
    // Replaces the accepted account with kUser and a fixed 40-digit token.
    WriteSetting(standin::setting::kGitServerAccount,
                 Utf8(std::wstring(kUser) + L":" + L"ffffffffffffffffffffffffffffffffffffffff"));
}

void CashierPc::TakeGitServerDown() { SetFlag(standin::setting::kGitServerDown); }

void CashierPc::LetTheConnectionDropDuringTheClone() { SetFlag(standin::setting::kGitServerDropsTheClone); }

void CashierPc::LetGitServerAccept(const std::string& user, const std::string& token)
{
    WriteSetting(standin::setting::kGitServerAccount, user + ":" + token);
}

void CashierPc::LetGitReportVersion(const std::string& version)
{
    WriteSetting(standin::setting::kGitVersion, version);
}

void CashierPc::SetInstallerExitCode(Installer installer, int exitCode)
{
    // Any installer other than kNodeJsPackage sets the Git installer's exit code.
    WriteSetting(installer == Installer::kNodeJsPackage ? standin::setting::kMsiexecExitCode
                                                        : standin::setting::kGitInstallerExitCode,
                 std::to_string(exitCode));
}

void CashierPc::LetPm2PrintStartupLines(const std::string& output)
{
    WriteSetting(standin::setting::kPm2StartupOutput, output);
}

void CashierPc::LetTheNpmCacheServeAnotherPm2()
{
    // Looks up PM2's and ms's tarballs in this PC's cache through their digests in the PM2
    // lockfile.
    const std::string lockfile = ReadFileBytes(SourcePath(L"pm2\\package-lock.json"));
    const std::wstring cache = Env(L"npm_config_cache");
    const std::wstring pm2 = CachedContent(cache, LockedDigest(lockfile, "node_modules/pm2"));
    const std::string other = ReadFileBytes(CachedContent(cache, LockedDigest(lockfile, "node_modules/ms")));
    ASSERT_TRUE(FileExists(pm2) && !other.empty()) << "no cached PM2 or ms tarball in " << Utf8(cache);
    // A link into the programs' cache: removed, never written through.
    ASSERT_TRUE(DeleteFileW(pm2.c_str())) << "error " << GetLastError();
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(pm2, other));
}

void CashierPc::LetFolderRightsFail(const std::wstring& folder)
{
    // The setting is the folder followed by a newline.
    WriteSetting(standin::setting::kFolderRightsRefused, Utf8(folder) + "\n");
}

void CashierPc::LetAUserWriteIntoAFolderBeforeItsRights(const std::wstring& folder, const std::wstring& file)
{
    // Folder and file, tab-separated, on one line.
    WriteSetting(standin::setting::kFolderWrittenBeforeItsRights, Utf8(folder + L"\t" + file) + "\n");
}

void CashierPc::LetNpmTakeTwentySecondsLonger()
{
    ASSERT_NO_FATAL_FAILURE(InstallStandInAs(L"npm-taking-twenty-seconds-longer.cmd", BinDir() + L"\\npm.cmd"));
}

bool CashierPc::SlowNpmIsWorking() const
{
    return FileExists(WorldDir() + L"\\" + standin::setting::kSlowNpmRunning);
}

void CashierPc::ServeDownload(const std::wstring& url, const std::wstring& source)
{
    // Keyed by URL, so serving a URL again replaces its source.
    downloads_[url] = source;
    WriteDownloads();
}

void CashierPc::WriteDownloads()
{
    std::wstring table;
    for (const auto& [url, source] : downloads_) {
        table += url + L"\t" + source + L"\n";
    }
    WriteSetting(standin::setting::kDownloads, Utf8(table));
}

void CashierPc::ReleaseDownloads() { SetFlag(standin::setting::kDownloadsReleased); }

void CashierPc::LetDownloadFail(const std::wstring& url, int times, bool leavesPartialFile)
{
    // Failures accumulate, and each call rewrites the whole setting. A URL failing twice with a
    // partial file adds a line ending "\t2\tpartial".
    downloadFailures_ +=
        Utf8(url) + "\t" + std::to_string(times) + "\t" + (leavesPartialFile ? "partial" : "nothing") + "\n";
    WriteSetting(standin::setting::kDownloadFailures, downloadFailures_);
}

std::vector<std::string> CashierPc::RequestedDownloads() const
{
    return Lines(ReadFileBytes(WorldDir() + L"\\downloads.log"));
}

ConsoleProcessResult CashierPc::RunInstallation(const std::string& keys)
{
    return RunInstaller(kInstallerWithFixtureDigests, keys);
}

ConsoleProcessResult CashierPc::RunInstallationWithInputFromNul()
{
    // Standard input from NUL, so any wait for a key gets end of input. The run is limited to
    // 300000 ms.
    ConsoleProcessOptions options = InstallerOptions(kInstallerWithFixtureDigests);
    options.input = StandardInput::kNul;
    return Run(options, 300000);
}

std::vector<Pm2Process> CashierPc::Pm2Processes() const
{
    // A failing pm2 jlist is reported, but its output is still parsed.
    const ConsoleProcessResult list = RunCommand(L"pm2 jlist");
    EXPECT_EQ(list.exitCode, 0u) << "pm2 jlist:\n" << list.standardOutput << list.standardError;
    return ParsePm2List(*this, list.standardOutput);
}

std::string CashierPc::Pm2SavedList() const { return ReadFileBytes(Pm2Home() + L"\\dump.pm2"); }

// Names in the order that PM2's dump file keeps them.
std::vector<std::wstring> CashierPc::Pm2SavedNames() const
{
    std::vector<std::wstring> names;
    for (const Pm2Process& process : ParsePm2List(*this, Pm2SavedList())) {
        names.push_back(process.name);
    }
    return names;
}

ConsoleProcessResult CashierPc::AskPm2Daemon(const std::wstring& question) const
{
    // Node from the prepared layout runs pm2_daemon.js with the PM2 module and the question as
    // arguments, for at most a minute.
    return Run(ProgramOptions(NodePackageLayout() + L"\\node.exe",
                              L"\"" + SourcePath(L"tests\\harness\\pm2_daemon.js") + L"\" \"" + Pm2Folder() +
                                  L"\\node_modules\\pm2\" " + question),
               60000);
}

bool CashierPc::Pm2DaemonRuns() const
{
    const ConsoleProcessResult answer = AskPm2Daemon(L"running");
    // Exit code 0 means the daemon runs and 2 means it does not. Any other code is reported as a
    // failure and reads as not running.
    EXPECT_TRUE(answer.exitCode == 0 || answer.exitCode == 2) << "cannot ask PM2 for its daemon:\n" << Transcript(answer);
    return answer.exitCode == 0;
}

std::vector<std::wstring> CashierPc::Pm2DaemonEnvironment() const
{
    const ConsoleProcessResult report = AskPm2Daemon(L"environment");
    EXPECT_EQ(report.exitCode, 0u) << "cannot read the environment of PM2's daemon:\n" << Transcript(report);
    std::vector<std::wstring> environment;
    for (const std::string& line : Lines(report.standardOutput)) {
        environment.push_back(Wide(line));
    }
    return environment;
}

std::wstring CashierPc::Pm2DaemonCurrentDirectory() const
{
    // A process id of 0 means pm2.pid was missing or held something other than digits.
    const DWORD processId = Pm2DaemonProcessId();
    if (processId == 0) {
        ADD_FAILURE() << "PM2's pm2.pid holds no process id: \"" << ReadFileBytes(Pm2Home() + L"\\pm2.pid") << "\"";
        return {};
    }
    std::wstring directory;
    std::wstring error;
    if (!ReadCurrentDirectory(static_cast<DWORD>(processId), directory, error)) {
        ADD_FAILURE() << "cannot read the current directory of PM2's daemon: " << Utf8(error);
        return {};
    }
    return directory;
}

std::string CashierPc::Pm2TreeDifferences() const
{
    const ConsoleProcessResult check =
        Run(ProgramOptions(NodePackageLayout() + L"\\node.exe",
                           L"\"" + SourcePath(L"tests\\harness\\lockfile_tree.js") + L"\" \"" + Pm2Folder() + L"\""),
            60000);
    // Exit codes 0 and 1 are both expected; both output streams are returned together.
    EXPECT_TRUE(check.exitCode == 0 || check.exitCode == 1) << Transcript(check);
    return check.standardOutput + check.standardError;
}

ConsoleProcessResult CashierPc::Pm2FolderListedByNpm() const
{
    // Lists the whole dependency tree of the service's PM2 folder.
    return RunCommand(L"npm ls --all --prefix \"" + Pm2Folder() + L"\"");
}

// Ends every process below the PC's root, not only PM2's.
void CashierPc::EndPm2() const { EndProcessesBelow(Root()); }

// Zadig runs from the launcher's folder, in the temporary directory.
void CashierPc::CloseZadig() const { EndProcessesBelow(TempDir()); }

std::vector<CashierPc::FolderRightsCall> CashierPc::FolderRightsCalls() const
{
    std::vector<FolderRightsCall> calls;
    // Each line holds form, folder and optionally entries, tab-separated. Entries are split on
    // '|': "grant\tC:\x\ta|b" gives entries a and b. at(1) throws on a line with one field.
    for (const std::string& line : Lines(ReadFileBytes(WorldDir() + L"\\" + standin::setting::kFolderRightsRecord))) {
        const std::vector<std::wstring> fields = standin::SplitFields(Wide(line), L'\t');
        FolderRightsCall call;
        call.form = fields.at(0);
        call.folder = fields.at(1);
        if (fields.size() > 2 && !fields[2].empty()) {
            call.entries = standin::SplitFields(fields[2], L'|');
        }
        calls.push_back(call);
    }
    return calls;
}

std::string CashierPc::ServiceResponse(const std::string& path, DWORD waitMilliseconds) const
{
    // std::stoi throws when PORT is empty or not a number.
    return HttpGet(static_cast<unsigned short>(std::stoi(Env(L"PORT"))), path, waitMilliseconds);
}

bool CashierPc::ServiceAnswers(DWORD waitMilliseconds) const
{
    // The service answers when its response starts with the "receipt-printer-service up " prefix;
    // rfind at 0 tests that start only.
    return ServiceResponse("/", waitMilliseconds).rfind("receipt-printer-service up ", 0) == 0;
}

std::wstring CashierPc::LogonPath() const
{
    // The system PATH, then the user PATH, each expanded with the PC's environment. The ';' is
    // added only when a user PATH exists.
    const std::wstring system = standin::RegistryPath(HKEY_LOCAL_MACHINE, standin::kSystemEnvironmentKey);
    const std::wstring user = standin::RegistryPath(HKEY_CURRENT_USER, standin::kUserEnvironmentKey);
    return ExpandedWith(system, *this) + (user.empty() ? L"" : L";" + ExpandedWith(user, *this));
}

// An administrator's Command Prompt with PM2's home set and the service's PM2
// first on PATH, as docs/support.md says.
std::vector<std::wstring> CashierPc::ProgramEnvironment() const
{
    // PM2_HOME is appended, and PATH gets PM2's commands first plus every registered folder it
    // lacks. Case is ignored when comparing. With PATH=A;B and registered A;C, the result is <PM2
    // commands>;A;B;C.
    std::vector<std::wstring> environment = EnvironmentBlock();
    const std::vector<std::wstring> registered = standin::SplitFields(LogonPath(), L';');
    environment.push_back(L"PM2_HOME=" + Pm2Home());
    for (std::wstring& entry : environment) {
        if (entry.rfind(L"PATH=", 0) != 0) {
            continue;
        }
        entry = L"PATH=" + Pm2Commands() + L";" + entry.substr(5);
        // Computed after the PM2 prefix, so a registered folder equal to it is not added twice.
        const std::vector<std::wstring> present = standin::SplitFields(entry.substr(5), L';');
        for (const std::wstring& directory : registered) {
            const bool known = std::any_of(present.begin(), present.end(), [&](const std::wstring& other) {
                return standin::EqualsIgnoringCase(other, directory);
            });
            if (!directory.empty() && !known) {
                entry += L";" + directory;
            }
        }
    }
    return environment;
}

std::wstring CashierPc::RunValue()
{
    // Empty when the value is missing.
    return RegistryText(HKEY_CURRENT_USER, kRunKey, kRunValueName);
}

int CashierPc::RunValuesResurrectingPm2()
{
    HKEY key = nullptr;
    // No Run key means no value resurrects PM2.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return 0;
    }
    int count = 0;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = 256;
        wchar_t data[1024] = {};
        // One wide character short of the zeroed buffer, so std::wstring(data) always finds a
        // terminator.
        DWORD dataSize = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize) !=
            ERROR_SUCCESS) {
            break;
        }
        // Counts text values of any name that contain "pm2 resurrect".
        if (type == REG_SZ && std::wstring(data).find(L"pm2 resurrect") != std::wstring::npos) {
            ++count;
        }
    }
    RegCloseKey(key);
    return count;
}

std::vector<std::wstring> CashierPc::FoldersOnDriveC()
{
    std::vector<std::wstring> folders;
    // Directory names only, sorted so results compare independently of listing order.
    for (const standin::DirectoryEntry& entry : standin::DirectoryEntries(L"C:")) {
        if (entry.isDirectory) {
            folders.push_back(entry.name);
        }
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

// The result is ignored: a missing value is already the wanted state.
void CashierPc::DeleteRunValue() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kRunValueName); }

void CashierPc::SetRunValue(const std::wstring& command)
{
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, kRunValueName, REG_SZ, command.c_str(),
                              static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

CashierPc::ServiceRecord CashierPc::WindowsService()
{
    ServiceRecord record;
    // Connect and query rights suffice here, unlike RemoveService's full access.
    const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    const SC_HANDLE service =
        manager != nullptr ? OpenServiceW(manager, kServiceName, SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS) : nullptr;
    if (service != nullptr) {
        record.registered = true;
        // One 8 KB buffer serves both queries. When a query fails, as when it needs more room, its
        // fields keep their defaults.
        std::vector<BYTE> buffer(8192);
        DWORD needed = 0;
        if (QueryServiceConfigW(service, reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data()),
                                static_cast<DWORD>(buffer.size()), &needed)) {
            const auto* config = reinterpret_cast<const QUERY_SERVICE_CONFIGW*>(buffer.data());
            record.startType = config->dwStartType;
            record.commandLine = config->lpBinaryPathName != nullptr ? config->lpBinaryPathName : L"";
            record.account = config->lpServiceStartName != nullptr ? config->lpServiceStartName : L"";
            record.displayName = config->lpDisplayName != nullptr ? config->lpDisplayName : L"";
        }
        if (QueryServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, buffer.data(), static_cast<DWORD>(buffer.size()),
                                 &needed)) {
            const auto* description = reinterpret_cast<const SERVICE_DESCRIPTIONW*>(buffer.data());
            record.description = description->lpDescription != nullptr ? description->lpDescription : L"";
        }
        SERVICE_STATUS_PROCESS status{};
        if (QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                                 &needed)) {
            record.state = status.dwCurrentState;
            record.processId = status.dwProcessId;
        }
        CloseServiceHandle(service);
    }
    if (manager != nullptr) {
        CloseServiceHandle(manager);
    }
    return record;
}

bool CashierPc::WaitForServiceState(DWORD state, DWORD timeoutMilliseconds)
{
    // Polls WindowsService until the state matches, and returns whether it did before the timeout.
    return WaitUntil([state] { return WindowsService().state == state; }, timeoutMilliseconds);
}

std::wstring CashierPc::ServicesNodeProgram()
{
    // The Node program recorded under the service key's Parameters subkey.
    const std::wstring key = std::wstring(kServiceKey) + L"\\Parameters";
    return RegistryText(HKEY_LOCAL_MACHINE, key.c_str(), L"NodeProgram");
}

std::vector<std::wstring> CashierPc::ServiceRegistryTexts()
{
    std::vector<std::wstring> texts;
    HKEY key = nullptr;
    // Empty when the service key does not exist.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServiceKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        CollectRegistryTexts(key, texts);
        RegCloseKey(key);
    }
    return texts;
}

ConsoleProcessResult CashierPc::RunSc(const std::wstring& arguments) const { return RunCommand(L"sc " + arguments); }

DWORD CashierPc::ServicesPm2Check() const
{
    // Runs the service's program with check-pm2 and returns its exit code. A start error is
    // reported as a failure.
    const ConsoleProcessResult check = Run(ProgramOptions(ServiceProgram(), L"check-pm2"), 60000);
    EXPECT_EQ(check.startError, L"") << Transcript(check);
    return check.exitCode;
}

bool CashierPc::Pm2PipeListens()
{
    // True when the pipe opens, or when it fails for any reason other than not existing, such as
    // all its instances being busy.
    UniqueHandle client(CreateFileW(L"\\\\.\\pipe\\rpc.sock", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    return client.IsValid() || GetLastError() != ERROR_FILE_NOT_FOUND;
}

std::vector<std::string> CashierPc::ServiceLogLines() const
{
    // Strips the carriage return of each CRLF line.
    std::vector<std::string> lines = Lines(ReadFileBytes(ServiceHome() + L"\\zembrali-service.log"));
    for (std::string& line : lines) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
    }
    return lines;
}

DWORD CashierPc::Pm2DaemonProcessIdIn(const std::wstring& pm2Home) const
{
    // The daemon writes its process id there, digits alone, as it starts.
    const std::string text = ReadFileBytes(pm2Home + L"\\pm2.pid");
    // Up to ten digits and nothing else. Ten digits may still exceed a DWORD, so "4294967296"
    // yields 0.
    const bool holdsAProcessId =
        !text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string::npos;
    const unsigned long long processId = holdsAProcessId ? std::stoull(text) : 0;
    return processId <= MAXDWORD ? static_cast<DWORD>(processId) : 0;
}

DWORD CashierPc::Pm2DaemonProcessId() const { return Pm2DaemonProcessIdIn(Pm2Home()); }

void CashierPc::KillPm2Daemon() const
{
    const DWORD processId = Pm2DaemonProcessId();
    // Fails when the process id is 0 or the process cannot be ended, then waits up to ten seconds
    // for its exit.
    UniqueHandle daemon(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId));
    ASSERT_TRUE(daemon.IsValid() && TerminateProcess(daemon.Get(), 1))
        << "cannot end PM2's daemon (process " << processId << "): error " << GetLastError();
    WaitForSingleObject(daemon.Get(), 10000);
}

CashierPc::RegistryValues CashierPc::ValuesOfKey(const std::wstring& path)
{
    // An empty map when the key does not exist.
    RegistryValues values;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return values;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = 256;
        std::vector<BYTE> data(65536);
        DWORD dataSize = static_cast<DWORD>(data.size() - 2 * sizeof(wchar_t));
        DWORD type = 0;
        if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data.data(), &dataSize) != ERROR_SUCCESS) {
            break;
        }
        std::wstring text;
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            text.assign(reinterpret_cast<const wchar_t*>(data.data()), dataSize / sizeof(wchar_t));
            // Trailing nulls are dropped, so "abc\0" reads as "abc".
            while (!text.empty() && text.back() == L'\0') {
                text.pop_back();
            }
        } else if (type == REG_DWORD && dataSize == sizeof(DWORD)) {
            text = std::to_wstring(*reinterpret_cast<const DWORD*>(data.data()));
        } else {
            // Any other type shows only its number: REG_BINARY gives "<type 3>".
            text = L"<type " + std::to_wstring(type) + L">";
        }
        values[std::wstring(name, nameLength)] = text;
    }
    RegCloseKey(key);
    return values;
}

bool CashierPc::KeyExists(const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

std::string CashierPc::CommitOf(const std::wstring& fixture)
{
    return standin::CommitOfTree(SourcePath(L"tests\\fixtures\\" + fixture));
}

std::vector<ReportedEvent> CashierPc::EventsSince(ULONGLONG mark)
{
    std::vector<ReportedEvent> events;
    for (const ReportedEvent& event : EventsReportedSince(mark)) {
        // Only events whose source is "zembrali" are kept.
        if (event.source == L"zembrali") {
            events.push_back(event);
        }
    }
    return events;
}

std::vector<ReportedEvent> CashierPc::EventsSince(ULONGLONG mark, DWORD firstId, DWORD lastId,
                                                  DWORD waitMilliseconds)
{
    // Waits until an event with an id from firstId to lastId is present, then returns every such
    // event since the mark. The return happens even after a timeout.
    const auto holdsOne = [&] {
        for (const ReportedEvent& event : EventsSince(mark)) {
            if (event.EventId() >= firstId && event.EventId() <= lastId) {
                return true;
            }
        }
        return false;
    };
    WaitUntil(holdsOne, waitMilliseconds);
    return EventsSince(mark);
}

ConsoleProcessResult CashierPc::RunTheQuietRemoval() const
{
    // "<program in quotes>" /quiet
    const std::wstring command = AppsEntry()[L"QuietUninstallString"];
    const std::size_t closing = command.rfind(L'"');
    EXPECT_TRUE(!command.empty() && command[0] == L'"' && closing != 0 && closing != std::wstring::npos)
        << "no quiet removal in the entry: " << Utf8(command);
    if (command.empty() || command[0] != L'"' || closing == 0 || closing == std::wstring::npos) {
        return {};
    }
    std::wstring arguments = command.substr(closing + 1);
    arguments.erase(0, arguments.find_first_not_of(L' '));
    ConsoleProcessOptions options = ProgramOptions(command.substr(1, closing - 1), arguments);
    options.input = StandardInput::kNul;
    return Run(options, 300000);
}

// Walks the folder depth first and returns the paths of files whose bytes contain the text.
std::vector<std::wstring> FilesContaining(const std::wstring& folder, const std::string& text)
{
    std::vector<std::wstring> found;
    for (const standin::DirectoryEntry& entry : standin::DirectoryEntries(folder)) {
        const std::wstring path = folder + L"\\" + entry.name;
        if (entry.isDirectory) {
            const std::vector<std::wstring> inner = FilesContaining(path, text);
            found.insert(found.end(), inner.begin(), inner.end());
        } else if (Contains(ReadFileBytes(path), text)) {
            found.push_back(path);
        }
    }
    return found;
}
