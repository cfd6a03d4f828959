#pragma once

// The lines that the installer shows the operator, as the tests expect them.

namespace message {

inline constexpr const char* kSuccess = u8"✅ Instalasi dan service berjalan.";
inline constexpr const char* kScriptFailed = u8"❌ Gagal menjalankan script: exit status 1";
inline constexpr const char* kCloneFailed = u8"❌ Gagal clone project.";
inline constexpr const char* kCloneNotSecured =
    u8"❌ Gagal mengamankan clone project: token tidak bisa dihapus dari konfigurasi git. Folder app-folder dihapus.";
inline constexpr const char* kStartFailed = u8"❌ Gagal menjalankan app.";
inline constexpr const char* kCredentialsMissing =
    u8"❌ USER dan TOKEN belum diatur. Atur keduanya lalu jalankan installer lagi.";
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
