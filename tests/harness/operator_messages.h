#pragma once

// The lines that the installer shows the operator, as the tests expect them.

namespace message {

inline constexpr const char* kSuccess = u8"✅ Instalasi dan service berjalan.";
inline constexpr const char* kScriptFailed = u8"❌ Gagal menjalankan script: exit status 1";
inline constexpr const char* kCloneFailed = u8"❌ Gagal clone project.";
inline constexpr const char* kCloneNotSecured =
    u8"❌ Gagal mengamankan clone project: token tidak bisa dihapus dari konfigurasi git. Clone baru dihapus, "
    u8"C:\\app-folder tidak diubah.";
inline constexpr const char* kServiceKeepsRunning =
    u8"Service zembrali yang sudah berjalan tetap berjalan dari C:\\app-folder, tanpa perubahan.";
inline constexpr const char* kFolderInUse =
    u8"❌ Folder C:\\app-folder masih dipakai program lain dan tidak bisa diganti; service zembrali tidak berjalan "
    u8"sampai installer berhasil. Tutup program itu lalu jalankan installer lagi.";
inline constexpr const char* kStartFailed = u8"❌ Gagal menjalankan app.";
inline constexpr const char* kCredentialsMissing =
    u8"❌ USER dan TOKEN belum diatur. Isi keduanya saat installer memintanya, atau atur dulu dengan set USER=... "
    u8"dan set TOKEN=... di Command Prompt yang menjalankan installer.";
inline constexpr const char* kCredentialsQuoted =
    u8"❌ USER atau TOKEN berisi tanda kutip ganda, yang tidak pernah ada dalam akun atau token. Periksa keduanya "
    u8"lalu jalankan installer lagi.";
// The questions for what the environment does not give.
inline constexpr const char* kAccountQuestion = "Akun Git (USER): ";
inline constexpr const char* kTokenQuestion = "Token akses (TOKEN): ";
inline constexpr const char* kNpmInstallFailed =
    u8"[⚠] npm install gagal: paket service tidak lengkap, service mungkin tidak bisa berjalan.";
inline constexpr const char* kPm2InstallFailed = u8"[⚠] PM2 tidak bisa diinstal: service tidak bisa dijalankan tanpa PM2.";
inline constexpr const char* kPm2SaveFailed =
    u8"[⚠] Daftar proses PM2 tidak bisa disimpan: service tidak akan berjalan sendiri setelah PC restart.";
inline constexpr const char* kPm2Present = u8"[✔] PM2 sudah terinstal.";
inline constexpr const char* kPm2Missing = u8"PM2 tidak ditemukan. Install...";
inline constexpr const char* kAutostartRegistered =
    u8"[✔] Start otomatis terdaftar: service berjalan lagi setiap kali Windows login.";
inline constexpr const char* kAutostartFailed =
    u8"[⚠] Start otomatis tidak bisa didaftarkan: service tidak akan berjalan sendiri setelah PC restart.";
inline constexpr const char* kNode20Present = u8"[✔] Node.js v20 sudah terinstall.";
inline constexpr const char* kNodeInstalled = u8"[✔] Node.js diinstal. Silakan restart terminal agar PATH ter-update.";
inline constexpr const char* kGitPresent = u8"[✔] Git sudah terinstal.";

}  // namespace message
