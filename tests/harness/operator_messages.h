#pragma once

// The lines that the installer shows the operator, as the tests expect them: one
// home for every line, and a function for each line pattern.

#include <string>
#include <vector>

namespace message {

// The launcher's own lines: a prefix, then the error text.
inline constexpr const char* kRunFailedPrefix = u8"❌ Gagal menjalankan script: ";
inline constexpr const char* kSaveFailedPrefix = u8"❌ Gagal menyimpan file .bat: ";
inline constexpr const char* kScriptFailed = u8"❌ Gagal menjalankan script: exit status 1";
inline constexpr const char* kPressEnterToClose = "Tekan Enter untuk menutup jendela ini...";
inline constexpr const char* kNoAdministratorRights =
    u8"❌ Installer harus dijalankan sebagai Administrator: klik kanan installer.exe, pilih \"Run as administrator\", "
    u8"lalu jalankan lagi. Belum ada yang diubah di PC ini.";

inline constexpr const char* kSuccess = u8"✅ Instalasi dan service berjalan.";

// Step 0.
inline const std::vector<std::string> kZadigLines = {
    "[0/5] Mengunduh Zadig (installer driver USB untuk printer thermal)...",
    u8"[⚠] Silakan lakukan langkah berikut secara manual:",
    "   1. Pilih perangkat printer thermal USB Anda.",
    "   2. Pilih driver \"WinUSB\" atau \"libusb-win32\".",
    "   3. Klik tombol \"Install Driver\".",
};

// Step 1.
inline constexpr const char* kNodeBanner = "[1/5] Mengecek Node.js versi 20...";
inline std::string NodeFound(const std::string& version) { return "Ditemukan Node.js versi " + version; }
inline constexpr const char* kNode20Present = u8"[✔] Node.js v20 sudah terinstall.";
inline constexpr const char* kNodeDownloading = "Mengunduh Node.js v20...";
inline constexpr const char* kNodeInstalled = u8"[✔] Node.js diinstal. Silakan restart terminal agar PATH ter-update.";
// A node.exe first on PATH that lies elsewhere than in %ProgramFiles%\nodejs.
inline std::string NodeElsewhereNotRun(const std::string& program, const std::string& programFiles)
{
    return "Node.js di " + program + " tidak dijalankan: installer dan service hanya memakai Node.js di " +
           programFiles + "\\nodejs, yang hanya bisa diubah Administrator.";
}

// Step 2.
inline constexpr const char* kGitBanner = "[2/5] Mengecek Git...";
inline constexpr const char* kGitPresent = u8"[✔] Git sudah terinstal.";
inline constexpr const char* kGitMissing = "Git tidak ditemukan. Mengunduh...";

// The verified downloads of steps 0 to 2 and the installers they run.
inline std::string DownloadRetrying(const std::string& file, int attempt)
{
    return "Unduhan " + file + " gagal (percobaan " + std::to_string(attempt) + " dari 3). Mencoba lagi dalam 5 detik...";
}
inline std::string FileAlreadyVerified(const std::string& file)
{
    return u8"[✔] " + file + " sudah ada di folder ini dan cocok dengan checksum SHA-256: tidak diunduh lagi.";
}
inline std::string FileReplacedForAnotherDigest(const std::string& file)
{
    return file + " di folder ini tidak cocok dengan checksum SHA-256: dihapus, lalu diunduh lagi.";
}
inline std::string DownloadFailed(const std::string& file)
{
    return u8"❌ Gagal mengunduh " + file + ". Periksa koneksi internet lalu jalankan installer lagi.";
}
inline std::string DigestMismatch(const std::string& file)
{
    return u8"❌ File " + file + " tidak cocok dengan checksum SHA-256 yang diharapkan. File dihapus dan tidak dijalankan.";
}
// "Node.js" and "msiexec", or "Git" and "git-installer.exe".
inline std::string InstallationFailed(const std::string& software, const std::string& program, int exitCode)
{
    return u8"❌ Instalasi " + software + " gagal: " + program + " keluar dengan kode " + std::to_string(exitCode) +
           ". Jalankan installer sebagai Administrator.";
}

// Step 3.
inline constexpr const char* kCloneBanner = "[3/5] Clone project ke C:\\app-folder...";
inline constexpr const char* kCloneFailed = u8"❌ Gagal clone project.";
// A Git that reads no settings from its environment; the version as "git
// --version" shows it after "git version ".
inline std::string GitTooOld(const std::string& version)
{
    return u8"❌ Git " + version + " terlalu lama untuk installer ini: perlu Git 2.31 atau yang lebih baru. Perbarui Git "
           "lalu jalankan installer lagi; C:\\app-folder tidak diubah.";
}
// The folder named is the one of the version that ran last.
inline std::string ServiceKeepsRunningFrom(const std::string& folder)
{
    return u8"Service zembrali yang sudah berjalan tetap berjalan dari " + folder + ", tanpa perubahan.";
}
inline const std::string kServiceKeepsRunning = ServiceKeepsRunningFrom("C:\\app-folder");
// A folder of an earlier run that the run cannot remove, where it must: the
// new clone's place, or a previous version that a newer one has replaced.
inline std::string LeftOverFolderInUse(const std::string& folder)
{
    return u8"❌ Folder " + folder + u8" dari installer sebelumnya masih dipakai program lain. Tutup program itu lalu "
           u8"jalankan installer lagi.";
}
inline const std::string kPreviousVersionFolderInUse = LeftOverFolderInUse("C:\\app-folder-old");

// The opening: the questions for what the environment does not give, and the
// credentials that cannot be used.
inline constexpr const char* kAccountQuestion = "Akun Git (USER): ";
inline constexpr const char* kTokenQuestion = "Token akses (TOKEN): ";
inline constexpr const char* kCredentialsMissing =
    u8"❌ USER dan TOKEN belum diatur. Isi keduanya saat installer memintanya, atau atur dulu dengan set USER=... "
    u8"dan set TOKEN=... di Command Prompt yang menjalankan installer.";
inline constexpr const char* kCredentialsQuoted =
    u8"❌ USER atau TOKEN berisi tanda kutip ganda, yang tidak pernah ada dalam akun atau token. Periksa keduanya "
    u8"lalu jalankan installer lagi.";

// Step 4.
inline constexpr const char* kPackagesBanner = "[4/5] npm install...";
inline constexpr const char* kNpmInstallFailed =
    u8"[⚠] npm install gagal: paket service tidak lengkap, service mungkin tidak bisa berjalan.";
inline constexpr const char* kPm2Checking = "Mengecek PM2...";
inline constexpr const char* kPm2Present = u8"[✔] PM2 sudah terinstal.";
inline constexpr const char* kPm2Missing = u8"PM2 tidak ditemukan. Install...";
// A PM2 in its folder that is not exactly the tree of the installer's lockfile.
inline std::string Pm2Replaced(const std::string& folder)
{
    return "PM2 di " + folder + " bukan PM2 yang dikunci installer ini: dipasang ulang persis seperti daftar paketnya.";
}
inline constexpr const char* kPm2NotInstalledExactly =
    u8"❌ PM2 tidak bisa dipasang persis seperti daftar paket yang dibawa installer (npm ci gagal, lihat pesan npm di "
    u8"atas), jadi service zembrali tidak dipasang. C:\\app-folder tidak diubah.";

// Step 5.
inline constexpr const char* kStartBanner = "[5/5] Menjalankan app...";
inline constexpr const char* kStartFailed = u8"❌ Gagal menjalankan app.";
inline constexpr const char* kServiceRegistered =
    u8"[✔] Service Windows zembrali terdaftar: service berjalan lagi setiap kali PC menyala, tanpa perlu login.";
inline constexpr const char* kPm2SaveFailed =
    u8"[⚠] Daftar proses PM2 tidak bisa disimpan: service tidak akan berjalan sendiri setelah PC restart.";
// The swap refused: the service folder cannot be renamed aside, or the new
// clone cannot take its place; the previous version runs again from its place.
inline constexpr const char* kFolderInUse =
    u8"❌ Folder C:\\app-folder masih dipakai program lain dan tidak bisa diganti. Tutup program itu lalu jalankan "
    u8"installer lagi.";
inline constexpr const char* kNewCloneNotPlaced =
    u8"❌ Clone baru tidak bisa dipindahkan ke C:\\app-folder. Jalankan installer lagi.";
// A folder that is provably not the last version that ran, and that the run
// could not remove whole.
inline std::string FolderNotRemovedWhole(const std::string& folder)
{
    return u8"[⚠] Folder " + folder + u8" tidak bisa dihapus seluruhnya (file yang masih dibuka program lain, atau "
           u8"path yang terlalu panjang); installer berikutnya mencoba lagi.";
}
// The Windows service that runs PM2, set up before the running version gives way.
// A folder of the service's (its own, C:\app-folder, the new clone's) whose
// rights cannot be set: step 3 ends there.
inline std::string FolderRightsFailed(const std::string& folder)
{
    return u8"❌ Hak akses folder " + folder + " tidak bisa diatur agar hanya Administrator dan sistem yang bisa " +
           u8"mengubahnya, jadi installer berhenti di sini. Service zembrali yang berjalan tidak diubah.";
}
inline std::string ForeignServiceFolderStays(const std::string& folder)
{
    return u8"❌ Folder " + folder + " yang dibuat sebelum installer ini tidak bisa dihapus seluruhnya (file yang " +
           u8"masih dibuka program lain), jadi installer berhenti di sini. Service zembrali yang berjalan tidak diubah.";
}
inline std::string ServiceProgramNotPlaced(const std::string& folder)
{
    return u8"❌ Program service zembrali tidak bisa dipasang di " + folder + ". C:\\app-folder tidak diubah.";
}
inline constexpr const char* kServiceNotStopped =
    u8"❌ Service zembrali tidak berhenti, jadi programnya tidak bisa diganti. C:\\app-folder tidak diubah; jalankan "
    u8"installer lagi.";
inline constexpr const char* kServiceNotRegistered =
    u8"❌ Service Windows zembrali tidak bisa didaftarkan. C:\\app-folder tidak diubah.";
inline std::string ServiceDoesNotStart(const std::string& logFile)
{
    return u8"❌ Service Windows zembrali tidak bisa berjalan; lihat " + logFile + ". C:\\app-folder tidak diubah.";
}
// Another program listens on PM2's pipes, where the service's daemon should.
inline std::string Pm2PipeHeld(const std::string& logFile)
{
    return u8"❌ Pipa PM2 dipakai program lain, jadi PM2 service zembrali tidak bisa berjalan; lihat " + logFile +
           ". C:\\app-folder tidak diubah.";
}
// After an update that does not start: the previous version back in place and
// running again, or not even that.
// The folder named is where the previous version is: back in C:\app-folder,
// or still aside where that could not be freed.
inline std::string PreviousVersionRunsAgainFrom(const std::string& folder)
{
    return u8"Service zembrali versi sebelumnya berjalan lagi dari " + folder + ", tanpa perubahan.";
}
inline std::string PreviousVersionDoesNotStartEitherIn(const std::string& folder)
{
    return u8"Service zembrali versi sebelumnya juga tidak bisa berjalan; foldernya tetap di " + folder +
           u8" agar installer berikutnya bisa mencoba lagi.";
}
inline const std::string kPreviousVersionRunsAgain = PreviousVersionRunsAgainFrom("C:\\app-folder");
inline const std::string kPreviousVersionDoesNotStartEither = PreviousVersionDoesNotStartEitherIn("C:\\app-folder");
// The version that runs after a run that succeeded, in the line before the success line.
inline std::string RunningCommit(const std::string& version, const std::string& commit)
{
    return u8"[✔] Service zembrali versi " + version + " berjalan dari commit " + commit + ".";
}
// After an update that stays up.
inline constexpr const char* kPreviousVersionFolderLeft =
    u8"[⚠] Folder versi sebelumnya C:\\app-folder-old masih dipakai program lain dan tidak bisa dihapus; hapus folder "
    u8"itu setelah program tersebut ditutup.";

// The removal of the installation (the program that its entry in Apps & features names).
inline constexpr const char* kRemovalWithoutAdministratorRights =
    u8"❌ Penghapus zembrali harus dijalankan sebagai Administrator: klik kanan, pilih \"Run as administrator\", lalu "
    u8"jalankan lagi. Belum ada yang dihapus dari PC ini.";
inline std::string RemovalFromAnotherFolder(const std::string& folder)
{
    return u8"❌ Penghapus zembrali hanya bekerja dari folder service zembrali, bukan dari " + folder +
           ". Belum ada yang dihapus dari PC ini.";
}
inline constexpr const char* kRemovalBegins = "Menghapus instalasi service printer struk zembrali...";
inline constexpr const char* kRemovalKeepsNodeGitAndTheDriver =
    "Node.js, Git dan driver printer tidak dihapus, karena program lain bisa memakainya.";
inline std::string Removed(const std::string& serviceHome)
{
    return u8"✅ Instalasi zembrali dihapus: service Windows zembrali, PM2 dan folder " + serviceHome +
           u8", C:\\app-folder, catatan instalasi, sumber Event Log, dan entri Apps & features.";
}
inline std::string NotRemoved(const std::string& whatStays)
{
    return u8"❌ Tidak bisa dihapus, karena masih dipakai program lain: " + whatStays +
           ". Tutup program itu, lalu jalankan penghapus lagi.";
}

}  // namespace message
