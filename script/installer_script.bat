@echo off
setlocal enabledelayedexpansion

:: ====================================
:: STEP 3: Clone repo
echo [3/5] Clone project ke C:\app-folder...
:: The credentials come from the environment only, and are expanded with !...!
:: only, so that no character in them can act as a command.
set "CREDENTIALS_SET=1"
if "!USER!"=="" set "CREDENTIALS_SET="
if "!TOKEN!"=="" set "CREDENTIALS_SET="
if not defined CREDENTIALS_SET (
    echo ❌ USER dan TOKEN belum diatur. Atur keduanya lalu jalankan installer lagi.
    exit /b 1
)
cd /d C:\
:: A service still running from an earlier installation keeps its files open.
call pm2 delete zembrali >nul 2>&1
rmdir /s /q app-folder 2>nul
:: A refused token ends the clone at once: no prompt, and no credential helper
:: that could ask for or keep the token.
set "GIT_TERMINAL_PROMPT=0"
git -c credential.helper= clone "https://!USER!:!TOKEN!@github.com/kalvenmoor/quorvane.git" app-folder
if !errorlevel! neq 0 (
    echo ❌ Gagal clone project.
    exit /b 1
)
:: The clone must not keep the token in its configuration.
git -C app-folder remote set-url origin "https://github.com/kalvenmoor/quorvane.git"
cd app-folder

:: STEP 4: npm dan PM2
echo [4/5] npm install...
call npm install
echo Mengecek PM2...
call pm2 -v >nul 2>&1
if !errorlevel! neq 0 (
    echo PM2 tidak ditemukan. Install...
    call npm install -g pm2
) else (
    echo [✔] PM2 sudah terinstal.
)

:: STEP 5: Jalankan PM2
echo [5/5] Menjalankan app...
call pm2 start server.js --name "zembrali"
if !errorlevel! neq 0 (
    echo ❌ Gagal menjalankan app.
    cd /d C:\
    call pm2 delete zembrali >nul 2>&1
    rmdir /s /q app-folder
    exit /b 1
)

call pm2 save
call pm2 startup 2>nul | findstr "pm2-startup" > tmp_startup.bat
for %%F in (tmp_startup.bat) do set "STARTUP_LINES_SIZE=%%~zF"
call tmp_startup.bat
del tmp_startup.bat
:: PM2 registers the boot start on Unix only; on Windows the start is registered
:: for the user's logon instead.
if "!STARTUP_LINES_SIZE!"=="0" (
    reg add "HKCU\Software\Microsoft\Windows\CurrentVersion\Run" /v zembrali /t REG_SZ /d "cmd /c pm2 resurrect" /f >nul 2>&1
    if !errorlevel! neq 0 (
        echo [⚠] Start otomatis tidak bisa didaftarkan: service tidak akan berjalan sendiri setelah PC restart.
    ) else (
        echo [✔] Start otomatis terdaftar: service berjalan lagi setiap kali Windows login.
    )
)

:: Penutup
echo.
echo ✅ Instalasi dan service berjalan.
pause
exit /b 0
