#pragma once

// The events that the host and the installer report under the source zembrali,
// as the tests expect them: their IDs as Event Viewer shows them, their types,
// and their texts as Event Viewer shows them (the message table's, with the
// event's strings). One home for every event.

#include <windows.h>

#include <string>

namespace event {

// The host of the Windows service.
inline constexpr DWORD kServiceStarted = 1000;
inline constexpr DWORD kPm2Ended = 1001;
inline constexpr DWORD kPm2RunningAgain = 1002;
inline constexpr DWORD kPm2DidNotStart = 1003;
inline constexpr DWORD kServiceStopped = 1004;
inline constexpr DWORD kServiceDidNotStart = 1005;
inline constexpr DWORD kFirstOfTheHost = 1000;
inline constexpr DWORD kLastOfTheHost = 1099;

inline constexpr const char* kServiceStartedText =
    "Service zembrali berjalan: PM2 berjalan dengan daftar proses yang tersimpan.";
inline std::string Pm2EndedText(int seconds)
{
    return "PM2 berhenti; dijalankan lagi dalam " + std::to_string(seconds) + " detik.";
}
inline constexpr const char* kPm2RunningAgainText = "PM2 berjalan lagi.";
inline constexpr const char* kServiceStoppedText = "Service zembrali berhenti: PM2 dan semua prosesnya dihentikan.";

// The installer, once at the end of each run.
inline constexpr DWORD kInstalled = 1100;
inline constexpr DWORD kUpdated = 1101;
inline constexpr DWORD kRolledBack = 1102;
inline constexpr DWORD kFailed = 1103;
inline constexpr DWORD kFailedWithNothingInstalled = 1104;
inline constexpr DWORD kFirstOfTheInstaller = 1100;
inline constexpr DWORD kLastOfTheInstaller = 1199;

inline std::string InstalledText(const std::string& version, const std::string& commit, const std::string& installer)
{
    return "Instalasi berhasil: service zembrali versi " + version + " (commit " + commit +
           ") berjalan. Installer versi " + installer + ".";
}
inline std::string UpdatedText(const std::string& version, const std::string& commit, const std::string& installer)
{
    return "Update berhasil: service zembrali versi " + version + " (commit " + commit + ") berjalan. Installer versi " +
           installer + ".";
}
inline std::string RolledBackText(const std::string& version, const std::string& commit, const std::string& installer)
{
    return "Update tidak bisa berjalan, jadi versi sebelumnya berjalan lagi: service zembrali versi " + version +
           " (commit " + commit + "). Installer versi " + installer + ".";
}
inline std::string FailedText(int step, const std::string& version, const std::string& commit,
                              const std::string& installer)
{
    return "Installer gagal di langkah " + std::to_string(step) + " dari 5. Service zembrali yang terpasang: versi " +
           version + " (commit " + commit + "). Installer versi " + installer + ".";
}
inline std::string FailedWithNothingInstalledText(int step, const std::string& installer)
{
    return "Installer gagal di langkah " + std::to_string(step) +
           " dari 5; belum ada service zembrali yang terpasang. Installer versi " + installer + ".";
}

}  // namespace event
