#pragma once

// The names of the setting files in a test PC's world folder, shared by the
// harness that writes them and the stand-ins that read them. A flag is set by the
// file being there; every other setting is the file's text.
//
// Two are read or written by command scripts and so named there as well:
// "pm2-startup-output" (shims/pm2-printing-startup-lines.cmd) and
// "slow-npm-running" (shims/npm-taking-twenty-seconds-longer.cmd).

namespace standin::setting {

// The Git server: the repository's address, the "account:token" it accepts, the
// fixture folder it serves, the flag for a server that cannot be reached, and the
// flag for a connection that drops during the clone's transfer, once the server
// has accepted the credentials.
inline constexpr wchar_t kGitServerUrl[] = L"git-server-url";
inline constexpr wchar_t kGitServerAccount[] = L"git-server-account";
inline constexpr wchar_t kGitServerFixture[] = L"git-server-fixture";
inline constexpr wchar_t kGitServerDown[] = L"git-server-down";
inline constexpr wchar_t kGitServerDropsTheClone[] = L"git-server-drops-the-clone";
// The version of the PC's Git, as "git --version" shows it after "git version "
// (2.55.0.windows.1 when unset).
inline constexpr wchar_t kGitVersion[] = L"git-version";

// The download sites: lines of "<address>\t<source>", and the flag that lets
// waiting downloads finish.
inline constexpr wchar_t kDownloads[] = L"downloads";
inline constexpr wchar_t kDownloadsReleased[] = L"downloads-released";
// A connection that drops: lines of "<address>\t<count>\t<partial|nothing>", the
// first <count> fetches of the address fail, leaving part of the file or none.
inline constexpr wchar_t kDownloadFailures[] = L"download-failures";

// The installers: their exit codes (0 when unset), the PC's own copies of the
// programs they lay out, and the Node.js folder that Windows Installer lays out.
inline constexpr wchar_t kMsiexecExitCode[] = L"msiexec-exit-code";
inline constexpr wchar_t kGitInstallerExitCode[] = L"git-installer-exit-code";
inline constexpr wchar_t kStandInPrograms[] = L"standin-programs";
inline constexpr wchar_t kNodeJsLayout[] = L"nodejs-layout";

// A planted program: its exit code (0 when unset), and the flag that keeps it quiet.
inline constexpr wchar_t kPlantedExitCode[] = L"planted-exit-code";
inline constexpr wchar_t kPlantedSilent[] = L"planted-silent";

// What the PM2 that prints startup lines prints for "pm2 startup".
inline constexpr wchar_t kPm2StartupOutput[] = L"pm2-startup-output";

// Flag that the slow npm sets while one of its commands runs, its wait included.
inline constexpr wchar_t kSlowNpmRunning[] = L"slow-npm-running";

// Folders whose rights icacls cannot set (one full path per line): each call on
// one of them fails as for a folder that denies the administrators.
inline constexpr wchar_t kFolderRightsRefused[] = L"folder-rights-refused";
// A folder and a file in it (a path relative to it), tab-separated: a user of
// the PC writes that file into the folder in the moment after it is made and
// before its rights are set, as icacls is first called on it. Done once: the
// stand-in removes the setting then.
inline constexpr wchar_t kFolderWrittenBeforeItsRights[] = L"folder-written-before-its-rights";
// Written by the icacls stand-in, one line per call: the form ("owner",
// "reset", "folder-owner", "protected", "contents-owner", "contents-reset"),
// the folder, and the folder's entries at that moment, separated by "|",
// tab-separated.
inline constexpr wchar_t kFolderRightsRecord[] = L"folder-rights.log";

}  // namespace standin::setting
