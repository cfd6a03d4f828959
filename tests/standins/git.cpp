// Stand-in for git.exe, for what the installer uses:
//   git [-c key=value]... [-C dir] clone <url> <directory>
//   git [-c key=value]... [-C dir] remote set-url origin <url>
//
// The Git server of the test PC is described by world settings:
//   git-server-url       the repository address without credentials
//   git-server-account   "user:token" that the server accepts
//   git-server-fixture   folder whose files make up the repository
//   git-server-down      present: the host cannot be reached
//   git-config-locked    present: the clone's configuration cannot be written
// Messages and exit codes are Git's own; addresses in messages are anonymised, as
// Git does. A clone that would make real Git prompt for credentials, or hand them
// to a credential helper, is refused: the installer must disable both.

#include "standin.h"
#include "world_settings.h"

#include <windows.h>

#include <string>

namespace {

const wchar_t kTool[] = L"git";

struct Url {
    std::wstring scheme, user, password, hostAndPath;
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
        const std::wstring userInfo = rest.substr(0, at);
        url.hasUserInfo = true;
        const std::size_t colon = userInfo.find(L':');
        url.user = userInfo.substr(0, colon);
        url.password = colon == std::wstring::npos ? L"" : userInfo.substr(colon + 1);
        rest = rest.substr(at + 1);
    }
    url.hostAndPath = rest;
    return url;
}

std::wstring Anonymised(const Url& url) { return url.scheme + L"://" + url.hostAndPath; }

std::wstring HostOf(const Url& url) { return url.hostAndPath.substr(0, url.hostAndPath.find(L'/')); }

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

    if (standin::IsExistingDirectory(directory) && !IsEmptyDirectory(directory)) {
        standin::WriteErr("fatal: destination path '" + standin::ToUtf8(directory) +
                          "' already exists and is not an empty directory.\n");
        return 128;
    }
    standin::WriteErr("Cloning into '" + standin::ToUtf8(directory) + "'...\n");

    const Url server = ParseUrl(standin::FromUtf8(standin::ReadSetting(standin::setting::kGitServerUrl)));
    if (standin::HasSetting(standin::setting::kGitServerDown) || HostOf(url) != HostOf(server)) {
        standin::WriteErr("fatal: unable to access '" + standin::ToUtf8(Anonymised(url)) +
                          "/': Could not resolve host: " + standin::ToUtf8(HostOf(url)) + "\n");
        return 128;
    }
    if (url.hostAndPath != server.hostAndPath) {
        standin::WriteErr("remote: Repository not found.\nfatal: repository '" + standin::ToUtf8(Anonymised(url)) +
                          "/' not found\n");
        return 128;
    }

    // The installer clears the credential helper, and sets nothing else.
    for (const std::wstring& config : configs) {
        if (config != L"credential.helper=" || configs.size() > 1) {
            standin::Refuse(kTool, L"clone with a setting the installer does not make: -c " + config);
        }
    }
    const bool helperCleared = configs.size() == 1;
    const bool promptsDisabled = standin::EnvironmentValue(L"GIT_TERMINAL_PROMPT") == L"0";
    const std::string account = standin::ReadSetting(standin::setting::kGitServerAccount);
    const bool accepted = url.hasUserInfo && standin::ToUtf8(url.user + L":" + url.password) == account;
    if (!accepted) {
        if (!promptsDisabled) {
            standin::Refuse(kTool, L"refused credentials: real Git would now prompt and wait");
        }
        if (!helperCleared) {
            standin::Refuse(kTool, L"refused credentials: a credential helper would now be asked");
        }
        if (!url.hasUserInfo) {
            standin::WriteErr("fatal: could not read Username for 'https://" + standin::ToUtf8(HostOf(url)) +
                              "': terminal prompts disabled\n");
        } else {
            standin::WriteErr("remote: Invalid username or token. Password authentication is not supported for Git "
                              "operations.\nfatal: Authentication failed for '" + standin::ToUtf8(Anonymised(url)) +
                              "/'\n");
        }
        return 128;
    }
    if (!helperCleared) {
        standin::Refuse(kTool, L"clone with credentials while a credential helper could store them");
    }

    const std::wstring fixture = standin::FromUtf8(standin::ReadSetting(standin::setting::kGitServerFixture));
    const std::wstring gitDirectory = directory + L"\\.git";
    if (!standin::CopyTree(fixture, directory) || !CreateDirectoryW(gitDirectory.c_str(), nullptr) ||
        !CreateDirectoryW((gitDirectory + L"\\logs").c_str(), nullptr) ||
        !standin::WriteFileBytes(gitDirectory + L"\\config", ConfigText(address)) ||
        !standin::WriteFileBytes(gitDirectory + L"\\HEAD", "ref: refs/heads/main\n") ||
        !standin::WriteFileBytes(gitDirectory + L"\\logs\\HEAD",
                                 "0000000000000000000000000000000000000000 3f2a9c1 git <git@pc> 1700000000 +0700\t"
                                 "clone: from " + standin::ToUtf8(Anonymised(url)) + "\n")) {
        standin::WriteErr("fatal: could not create work tree dir '" + standin::ToUtf8(directory) + "'\n");
        return 128;
    }
    return 0;
}

int SetOriginUrl(const std::vector<std::wstring>& arguments, const std::vector<std::wstring>& configs)
{
    if (arguments.size() != 4 || arguments[0] != L"remote" || arguments[1] != L"set-url" ||
        arguments[2] != L"origin" || !configs.empty()) {
        standin::Refuse(kTool, L"only 'remote set-url origin <url>' is understood");
    }
    // The origin that the installer records is the repository's address, without
    // the account and token.
    if (arguments[3] != standin::FromUtf8(standin::ReadSetting(standin::setting::kGitServerUrl))) {
        standin::Refuse(kTool, L"origin set to another address than the repository's own: " + arguments[3]);
    }
    bool ok = false;
    const std::string config = standin::ReadFileBytes(L".git\\config", ok);
    if (!ok) {
        standin::WriteErr("fatal: not a git repository (or any of the parent directories): .git\n");
        return 128;
    }
    const std::string key = "\turl = ";
    const std::size_t start = config.find(key);
    if (start == std::string::npos) {
        standin::WriteErr("error: No such remote 'origin'\n");
        return 2;
    }
    if (standin::HasSetting(standin::setting::kGitConfigLocked)) {
        standin::WriteErr("error: could not lock config file .git/config: File exists\n");
        return 255;
    }
    const std::size_t end = config.find('\n', start);
    const std::string updated = config.substr(0, start + key.size()) + standin::ToUtf8(arguments[3]) + config.substr(end);
    return standin::WriteFileBytes(L".git\\config", updated) ? 0 : 255;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::wstring> arguments = standin::RecordCall(kTool, argc, argv);
    std::vector<std::wstring> configs;
    std::size_t next = 0;
    while (next < arguments.size()) {
        if (arguments[next] == L"-c" && next + 1 < arguments.size()) {
            configs.push_back(arguments[next + 1]);
            next += 2;
        } else if (arguments[next] == L"-C" && next + 1 < arguments.size()) {
            if (!SetCurrentDirectoryW(arguments[next + 1].c_str())) {
                standin::WriteErr("fatal: cannot change to '" + standin::ToUtf8(arguments[next + 1]) +
                                  "': No such file or directory\n");
                return 128;
            }
            next += 2;
        } else {
            break;
        }
    }
    const std::vector<std::wstring> command(arguments.begin() + static_cast<std::ptrdiff_t>(next), arguments.end());
    if (command.empty()) {
        standin::Refuse(kTool, L"no command");
    }
    if (command[0] == L"clone") {
        return Clone(std::vector<std::wstring>(command.begin() + 1, command.end()), configs);
    }
    if (command[0] == L"remote") {
        return SetOriginUrl(command, configs);
    }
    if (command[0] == L"--version" && command.size() == 1) {
        standin::WriteOut("git version 2.55.0.windows.1\n");
        return 0;
    }
    standin::Refuse(kTool, L"unknown command " + command[0]);
}
