/*
 * Builds each test's Windows PC under the build folder and runs programs on it. The PC has a root
 * named after the test, with temp, start, bin and world folders, and an environment that is fixed
 * rather than inherited. The constructor either reuses the root or clears it, as PcLife says, and
 * then sets up the environment. EnvironmentBlock puts PATH together at each call from the bin
 * folder, the added folders and the system folders. Every run goes through Finish and Observed,
 * which keep its output in transcripts_. The destructor searches those transcripts, and the world
 * folder's calls.log, for refusals and programs that failed to start.
 */
#include "test_pc.h"

#include "standin.h"
#include "world_settings.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>

std::wstring BuildPath(const std::wstring& relative) { return std::wstring(kBuildDirectory) + L"\\" + relative; }
std::wstring SourcePath(const std::wstring& relative) { return std::wstring(kSourceDirectory) + L"\\" + relative; }
std::wstring TestProgramsPath(const std::wstring& relative) { return BuildPath(L"test-programs\\" + relative); }

std::string Utf8(const std::wstring& text) { return standin::ToUtf8(text); }

namespace {

// <build>\<name>; for installer.exe, the file that INSTALLER_UNDER_TEST names (an
// absolute path on the Linux side, seen through Z:) when it is set, so that a
// release runs the tests on the very file that it ships.
std::wstring InstallerPath(const std::wstring& installerName)
{
    wchar_t unixPath[4096];
    const DWORD length = GetEnvironmentVariableW(L"INSTALLER_UNDER_TEST", unixPath, 4096);
    // A length of 0 means the variable is unset. A length of 4096 or more means the buffer was too
    // small, because the call then returns the size it needs. Both cases, and any installer other
    // than installer.exe, fall back to the build folder.
    if (installerName != L"installer.exe" || length == 0 || length >= 4096) {
        return BuildPath(installerName);
    }
    // Wine's Z: drive shows the Linux root, so /work/out/installer.exe becomes
    // Z:\work\out\installer.exe once the slashes below are turned.
    std::wstring path = L"Z:" + std::wstring(unixPath, length);
    for (wchar_t& character : path) {
        if (character == L'/') {
            character = L'\\';
        }
    }
    return path;
}

}  // namespace

std::wstring Wide(const std::string& text) { return standin::FromUtf8(text); }

std::string ReadFileBytes(const std::wstring& path)
{
    // The success flag is dropped, so callers get only the bytes.
    bool ignored = false;
    return standin::ReadFileBytes(path, ignored);
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    // The parent folder is everything before the last backslash and is made first. ASSERT_TRUE
    // leaves only this void function, so a test that must stop on failure wraps the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(standin::CreateDirectories(path.substr(0, path.find_last_of(L'\\'))) &&
                standin::WriteFileBytes(path, bytes))
        << "cannot write " << Utf8(path);
}

bool FileExists(const std::wstring& path) { return standin::IsExistingFile(path); }

bool DirectoryExists(const std::wstring& path) { return standin::IsExistingDirectory(path); }

std::wstring LongPathForm(const std::wstring& path)
{
    // A path already in long-path form is returned unchanged, so the prefix is never doubled.
    if (path.rfind(L"\\\\?\\", 0) == 0) {
        return path;
    }
    if (path.rfind(L"\\\\", 0) == 0) {
        // A UNC path drops its two leading backslashes for the UNC prefix: \\server\share\x
        // becomes \\?\UNC\server\share\x.
        return L"\\\\?\\UNC\\" + path.substr(2);
    }
    // Any other path gets the prefix as it stands, so it must already be a full path; nothing here
    // makes a relative path absolute.
    return L"\\\\?\\" + path;
}

namespace {

// Removes what lies at a long-path form: a file, a link (not what it points to),
// or a folder with all it holds.
bool RemoveLongPath(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // When nothing is there, the path counts as removed. Any other failure to read the
        // attributes counts as a failure.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    // A read-only entry refuses deletion, so the flag is cleared first. The result of clearing it
    // is not checked; the delete below reports any failure.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return DeleteFileW(path.c_str()) != FALSE;
    }
    bool ok = true;
    // A folder that is a reparse point, such as a junction or a symbolic link, is not entered.
    // Only the link itself is removed, and the folder it points to stays.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name != L"." && name != L"..") {
                    // The recursive call comes before ok in the expression, so each child is still
                    // attempted after an earlier one failed. One child that stays makes ok false
                    // for good.
                    ok = RemoveLongPath(path + L"\\" + name) && ok;
                }
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
    }
    // RemoveDirectoryW succeeds only on an empty folder. The result is true only when this folder
    // and every child went.
    return RemoveDirectoryW(path.c_str()) != FALSE && ok;
}

}  // namespace

bool RemoveTree(const std::wstring& path) { return RemoveLongPath(LongPathForm(path)); }

std::vector<std::string> Lines(const std::string& output) { return standin::SplitLines(output); }

bool Contains(const std::string& haystack, const std::string& needle)
{
    return haystack.find(needle) != std::string::npos;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMilliseconds)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMilliseconds;
    // The condition is tested before the deadline, so a condition that already holds gives true
    // even with a timeout of 0. Otherwise it polls every 100 ms, so the wait can pass the timeout
    // by about one poll plus the condition's own time.
    while (!condition()) {
        if (GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(100);
    }
    return true;
}

namespace {

std::wstring CurrentTestName()
{
    // This must run while a test runs: outside a test, current_test_info() returns null.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char& character : name) {
        // Names of parameterized tests contain '/', which would add a level to the PC's folder
        // path, so Suite/Case becomes Suite_Case.
        if (character == '/') {
            character = '_';
        }
    }
    return Wide(name);
}

// Short names stay as they are; a longer one keeps its beginning and gets a digest
// of the whole (FNV-1a), the same at every run.
std::wstring PcFolderName(const std::wstring& testName)
{
    const std::size_t kLongestKept = 24;
    // A name of exactly 24 characters stays whole. A 40-character name becomes its first 16
    // characters, a dash and 8 hexadecimal digits, 25 characters in all.
    if (testName.size() <= kLongestKept) {
        return testName;
    }
    // FNV-1a over each UTF-16 unit starts from the 32-bit offset basis, XORs in each character and
    // then multiplies by the FNV prime. uint32_t arithmetic wraps the product modulo 2^32.
    std::uint32_t digest = 2166136261u;
    for (const wchar_t character : testName) {
        digest = (digest ^ static_cast<std::uint32_t>(character)) * 16777619u;
    }
    wchar_t hex[9];
    // The lowest nibble goes into the last place first, so the digits read from the most
    // significant; a digest of 0x1a2b gives 00001a2b.
    for (int index = 7; index >= 0; --index) {
        hex[index] = L"0123456789abcdef"[digest & 15];
        digest >>= 4;
    }
    hex[8] = L'\0';
    return testName.substr(0, 16) + L"-" + hex;
}

// The PATH entries that a PC's programs added, kept for a later test program
// that goes on with the PC.
std::wstring PathEntriesFile(const std::wstring& worldDir) { return worldDir + L"\\path-entries.txt"; }

}  // namespace

PcLife LifeOfThisTestProgramsPc()
{
    const auto isSet = [](const wchar_t* name) {
        wchar_t value[4] = {};
        // With a four-character buffer, only the exact value "1" returns a length of 1 with '1'
        // first. A longer value returns the size it needs instead and so reads as unset, as does
        // an absent variable.
        return GetEnvironmentVariableW(name, value, 4) == 1 && value[0] == L'1';
    };
    PcLife life;
    life.madeEarlier = isSet(L"TEST_PC_MADE_EARLIER");
    life.goesOnLater = isSet(L"TEST_PC_GOES_ON_LATER");
    return life;
}

TestPc::TestPc() : TestPc(CurrentTestName()) {}

TestPc::TestPc(const std::wstring& name, PcLife life) : life_(life)
{
    root_ = BuildPath(L"testpcs\\" + PcFolderName(name));
    // A PC that an earlier test program made must already exist and is kept as it is. Otherwise
    // any folder left by an earlier run is removed, so the test starts from nothing.
    if (life_.madeEarlier) {
        EXPECT_TRUE(DirectoryExists(root_)) << "no PC from an earlier test program at " << Utf8(root_);
    } else {
        EXPECT_TRUE(RemoveTree(root_)) << "the folder of an earlier test PC cannot be removed: " << Utf8(root_);
    }
    tempDir_ = root_ + L"\\temp";
    startDir_ = root_ + L"\\start";
    binDir_ = root_ + L"\\bin";
    worldDir_ = root_ + L"\\world";
    for (const std::wstring* directory : {&tempDir_, &startDir_, &binDir_, &worldDir_}) {
        standin::CreateDirectories(*directory);
    }
    // The whole test name is recorded here because the folder's name may be shortened to a digest.
    standin::WriteFileBytes(root_ + L"\\test-name.txt", Utf8(name) + "\n");
    if (life_.madeEarlier) {
        // A PC that goes on takes back, in order, the PATH entries that earlier test programs
        // appended to path-entries.txt, one per line.
        for (const std::string& directory : Lines(ReadFileBytes(PathEntriesFile(worldDir_)))) {
            pathDirectories_.push_back(Wide(directory));
        }
    }

    const std::wstring windows = L"C:\\windows";
    // PATH is left out of this map. EnvironmentBlock builds it at each call unless a test sets it
    // with SetEnv.
    environment_ = {
        {L"PATHEXT", L".COM;.EXE;.BAT;.CMD"},
        {L"SystemRoot", windows},
        {L"windir", windows},
        {L"SystemDrive", L"C:"},
        {L"ComSpec", windows + L"\\system32\\cmd.exe"},
        {L"TEMP", tempDir_},
        {L"TMP", tempDir_},
        {L"USERPROFILE", root_ + L"\\Users\\kasir"},
        {L"APPDATA", root_ + L"\\Users\\kasir\\AppData\\Roaming"},
        {L"ProgramFiles", root_ + L"\\Program Files"},
        {L"ProgramData", root_ + L"\\ProgramData"},
        {L"TESTPC_WORLD", worldDir_},
    };
}

bool TestPc::StartDirHolds(const std::wstring& fileName) const { return FileExists(startDir_ + L"\\" + fileName); }

namespace {

bool IsLaunchersFolderName(const std::wstring& name)
{
    const std::wstring prefix = L"zembrali-installer-";
    // The name must be the prefix followed by exactly 16 lowercase hexadecimal digits. Uppercase
    // digits, or any other length, do not match.
    return name.size() == prefix.size() + 16 && name.rfind(prefix, 0) == 0 &&
           name.find_first_not_of(L"0123456789abcdef", prefix.size()) == std::wstring::npos;
}

}  // namespace

bool TestPc::IsInTheLaunchersFolder(const std::wstring& path) const
{
    // This rejects the temp folder itself, a sibling such as temp2 that only shares its beginning,
    // and paths whose beginning differs other than in case.
    if (path.size() <= tempDir_.size() + 1 || !standin::EqualsIgnoringCase(path.substr(0, tempDir_.size()), tempDir_) ||
        path[tempDir_.size()] != L'\\') {
        return false;
    }
    const std::wstring rest = path.substr(tempDir_.size() + 1);
    // Only the first component after the temp folder is tested, so the launcher's folder and
    // anything nested in it both match. When there is no further backslash, find gives npos and
    // substr takes the whole rest.
    return IsLaunchersFolderName(rest.substr(0, rest.find(L'\\')));
}

namespace {

// The paths that Windows removes at its next start (MoveFileEx with
// MOVEFILE_DELAY_UNTIL_REBOOT and no new name), without the "\??\" prefix.
std::vector<std::wstring> PendingRemovalsAtRestart()
{
    // The buffer holds one mebi-character. A larger value makes RegGetValueW fail, and the list
    // then reads as empty, like an absent value.
    std::vector<wchar_t> data(1 << 20);
    DWORD size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                     L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr, data.data(), &size) != ERROR_SUCCESS) {
        return {};
    }
    std::vector<std::wstring> strings;
    // size counts bytes, terminators included, so it is turned into characters. Each
    // NUL-terminated string is taken in turn, and the start moves past its terminator.
    for (std::size_t start = 0; start < size / sizeof(wchar_t);) {
        const std::wstring text(data.data() + start);
        strings.push_back(text);
        start += text.size() + 1;
    }
    std::vector<std::wstring> removals;
    for (std::size_t index = 0; index + 1 < strings.size(); index += 2) {
        if (strings[index + 1].empty()) {
            const std::wstring& path = strings[index];
            removals.push_back(path.rfind(L"\\??\\", 0) == 0 ? path.substr(4) : path);
        }
    }
    return removals;
}

void CollectKeptPastARestart(const std::wstring& path, const std::vector<std::wstring>& removals,
                             std::vector<std::wstring>& kept)
{
    // Children are visited before the path itself, so a folder's contents come ahead of the folder
    // in kept.
    if (standin::IsExistingDirectory(path)) {
        for (const standin::DirectoryEntry& entry : standin::DirectoryEntries(path)) {
            CollectKeptPastARestart(path + L"\\" + entry.name, removals, kept);
        }
    }
    // Whole paths are compared, ignoring case. A folder marked for removal does not cover its
    // children; each child needs an entry of its own.
    const bool removed = std::any_of(removals.begin(), removals.end(), [&](const std::wstring& removal) {
        return standin::EqualsIgnoringCase(removal, path);
    });
    if (!removed) {
        kept.push_back(path);
    }
}

}  // namespace

std::vector<std::wstring> TestPc::LaunchersFilesKeptPastARestart() const
{
    const std::vector<std::wstring> removals = PendingRemovalsAtRestart();
    std::vector<std::wstring> kept;
    for (const std::wstring& folder : LaunchersFolders()) {
        CollectKeptPastARestart(folder, removals, kept);
    }
    return kept;
}

std::vector<std::wstring> TestPc::LaunchersFolders() const
{
    std::vector<std::wstring> folders;
    // Only the temp folder's direct subfolders are listed. A file with a matching name does not
    // count.
    for (const standin::DirectoryEntry& entry : standin::DirectoryEntries(tempDir_)) {
        if (entry.isDirectory && IsLaunchersFolderName(entry.name)) {
            folders.push_back(tempDir_ + L"\\" + entry.name);
        }
    }
    return folders;
}

void TestPc::InstallStandIn(const std::wstring& fileName) { InstallStandInAs(fileName, binDir_ + L"\\" + fileName); }

void TestPc::InstallStandInAs(const std::wstring& fileName, const std::wstring& targetPath)
{
    ASSERT_TRUE(standin::CreateDirectories(targetPath.substr(0, targetPath.find_last_of(L'\\'))));
    // What lies there may be a link into the cache of programs: never written through.
    DeleteFileW(targetPath.c_str());
    ASSERT_TRUE(CopyFileW(BuildPath(L"tests\\standins\\" + fileName).c_str(), targetPath.c_str(), TRUE))
        << "cannot install stand-in " << Utf8(fileName) << ": error " << GetLastError();
}

void TestPc::AddToPath(const std::wstring& directory)
{
    // The entry is kept in memory for this test program and appended to the world folder. A later
    // test program that goes on with the PC then rebuilds the same PATH.
    pathDirectories_.push_back(directory);
    standin::AppendLine(PathEntriesFile(worldDir_), Utf8(directory));
}

// std::map compares names by case, so "Path" and "PATH" are separate entries, and only "PATH"
// stops the composed PATH.
void TestPc::SetEnv(const std::wstring& name, const std::wstring& value) { environment_[name] = value; }
void TestPc::UnsetEnv(const std::wstring& name) { environment_.erase(name); }

std::wstring TestPc::Env(const std::wstring& name) const
{
    const auto found = environment_.find(name);
    return found == environment_.end() ? std::wstring() : found->second;
}

std::vector<std::wstring> TestPc::EnvironmentBlock() const
{
    std::map<std::wstring, std::wstring> environment = environment_;
    // When a test sets PATH, that value wins whole. For example, with one added folder D, the
    // composed PATH is <bin>;D;C:\windows\system32;C:\windows.
    if (environment.find(L"PATH") == environment.end()) {
        std::wstring path = binDir_;
        for (const std::wstring& directory : pathDirectories_) {
            path += L";" + directory;
        }
        environment[L"PATH"] = path + L";C:\\windows\\system32;C:\\windows";
    }
    std::vector<std::wstring> block;
    // The map yields names in sorted order, so the block comes out the same at every call.
    for (const auto& [name, value] : environment) {
        block.push_back(name + L"=" + value);
    }
    return block;
}

void TestPc::WriteSetting(const wchar_t* name, const std::string& content) const
{
    WriteFileBytes(worldDir_ + L"\\" + name, content);
}

void TestPc::LetPlantedProgramsExitWith(int exitCode, bool silent)
{
    // The exit code is written as decimal text. The silent flag is only ever added, so a later
    // call without silent does not clear an earlier one.
    WriteSetting(standin::setting::kPlantedExitCode, std::to_string(exitCode));
    if (silent) {
        SetFlag(standin::setting::kPlantedSilent);
    }
}

ConsoleProcessOptions TestPc::ProgramOptions(const std::wstring& program, const std::wstring& arguments) const
{
    ConsoleProcessOptions options;
    options.program = program;
    options.arguments = arguments;
    options.workingDirectory = startDir_;
    options.environment = ProgramEnvironment();
    return options;
}

ConsoleProcessOptions TestPc::InstallerOptions(const std::wstring& installerName) const
{
    ConsoleProcessOptions options = ProgramOptions(InstallerPath(installerName), {});
    // Programs that the harness runs get ProgramEnvironment, which a subclass can override. The
    // installer gets exactly EnvironmentBlock, so any entries that such a subclass adds reach only
    // those programs.
    options.environment = EnvironmentBlock();
    return options;
}

ConsoleProcessResult TestPc::RunInstaller(const std::wstring& installerName, const std::string& inputBytes)
{
    ConsoleProcessOptions options = InstallerOptions(installerName);
    options.inputBytes = inputBytes;
    // A whole run with the real npm and PM2 takes a minute or two under Wine.
    return Run(options, 300000);
}

ConsoleProcessResult TestPc::Run(const ConsoleProcessOptions& options, DWORD timeoutMilliseconds) const
{
    ConsoleProcess process(options);
    return Finish(process, timeoutMilliseconds);
}

ConsoleProcessResult TestPc::Finish(ConsoleProcess& process, DWORD timeoutMilliseconds) const
{
    const ConsoleProcessResult result = process.Finish(timeoutMilliseconds);
    // A failed start and a timeout are EXPECTs, not ASSERTs, so the test goes on and the run is
    // still recorded for the teardown.
    EXPECT_TRUE(result.startError.empty()) << Utf8(result.startError);
    EXPECT_FALSE(result.timedOut) << "a program on the test PC did not end in time; its output so far:\n"
                                  << result.standardOutput << result.standardError;
    return Observed(result);
}

ConsoleProcessResult TestPc::RunCommand(const std::wstring& commandLine, const std::wstring& workingDirectory) const
{
    // /c makes cmd run the line and then exit, so the run ends by itself within the two-minute
    // limit.
    ConsoleProcessOptions options = ProgramOptions(kCmd, L"/c " + commandLine);
    if (!workingDirectory.empty()) {
        options.workingDirectory = workingDirectory;
    }
    return Run(options, 120000);
}

const ConsoleProcessResult& TestPc::Observed(const ConsoleProcessResult& result) const
{
    // Standard output, error output and the console's text are joined, so the teardown finds a
    // phrase whichever channel carried it.
    transcripts_.push_back(result.standardOutput + result.standardError + result.consoleOutput);
    return result;
}

// The checks run after the test body, so they cover every run that went through Run or Finish in
// that test.
TestPc::~TestPc() { CheckObservedRunsAndRefusals(); }

void TestPc::CheckObservedRunsAndRefusals() const
{
    // Each refused call becomes a failure of its own, showing its whole REFUSED line.
    for (const std::string& refusal : Refusals()) {
        ADD_FAILURE() << "a stand-in refused a call: " << refusal;
    }
    // Wine's cmd says "Can't recognize" also for a program it found but could not
    // start (Wine's own reason is on its error channel, in the test's error
    // output); a stand-in that cannot write calls.log says so and exits with 98.
    for (const std::string& transcript : transcripts_) {
        EXPECT_FALSE(Contains(transcript, "Can't recognize")) << transcript;
        EXPECT_FALSE(Contains(transcript, "cannot record the call in calls.log")) << transcript;
    }
}

std::vector<TestPc::Call> TestPc::Calls() const
{
    std::vector<Call> calls;
    for (const std::string& line : Lines(ReadFileBytes(worldDir_ + L"\\calls.log"))) {
        // Refused calls are left out of the call list; Refusals() reports them.
        if (line.rfind("REFUSED\t", 0) == 0) {
            continue;
        }
        // Each line holds tab-separated fields: the tool, the working directory, then one field
        // per argument. For example, "npm\tC:\s\tinstall" gives tool npm, directory C:\s and
        // arguments {install}.
        const std::vector<std::wstring> fields = standin::SplitFields(Wide(line), L'\t');
        Call call;
        call.tool = fields[0];
        call.workingDirectory = fields.size() > 1 ? fields[1] : L"";
        // The min keeps the start within the fields, so a line with one or two fields gets no
        // arguments.
        call.arguments.assign(fields.begin() + std::min<std::size_t>(2, fields.size()), fields.end());
        calls.push_back(call);
    }
    return calls;
}

std::vector<TestPc::Call> TestPc::CallsOf(const std::wstring& tool) const
{
    std::vector<Call> selected;
    for (const Call& call : Calls()) {
        // The tool name must match exactly, case included.
        if (call.tool == tool) {
            selected.push_back(call);
        }
    }
    return selected;
}

std::vector<std::string> TestPc::Refusals() const
{
    std::vector<std::string> refusals;
    for (const std::string& line : Lines(ReadFileBytes(worldDir_ + L"\\calls.log"))) {
        if (line.rfind("REFUSED\t", 0) == 0) {
            refusals.push_back(line);
        }
    }
    return refusals;
}
