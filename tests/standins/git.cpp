// Stand-in for git.exe, for what the installer uses:
//   git --version
//   git -c credential.helper= clone <url> <directory>
//   git [-C <folder>] rev-parse HEAD
//                            (in the folder of a clone, or the one given: the
//                            commit it stands at)
//
// The Git server of the test PC is described by world settings:
//   git-server-url        the repository address without credentials
//   git-server-account    "user:token" that the server accepts
//   git-server-fixture    folder whose files make up the repository
//   git-server-down       present: the host cannot be reached
//   git-server-drops-the-clone  present: the connection drops during the transfer,
//                         once the server has accepted the credentials
//   git-version           the version that "git --version" shows (2.55.0.windows.1
//                         unless set); one before 2.31 reads no settings from its
//                         environment, as such a Git does not
//
// The credentials come only from where Git itself takes them for a clone over
// HTTPS without prompting: the settings of its environment (GIT_CONFIG_COUNT, then
// GIT_CONFIG_KEY_<n> and GIT_CONFIG_VALUE_<n> for each n below the count), there
// an http.<url>.extraheader for the repository's address that carries a basic
// authorization. Credentials in the address (which would stand on the command
// line and in the clone's origin), settings on the command line other than the
// reset of the credential helpers, and every setting or header that the
// installer does not make are refused; so is a clone that would make real Git
// prompt, or that runs with credential helpers that a refused token would reach.
// Messages and exit codes are Git's own.

#include "standin.h"
#include "world_settings.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace {

const wchar_t kTool[] = L"git";
const char kDefaultVersion[] = "2.55.0.windows.1";

struct Url {
    std::wstring scheme, hostAndPath;
    bool hasUserInfo = false;
};

Url ParseUrl(const std::wstring& text)
{
    Url url;
    const std::size_t schemeEnd = text.find(L"://");
    if (schemeEnd == std::wstring::npos) {
        return url;
    }
    url.scheme = text.substr(0, schemeEnd);
    std::wstring rest = text.substr(schemeEnd + 3);
    const std::size_t at = rest.find(L'@');
    const std::size_t slash = rest.find(L'/');
    if (at != std::wstring::npos && (slash == std::wstring::npos || at < slash)) {
        url.hasUserInfo = true;
        rest = rest.substr(at + 1);
    }
    url.hostAndPath = rest;
    return url;
}

std::wstring HostOf(const Url& url) { return url.hostAndPath.substr(0, url.hostAndPath.find(L'/')); }
std::wstring PathOf(const Url& url)
{
    const std::size_t slash = url.hostAndPath.find(L'/');
    return slash == std::wstring::npos ? L"/" : url.hostAndPath.substr(slash);
}

// Whether the address of an http.<url>.* setting applies to the repository's, as
// Git matches them: the same scheme and host, and a path that is the
// repository's or leads to it at a slash.
bool SettingAppliesTo(const std::wstring& settingUrl, const Url& repository)
{
    const Url setting = ParseUrl(settingUrl);
    if (setting.hasUserInfo || !standin::EqualsIgnoringCase(setting.scheme, repository.scheme) ||
        !standin::EqualsIgnoringCase(HostOf(setting), HostOf(repository))) {
        return false;
    }
    const std::wstring settingPath = PathOf(setting);
    const std::wstring repositoryPath = PathOf(repository);
    if (repositoryPath.compare(0, settingPath.size(), settingPath) != 0) {
        return false;
    }
    return repositoryPath.size() == settingPath.size() || settingPath.back() == L'/' ||
           repositoryPath[settingPath.size()] == L'/';
}

bool IsBase64Digit(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/'; }

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : 63;
}

// Strict base64 with its padding; false for anything else.
bool DecodeBase64(const std::string& text, std::string& bytes)
{
    if (text.empty() || text.size() % 4 != 0) {
        return false;
    }
    const std::size_t padding = text.size() - text.find_last_not_of('=') - 1;
    if (padding > 2) {
        return false;
    }
    bytes.clear();
    unsigned int bits = 0;
    int bitCount = 0;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        if (!IsBase64Digit(text[i])) {
            return false;
        }
        bits = (bits << 6) | static_cast<unsigned int>(Base64Value(text[i]));
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes += static_cast<char>((bits >> bitCount) & 0xFF);
        }
    }
    return true;
}

std::string Lowercase(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The "user:token" that an extra header carries as a basic authorization.
std::string CredentialsOfHeader(const std::wstring& header)
{
    const std::string text = standin::ToUtf8(header);
    const std::size_t colon = text.find(':');
    const std::string name = Lowercase(text.substr(0, colon));
    const std::string basic = "basic ";
    std::string value = colon == std::string::npos ? "" : text.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    if (name != "authorization" || Lowercase(value.substr(0, basic.size())) != basic) {
        standin::Refuse(kTool, L"an extra header the installer does not send: " + header);
    }
    std::string credentials;
    if (!DecodeBase64(value.substr(basic.size()), credentials) || credentials.find(':') == std::string::npos) {
        standin::Refuse(kTool, L"a basic authorization that is not base64 of \"user:token\"");
    }
    return credentials;
}

// Whether this Git version reads GIT_CONFIG_COUNT and its pairs (2.31 and later).
bool ReadsSettingsFromItsEnvironment(const std::string& version)
{
    const long major = std::strtol(version.c_str(), nullptr, 10);
    const std::size_t dot = version.find('.');
    const long minor = dot == std::string::npos ? 0 : std::strtol(version.c_str() + dot + 1, nullptr, 10);
    return major > 2 || (major == 2 && minor >= 31);
}

std::string Version()
{
    const std::string version = standin::ReadSetting(standin::setting::kGitVersion);
    return version.empty() ? kDefaultVersion : version;
}

[[noreturn]] void Fatal(const std::string& message)
{
    standin::WriteErr("fatal: " + message + "\n");
    ExitProcess(128);
}

// The credentials that the settings of Git's environment give for the
// repository, empty when none apply.
std::string CredentialsFromTheEnvironment(const Url& repository)
{
    if (!standin::EnvironmentValue(L"GIT_CONFIG_PARAMETERS").empty()) {
        standin::Refuse(kTool, L"settings in GIT_CONFIG_PARAMETERS, which the installer does not give");
    }
    const std::wstring countText = standin::EnvironmentValue(L"GIT_CONFIG_COUNT");
    if (countText.empty() || !ReadsSettingsFromItsEnvironment(Version())) {
        return {};
    }
    wchar_t* end = nullptr;
    const unsigned long count = std::wcstoul(countText.c_str(), &end, 10);
    if (*end != L'\0' || countText[0] == L'-') {
        Fatal("bogus count in GIT_CONFIG_COUNT");
    }
    std::string credentials;
    for (unsigned long n = 0; n < count; ++n) {
        const std::wstring keyName = L"GIT_CONFIG_KEY_" + std::to_wstring(n);
        const std::wstring valueName = L"GIT_CONFIG_VALUE_" + std::to_wstring(n);
        const std::wstring key = standin::EnvironmentValue(keyName.c_str());
        if (key.empty()) {
            Fatal("missing config key " + standin::ToUtf8(keyName));
        }
        if (GetEnvironmentVariableW(valueName.c_str(), nullptr, 0) == 0) {
            Fatal("missing config value " + standin::ToUtf8(valueName));
        }
        const std::wstring value = standin::EnvironmentValue(valueName.c_str());
        // http.<url>.extraheader: the section and the name ignore case, the
        // address between them does not.
        const std::wstring section = L"http.";
        const std::wstring name = L".extraheader";
        if (key.size() <= section.size() + name.size() ||
            !standin::EqualsIgnoringCase(key.substr(0, section.size()), section) ||
            !standin::EqualsIgnoringCase(key.substr(key.size() - name.size()), name)) {
            standin::Refuse(kTool, L"a setting in the environment that the installer does not make: " + key);
        }
        const std::wstring address = key.substr(section.size(), key.size() - section.size() - name.size());
        if (!SettingAppliesTo(address, repository)) {
            continue;
        }
        if (!credentials.empty()) {
            standin::Refuse(kTool, L"more than one extra header for the repository");
        }
        credentials = CredentialsOfHeader(value);
    }
    return credentials;
}

bool IsEmptyDirectory(const std::wstring& path) { return standin::DirectoryEntries(path).empty(); }

std::string ConfigText(const std::wstring& originUrl)
{
    return "[core]\n\trepositoryformatversion = 0\n\tfilemode = false\n\tbare = false\n"
           "\tlogallrefupdates = true\n\tsymlinks = false\n\tignorecase = true\n"
           "[remote \"origin\"]\n\turl = " + standin::ToUtf8(originUrl) +
           "\n\tfetch = +refs/heads/*:refs/remotes/origin/*\n"
           "[branch \"main\"]\n\tremote = origin\n\tmerge = refs/heads/main\n";
}

int Clone(const std::vector<std::wstring>& arguments, const std::vector<std::wstring>& configs)
{
    if (arguments.size() != 2) {
        standin::Refuse(kTool, L"clone expects <url> <directory>");
    }
    const std::wstring& address = arguments[0];
    const std::wstring& directory = arguments[1];
    const Url url = ParseUrl(address);
    if (url.scheme != L"https") {
        standin::Refuse(kTool, L"clone of a non-HTTPS address: " + address);
    }
    if (url.hasUserInfo) {
        standin::Refuse(kTool, L"clone of an address with credentials: they stand on git's command line and in the "
                               L"clone's origin");
    }
    // The installer clears the list of credential helpers, and sets nothing else
    // on the command line: a credential manager would be asked for a token that
    // the server refuses, and could open a window or keep the token.
    if (configs != std::vector<std::wstring>{L"credential.helper="}) {
        standin::Refuse(kTool, L"clone without exactly the one setting -c credential.helper=");
    }
    const std::string credentials = CredentialsFromTheEnvironment(url);

    if (standin::IsExistingDirectory(directory) && !IsEmptyDirectory(directory)) {
        standin::WriteErr("fatal: destination path '" + standin::ToUtf8(directory) +
                          "' already exists and is not an empty directory.\n");
        return 128;
    }
    standin::WriteErr("Cloning into '" + standin::ToUtf8(directory) + "'...\n");

    const Url server = ParseUrl(standin::FromUtf8(standin::ReadSetting(standin::setting::kGitServerUrl)));
    if (standin::HasSetting(standin::setting::kGitServerDown) || HostOf(url) != HostOf(server)) {
        standin::WriteErr("fatal: unable to access '" + standin::ToUtf8(address) +
                          "/': Could not resolve host: " + standin::ToUtf8(HostOf(url)) + "\n");
        return 128;
    }
    if (url.hostAndPath != server.hostAndPath) {
        standin::WriteErr("remote: Repository not found.\nfatal: repository '" + standin::ToUtf8(address) +
                          "/' not found\n");
        return 128;
    }

    // Without accepted credentials the server answers 401, and Git asks its
    // credential helpers (none) and then the terminal.
    if (credentials.empty() || credentials != standin::ReadSetting(standin::setting::kGitServerAccount)) {
        if (standin::EnvironmentValue(L"GIT_TERMINAL_PROMPT") != L"0") {
            standin::Refuse(kTool, L"refused credentials: real Git would now prompt and wait");
        }
        standin::WriteErr("fatal: could not read Username for 'https://" + standin::ToUtf8(HostOf(url)) +
                          "': terminal prompts disabled\n");
        return 128;
    }
    if (standin::HasSetting(standin::setting::kGitServerDropsTheClone)) {
        standin::WriteErr("error: RPC failed; curl 56 Recv failure: Connection was reset\n"
                          "fetch-pack: unexpected disconnect while reading sideband packet\n"
                          "fatal: early EOF\nfatal: fetch-pack: invalid index-pack output\n");
        return 128;
    }

    const std::wstring fixture = standin::FromUtf8(standin::ReadSetting(standin::setting::kGitServerFixture));
    const std::wstring gitDirectory = directory + L"\\.git";
    const std::string commit = standin::CommitOfTree(fixture);
    if (commit.empty() || !standin::CopyTree(fixture, directory) || !CreateDirectoryW(gitDirectory.c_str(), nullptr) ||
        !CreateDirectoryW((gitDirectory + L"\\logs").c_str(), nullptr) ||
        !standin::CreateDirectories(gitDirectory + L"\\refs\\heads") ||
        !standin::WriteFileBytes(gitDirectory + L"\\config", ConfigText(address)) ||
        !standin::WriteFileBytes(gitDirectory + L"\\HEAD", "ref: refs/heads/main\n") ||
        !standin::WriteFileBytes(gitDirectory + L"\\refs\\heads\\main", commit + "\n") ||
        !standin::WriteFileBytes(gitDirectory + L"\\logs\\HEAD",
                                 "0000000000000000000000000000000000000000 " + commit + " git <git@pc> 1700000000 +0700\t"
                                 "clone: from " + standin::ToUtf8(address) + "\n")) {
        standin::WriteErr("fatal: could not create work tree dir '" + standin::ToUtf8(directory) + "'\n");
        return 128;
    }
    return 0;
}

// The commit of the clone in the folder given (git's -C, or the current
// folder), as Git reads it from its HEAD and the branch that HEAD names.
int RevParseHead(const std::wstring& folder)
{
    if (!standin::EnvironmentValue(L"GIT_CONFIG_COUNT").empty() ||
        !standin::EnvironmentValue(L"GIT_CONFIG_PARAMETERS").empty()) {
        standin::Refuse(kTool, L"settings in the environment of rev-parse, which the installer gives only to the clone");
    }
    const std::wstring gitDirectory = folder + L"\\.git";
    bool ok = false;
    std::string head = standin::ReadFileBytes(gitDirectory + L"\\HEAD", ok);
    if (!ok) {
        Fatal("not a git repository (or any of the parent directories): .git");
    }
    while (!head.empty() && (head.back() == '\n' || head.back() == '\r')) {
        head.pop_back();
    }
    const std::string reference = "ref: ";
    std::string commit = head;
    if (head.rfind(reference, 0) == 0) {
        std::wstring path = gitDirectory + L"\\" + standin::FromUtf8(head.substr(reference.size()));
        std::replace(path.begin(), path.end(), L'/', L'\\');
        commit = standin::ReadFileBytes(path, ok);
        if (!ok) {
            Fatal("ambiguous argument 'HEAD': unknown revision or path not in the working tree.");
        }
    }
    standin::WriteOut(commit);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::wstring> arguments = standin::RecordCall(kTool, argc, argv);
    std::vector<std::wstring> configs;
    std::wstring workingFolder;
    std::size_t next = 0;
    while (next + 1 < arguments.size() && (arguments[next] == L"-c" || arguments[next] == L"-C")) {
        if (arguments[next] == L"-c") {
            configs.push_back(arguments[next + 1]);
        } else {
            workingFolder = arguments[next + 1];
        }
        next += 2;
    }
    const std::vector<std::wstring> command(arguments.begin() + static_cast<std::ptrdiff_t>(next), arguments.end());
    if (command.empty()) {
        standin::Refuse(kTool, L"no command");
    }
    if (command[0] == L"clone") {
        return Clone(std::vector<std::wstring>(command.begin() + 1, command.end()), configs);
    }
    if (command == std::vector<std::wstring>{L"rev-parse", L"HEAD"} && configs.empty()) {
        return RevParseHead(workingFolder.empty() ? standin::CurrentDirectory() : workingFolder);
    }
    if (!workingFolder.empty()) {
        standin::Refuse(kTool, L"-C with " + command[0] + L", which the installer runs in its own folder");
    }
    if (command == std::vector<std::wstring>{L"--version"} && configs.empty()) {
        standin::WriteOut("git version " + Version() + "\n");
        return 0;
    }
    standin::Refuse(kTool, L"unknown command " + command[0]);
}
