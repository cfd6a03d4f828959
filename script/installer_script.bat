@echo off
setlocal enabledelayedexpansion
:: The repository's account and token come from the environment: a Command
:: Prompt's "set", a deployment tool, or the installer's own questions on the
:: console, which it asks before this script runs (the token shows nothing while
:: it is typed). Here they are checked, before anything is fetched. They live
:: only in this run's environment, expanded with !...! only, so that no
:: character in them can act as a command, and they never go on a command line.
:: An empty setting counts as none: a variable set to its own value is removed
:: when that is empty (cmd may keep an empty one defined).
set "USER=!USER!"
set "TOKEN=!TOKEN!"
set "CREDENTIALS_SET=1"
if not defined USER set "CREDENTIALS_SET="
if not defined TOKEN set "CREDENTIALS_SET="
if not defined CREDENTIALS_SET (
    echo ❌ USER dan TOKEN belum diatur. Isi keduanya saat installer memintanya, atau atur dulu dengan set USER=... dan set TOKEN=... di Command Prompt yang menjalankan installer.
    exit /b 1
)
:: A double quote is no part of an account or a token: a value with one was
:: mistyped or pasted with its quotes. Removing the quotes and marking them give
:: the same text only when there is none.
set "CREDENTIALS_QUOTED="
call set "WITHOUT_QUOTES=%%USER:"=%%"
call set "QUOTES_MARKED=%%USER:"=#%%"
if not "!WITHOUT_QUOTES!"=="!QUOTES_MARKED!" set "CREDENTIALS_QUOTED=1"
call set "WITHOUT_QUOTES=%%TOKEN:"=%%"
call set "QUOTES_MARKED=%%TOKEN:"=#%%"
if not "!WITHOUT_QUOTES!"=="!QUOTES_MARKED!" set "CREDENTIALS_QUOTED=1"
set "WITHOUT_QUOTES="
set "QUOTES_MARKED="
if defined CREDENTIALS_QUOTED (
    echo ❌ USER atau TOKEN berisi tanda kutip ganda, yang tidak pernah ada dalam akun atau token. Periksa keduanya lalu jalankan installer lagi.
    exit /b 1
)

:: ====================================
:: STEP 0: Zadig driver USB untuk ESC/POS
echo [0/5] Mengunduh Zadig (installer driver USB untuk printer thermal)...
:: Verified download, the same commands in steps 0 to 2: a file already in the
:: starting folder is used when its SHA-256 digest is the one carried here, and
:: deleted otherwise. A missing file is fetched with PowerShell, up to three
:: times with a pause between attempts, since a shop's connection may drop for
:: a few seconds; whatever a failed attempt left is deleted. A fetched file whose
:: digest does not match is deleted and ends the run: fetching again would bring
:: the same wrong file. The pause: "ping -n 6" sends six echoes a second apart,
:: about five seconds, with any input; "timeout" refuses input from NUL, and
:: Wine has none.
set "DOWNLOAD_FILE=zadig.exe"
set "DOWNLOAD_URL=https://github.com/pbatard/libwdi/releases/download/v1.5.1/zadig-2.9.exe"
set "DOWNLOAD_SHA256=4ECAA95DF3DA3621486A043AEF8B3050B8BAFE7C901402871E816229EF82039B"
set "DOWNLOAD_VERIFIED="
if exist !DOWNLOAD_FILE! (
    powershell -NoProfile -NonInteractive -Command "$ErrorActionPreference = 'Stop'; if ((Get-FileHash -Algorithm SHA256 -LiteralPath '!DOWNLOAD_FILE!').Hash -ne '!DOWNLOAD_SHA256!') { exit 1 }"
    if !errorlevel! equ 0 (
        set "DOWNLOAD_VERIFIED=1"
        echo [✔] !DOWNLOAD_FILE! sudah ada di folder ini dan cocok dengan checksum SHA-256: tidak diunduh lagi.
    )
    if not defined DOWNLOAD_VERIFIED (
        del /f /q !DOWNLOAD_FILE! 2>nul
        echo !DOWNLOAD_FILE! di folder ini tidak cocok dengan checksum SHA-256: dihapus, lalu diunduh lagi.
    )
)
if not defined DOWNLOAD_VERIFIED (
    set "DOWNLOAD_DONE="
    for /l %%A in (1,1,3) do (
        if not defined DOWNLOAD_DONE (
            powershell -NoProfile -NonInteractive -Command "$ErrorActionPreference = 'Stop'; $ProgressPreference = 'SilentlyContinue'; [Net.ServicePointManager]::SecurityProtocol = [Net.ServicePointManager]::SecurityProtocol -bor [Net.SecurityProtocolType]::Tls12; Invoke-WebRequest -Uri '!DOWNLOAD_URL!' -OutFile '!DOWNLOAD_FILE!' -UseBasicParsing"
            if !errorlevel! equ 0 (
                set "DOWNLOAD_DONE=1"
            )
            if not defined DOWNLOAD_DONE (
                del /f /q !DOWNLOAD_FILE! 2>nul
                if %%A lss 3 (
                    echo Unduhan !DOWNLOAD_FILE! gagal ^(percobaan %%A dari 3^). Mencoba lagi dalam 5 detik...
                    ping -n 6 127.0.0.1 >nul
                )
            )
        )
    )
    if not defined DOWNLOAD_DONE (
        echo ❌ Gagal mengunduh !DOWNLOAD_FILE!. Periksa koneksi internet lalu jalankan installer lagi.
        exit /b 1
    )
    powershell -NoProfile -NonInteractive -Command "$ErrorActionPreference = 'Stop'; if ((Get-FileHash -Algorithm SHA256 -LiteralPath '!DOWNLOAD_FILE!').Hash -ne '!DOWNLOAD_SHA256!') { exit 1 }"
    if !errorlevel! neq 0 (
        del /f /q !DOWNLOAD_FILE! 2>nul
        echo ❌ File !DOWNLOAD_FILE! tidak cocok dengan checksum SHA-256 yang diharapkan. File dihapus dan tidak dijalankan.
        exit /b 1
    )
)
echo [⚠] Silakan lakukan langkah berikut secara manual:
echo    1. Pilih perangkat printer thermal USB Anda.
echo    2. Pilih driver "WinUSB" atau "libusb-win32".
echo    3. Klik tombol "Install Driver".
start zadig.exe
pause

:: STEP 1: Cek Node.js v20
echo [1/5] Mengecek Node.js versi 20...
:: msiexec succeeds with 0, or with 3010 and 1641 when a restart completes the
:: installation. After it, the rest of this run uses the new Node.js and npm's
:: global commands; inside blocks PATH is expanded with !...! only, since a
:: "(x86)" in it would end the block. Inside blocks every "if" takes a block of
:: its own, the one form that every cmd, Wine's as well, reads alike.
:: Any "v20" in the version counts: substring replacement ignores case. It runs
:: through "call", whose second expansion sees the value that "for" has just set.
:: "node -v" is read outside any block: Wine's cmd leaves the rest of a block
:: after a "for /f" that reads no line, as from a broken Node.js.
set "NODE_INSTALL_NEEDED=1"
set "NODE_FOUND="
set "NODE_VERSION="
where node >nul 2>&1
if !errorlevel! equ 0 set "NODE_FOUND=1"
if defined NODE_FOUND for /f "delims=" %%V in ('node -v') do set "NODE_VERSION=%%V"
if defined NODE_FOUND (
    echo Ditemukan Node.js versi !NODE_VERSION!
    if defined NODE_VERSION (
        call set "NODE_VERSION_WITHOUT_V20=%%NODE_VERSION:v20=%%"
        if not "!NODE_VERSION_WITHOUT_V20!"=="!NODE_VERSION!" (
            echo [✔] Node.js v20 sudah terinstall.
            set "NODE_INSTALL_NEEDED="
        )
    )
)
if defined NODE_INSTALL_NEEDED (
    echo Mengunduh Node.js v20...
    set "DOWNLOAD_FILE=node20.msi"
    set "DOWNLOAD_URL=https://nodejs.org/dist/v20.20.2/node-v20.20.2-x64.msi"
    set "DOWNLOAD_SHA256=9A283DCDB771793D6492235E81F3FC80048DB8A37497A0AF87B0A9F450D10FA6"
    set "DOWNLOAD_VERIFIED="
    if exist !DOWNLOAD_FILE! (
        powershell -NoProfile -NonInteractive -Command "$ErrorActionPreference = 'Stop'; if ((Get-FileHash -Algorithm SHA256 -LiteralPath '!DOWNLOAD_FILE!').Hash -ne '!DOWNLOAD_SHA256!') { exit 1 }"
        if !errorlevel! equ 0 (
            set "DOWNLOAD_VERIFIED=1"
            echo [✔] !DOWNLOAD_FILE! sudah ada di folder ini dan cocok dengan checksum SHA-256: tidak diunduh lagi.
        )
        if not defined DOWNLOAD_VERIFIED (
            del /f /q !DOWNLOAD_FILE! 2>nul
            echo !DOWNLOAD_FILE! di folder ini tidak cocok dengan checksum SHA-256: dihapus, lalu diunduh lagi.
        )
    )
    if not defined DOWNLOAD_VERIFIED (
        set "DOWNLOAD_DONE="
        for /l %%A in (1,1,3) do (
            if not defined DOWNLOAD_DONE (
                powershell -NoProfile -NonInteractive -Command "$ErrorActionPreference = 'Stop'; $ProgressPreference = 'SilentlyContinue'; [Net.ServicePointManager]::SecurityProtocol = [Net.ServicePointManager]::SecurityProtocol -bor [Net.SecurityProtocolType]::Tls12; Invoke-WebRequest -Uri '!DOWNLOAD_URL!' -OutFile '!DOWNLOAD_FILE!' -UseBasicParsing"
                if !errorlevel! equ 0 (
                    set "DOWNLOAD_DONE=1"
                )
                if not defined DOWNLOAD_DONE (
                    del /f /q !DOWNLOAD_FILE! 2>nul
                    if %%A lss 3 (
                        echo Unduhan !DOWNLOAD_FILE! gagal ^(percobaan %%A dari 3^). Mencoba lagi dalam 5 detik...
                        ping -n 6 127.0.0.1 >nul
                    )
                )
            )
        )
        if not defined DOWNLOAD_DONE (
            echo ❌ Gagal mengunduh !DOWNLOAD_FILE!. Periksa koneksi internet lalu jalankan installer lagi.
            exit /b 1
        )
        powershell -NoProfile -NonInteractive -Command "$ErrorActionPreference = 'Stop'; if ((Get-FileHash -Algorithm SHA256 -LiteralPath '!DOWNLOAD_FILE!').Hash -ne '!DOWNLOAD_SHA256!') { exit 1 }"
        if !errorlevel! neq 0 (
            del /f /q !DOWNLOAD_FILE! 2>nul
            echo ❌ File !DOWNLOAD_FILE! tidak cocok dengan checksum SHA-256 yang diharapkan. File dihapus dan tidak dijalankan.
            exit /b 1
        )
    )
    msiexec /i node20.msi /quiet /norestart
    set "SETUP_EXIT_CODE=!errorlevel!"
    set "SETUP_SUCCEEDED="
    for %%C in (0 3010 1641) do (
        if "!SETUP_EXIT_CODE!"=="%%C" (
            set "SETUP_SUCCEEDED=1"
        )
    )
    if not defined SETUP_SUCCEEDED (
        echo ❌ Instalasi Node.js gagal: msiexec keluar dengan kode !SETUP_EXIT_CODE!. Jalankan installer sebagai Administrator.
        exit /b 1
    )
    echo [✔] Node.js diinstal. Silakan restart terminal agar PATH ter-update.
    set "PATH=!PATH!;!ProgramFiles!\nodejs;!APPDATA!\npm"
)

:: STEP 2: Git
echo [2/5] Mengecek Git...
:: After an installation the rest of this run uses the new Git. Two blocks, not
:: "if ... ( ... ) else ( ... )": Wine's cmd misreads the "else" after a block
:: that holds a "for" loop and runs both.
set "GIT_FOUND="
where git >nul 2>&1
if !errorlevel! equ 0 set "GIT_FOUND=1"
if defined GIT_FOUND (
    echo [✔] Git sudah terinstal.
)
if not defined GIT_FOUND (
    echo Git tidak ditemukan. Mengunduh...
    set "DOWNLOAD_FILE=git-installer.exe"
    set "DOWNLOAD_URL=https://github.com/git-for-windows/git/releases/download/v2.55.0.windows.1/Git-2.55.0-64-bit.exe"
    set "DOWNLOAD_SHA256=0C66E4A5875DA5A74F9754386DE7555BA301503B03BBDCDBAFA69DC6464E548D"
    set "DOWNLOAD_VERIFIED="
    if exist !DOWNLOAD_FILE! (
        powershell -NoProfile -NonInteractive -Command "$ErrorActionPreference = 'Stop'; if ((Get-FileHash -Algorithm SHA256 -LiteralPath '!DOWNLOAD_FILE!').Hash -ne '!DOWNLOAD_SHA256!') { exit 1 }"
        if !errorlevel! equ 0 (
            set "DOWNLOAD_VERIFIED=1"
            echo [✔] !DOWNLOAD_FILE! sudah ada di folder ini dan cocok dengan checksum SHA-256: tidak diunduh lagi.
        )
        if not defined DOWNLOAD_VERIFIED (
            del /f /q !DOWNLOAD_FILE! 2>nul
            echo !DOWNLOAD_FILE! di folder ini tidak cocok dengan checksum SHA-256: dihapus, lalu diunduh lagi.
        )
    )
    if not defined DOWNLOAD_VERIFIED (
        set "DOWNLOAD_DONE="
        for /l %%A in (1,1,3) do (
            if not defined DOWNLOAD_DONE (
                powershell -NoProfile -NonInteractive -Command "$ErrorActionPreference = 'Stop'; $ProgressPreference = 'SilentlyContinue'; [Net.ServicePointManager]::SecurityProtocol = [Net.ServicePointManager]::SecurityProtocol -bor [Net.SecurityProtocolType]::Tls12; Invoke-WebRequest -Uri '!DOWNLOAD_URL!' -OutFile '!DOWNLOAD_FILE!' -UseBasicParsing"
                if !errorlevel! equ 0 (
                    set "DOWNLOAD_DONE=1"
                )
                if not defined DOWNLOAD_DONE (
                    del /f /q !DOWNLOAD_FILE! 2>nul
                    if %%A lss 3 (
                        echo Unduhan !DOWNLOAD_FILE! gagal ^(percobaan %%A dari 3^). Mencoba lagi dalam 5 detik...
                        ping -n 6 127.0.0.1 >nul
                    )
                )
            )
        )
        if not defined DOWNLOAD_DONE (
            echo ❌ Gagal mengunduh !DOWNLOAD_FILE!. Periksa koneksi internet lalu jalankan installer lagi.
            exit /b 1
        )
        powershell -NoProfile -NonInteractive -Command "$ErrorActionPreference = 'Stop'; if ((Get-FileHash -Algorithm SHA256 -LiteralPath '!DOWNLOAD_FILE!').Hash -ne '!DOWNLOAD_SHA256!') { exit 1 }"
        if !errorlevel! neq 0 (
            del /f /q !DOWNLOAD_FILE! 2>nul
            echo ❌ File !DOWNLOAD_FILE! tidak cocok dengan checksum SHA-256 yang diharapkan. File dihapus dan tidak dijalankan.
            exit /b 1
        )
    )
    start /wait git-installer.exe /VERYSILENT /NORESTART
    set "SETUP_EXIT_CODE=!errorlevel!"
    if not "!SETUP_EXIT_CODE!"=="0" (
        echo ❌ Instalasi Git gagal: git-installer.exe keluar dengan kode !SETUP_EXIT_CODE!. Jalankan installer sebagai Administrator.
        exit /b 1
    )
    set "PATH=!PATH!;!ProgramFiles!\Git\cmd"
)

:: STEP 3: Clone repo
echo [3/5] Clone project ke C:\app-folder...
cd /d C:\
:: An earlier run that was cut off (a power cut) may have left the previous
:: version aside as app-folder-old. With no service folder in its place it goes
:: back: it is the last version that ran. Beside a service folder it is left
:: over and goes. One that a program holds on to ends the run before anything
:: changes.
if exist app-folder-old (
    if exist app-folder (
        rmdir /s /q app-folder-old
    )
    if not exist app-folder (
        ren app-folder-old app-folder
    )
)
if exist app-folder-old (
    echo ❌ Folder C:\app-folder-old dari installer sebelumnya masih dipakai program lain. Tutup program itu lalu jalankan installer lagi.
    exit /b 1
)
:: The new clone is made beside the service folder: the folder, and the service
:: running from it, stay as they are until the clone has succeeded. A clone that
:: an interrupted earlier run left there goes first.
rmdir /s /q app-folder-new 2>nul
:: git gets the account and token through its environment, never on a command
:: line, where any program of the PC (and an audit of process starts) can read
:: them: Git 2.31 and later read settings from GIT_CONFIG_COUNT,
:: GIT_CONFIG_KEY_<n> and GIT_CONFIG_VALUE_<n>, here the header of HTTP's basic
:: authorization for the repository's address alone. An older Git would ignore
:: them and fail: it ends the run with its own line. A version that cannot be
:: read is left to the clone.
set "GIT_VERSION="
for /f "tokens=3" %%V in ('git --version 2^>nul') do set "GIT_VERSION=%%V"
set "GIT_VERSION_MAJOR=0"
set "GIT_VERSION_MINOR=0"
:: Wine's "for /f" splits a string given with %...%, not one given with !...!;
:: git's version line is no outside value.
for /f "tokens=1,2 delims=." %%A in ("%GIT_VERSION%") do (
    set "GIT_VERSION_MAJOR=%%A"
    set "GIT_VERSION_MINOR=%%B"
)
set "GIT_VERSION_TOO_OLD="
if defined GIT_VERSION if !GIT_VERSION_MAJOR! lss 2 set "GIT_VERSION_TOO_OLD=1"
if defined GIT_VERSION if !GIT_VERSION_MAJOR! equ 2 if !GIT_VERSION_MINOR! lss 31 set "GIT_VERSION_TOO_OLD=1"
if defined GIT_VERSION_TOO_OLD (
    echo ❌ Git !GIT_VERSION! terlalu lama untuk installer ini: perlu Git 2.31 atau yang lebih baru. Perbarui Git lalu jalankan installer lagi; C:\app-folder tidak diubah.
    exit /b 1
)
:: Node.js makes the header from its own environment and starts git with it in
:: git's environment alone: neither value, nor the header, is on a command line,
:: in a variable of this script or in a file (cmd's "for /f" would pass it
:: through one under Wine). The address is the plain one, so the clone's origin
:: holds no credential. A refused token ends the clone at once: no prompt, and
:: no credential helper that could ask for or keep the token (the empty setting
:: clears their list). The exit code is git's success or failure.
set "GIT_TERMINAL_PROMPT=0"
node -e "const header = 'Authorization: Basic ' + Buffer.from(process.env.USER + ':' + process.env.TOKEN).toString('base64'); const clone = require('child_process').spawnSync('git', ['-c', 'credential.helper=', 'clone', 'https://github.com/kalvenmoor/quorvane.git', 'app-folder-new'], { stdio: 'inherit', env: { ...process.env, GIT_CONFIG_COUNT: '1', GIT_CONFIG_KEY_0: 'http.https://github.com/kalvenmoor/quorvane.git.extraheader', GIT_CONFIG_VALUE_0: header } }); if (clone.error) { console.error(clone.error.message); } process.exit(clone.status === 0 ? 0 : 1);"
set "CLONE_EXIT_CODE=!errorlevel!"
:: After a failed clone PM2 is asked whether the service of the old folder is
:: still online. PM2 hands the environment of the command that starts its
:: daemon or a process to that process and keeps it in its saved list: the
:: credentials go before the next command.
set "USER="
set "TOKEN="
if !CLONE_EXIT_CODE! neq 0 (
    rmdir /s /q app-folder-new 2>nul
    echo ❌ Gagal clone project.
    if exist app-folder (
        call pm2 jlist 2>nul | node -e "let text = ''; process.stdin.on('data', (chunk) => { text += chunk; }); process.stdin.on('end', () => { const list = JSON.parse(text.slice(text.indexOf('['))); process.exit(list.some((entry) => entry.name === 'zembrali' && entry.pm2_env.status === 'online') ? 0 : 1); });" 2>nul
        if !errorlevel! equ 0 (
            echo Service zembrali yang sudah berjalan tetap berjalan dari C:\app-folder, tanpa perubahan.
        )
    )
    exit /b 1
)
:: Only now the service gives way: PM2 lets go of its files, the folder of the
:: running version is kept aside as app-folder-old until the new version has
:: stayed up (step 5), and the new clone takes its place. A folder that a
:: program keeps from being renamed (a file of it held open) stays as it is:
:: then the new clone goes, so that no folder but C:\app-folder is left, and the
:: run ends.
call pm2 delete zembrali >nul 2>&1
if exist app-folder (
    ren app-folder app-folder-old
    if !errorlevel! neq 0 (
        rmdir /s /q app-folder-new
        echo ❌ Folder C:\app-folder masih dipakai program lain dan tidak bisa diganti; service zembrali tidak berjalan sampai installer berhasil. Tutup program itu lalu jalankan installer lagi.
        exit /b 1
    )
)
ren app-folder-new app-folder
if !errorlevel! neq 0 (
    rmdir /s /q app-folder-new
    if exist app-folder-old (
        ren app-folder-old app-folder
    )
    echo ❌ Clone baru tidak bisa dipindahkan ke C:\app-folder. Jalankan installer lagi.
    exit /b 1
)
cd app-folder

:: STEP 4: npm dan PM2
echo [4/5] npm install...
:: Neither failure below stops the run: a service that cannot start because of
:: it is caught by step 5, and the warning says why.
call npm install
if !errorlevel! neq 0 (
    echo [⚠] npm install gagal: paket service tidak lengkap, service mungkin tidak bisa berjalan.
)
echo Mengecek PM2...
:: PM2's daemon keeps the current directory of the PM2 command that starts it
:: for as long as it runs, and Windows renames or removes no folder that a
:: running process has as its current directory. Where PM2 was there already,
:: step 3's "pm2 delete" has started it from C:\. Where it is installed here,
:: the first PM2 command after the installation would start it in
:: C:\app-folder, which the next update could then not put aside, nor a failed
:: start remove: "pm2 ping" starts it from C:\ right after the installation.
:: "cd", not pushd and popd: Wine's popd leaves the drive's current directory
:: that cmd keeps in its environment at C:\, and the next endlocal of a called
:: batch (pm2.cmd, npm.cmd) goes back there.
call pm2 -v >nul 2>&1
if !errorlevel! neq 0 (
    echo PM2 tidak ditemukan. Install...
    call npm install -g pm2
    if !errorlevel! neq 0 (
        echo [⚠] PM2 tidak bisa diinstal: service tidak bisa dijalankan tanpa PM2.
    )
    cd /d C:\
    call pm2 ping >nul 2>&1
    cd app-folder
) else (
    echo [✔] PM2 sudah terinstal.
)

:: STEP 5: Jalankan PM2
echo [5/5] Menjalankan app...
call pm2 start server.js --name "zembrali"
set "APP_START_EXIT_CODE=!errorlevel!"
:: PM2 takes a process on even when it fails at once, and then restarts it
:: without end. It counts a start as stable once the process has stayed up for
:: min_uptime (1 s by default) and restarts one that ends at once without delay.
:: Five seconds give Node.js the time to load the service and fail on a missing
:: module or printer, plus that second with a margin: a service that is still
:: online then without a single restart has started.
if "!APP_START_EXIT_CODE!"=="0" (
    node -e "setTimeout(() => {}, 5000)"
    call pm2 jlist 2>nul | node -e "let text = ''; process.stdin.on('data', (chunk) => { text += chunk; }); process.stdin.on('end', () => { const app = JSON.parse(text.slice(text.indexOf('['))).find((entry) => entry.name === 'zembrali'); process.exit(app && app.pm2_env.status === 'online' && app.pm2_env.restart_time === 0 ? 0 : 1); });"
    if !errorlevel! neq 0 (
        call pm2 logs zembrali --err --lines 20 --nostream
        set "APP_START_EXIT_CODE=1"
    )
)
if not "!APP_START_EXIT_CODE!"=="0" (
    echo ❌ Gagal menjalankan app.
    cd /d C:\
    call pm2 delete zembrali >nul 2>&1
    rmdir /s /q app-folder
    if not exist app-folder-old (
        exit /b 1
    )
)
:: An update that does not start: the previous version goes back in place as it
:: was, with its packages and what it stored, and runs again as zembrali after
:: the same check. If it does not stay up either, its folder stays, so that a
:: later run can try again.
set "PREVIOUS_START_EXIT_CODE="
if not "!APP_START_EXIT_CODE!"=="0" (
    set "PREVIOUS_START_EXIT_CODE=1"
    ren app-folder-old app-folder
    if !errorlevel! equ 0 (
        cd app-folder
        call pm2 start server.js --name "zembrali"
        set "PREVIOUS_START_EXIT_CODE=!errorlevel!"
    )
)
if "!PREVIOUS_START_EXIT_CODE!"=="0" (
    node -e "setTimeout(() => {}, 5000)"
    call pm2 jlist 2>nul | node -e "let text = ''; process.stdin.on('data', (chunk) => { text += chunk; }); process.stdin.on('end', () => { const app = JSON.parse(text.slice(text.indexOf('['))).find((entry) => entry.name === 'zembrali'); process.exit(app && app.pm2_env.status === 'online' && app.pm2_env.restart_time === 0 ? 0 : 1); });"
    if !errorlevel! neq 0 (
        set "PREVIOUS_START_EXIT_CODE=1"
    )
)
if "!PREVIOUS_START_EXIT_CODE!"=="0" (
    echo Service zembrali versi sebelumnya berjalan lagi dari C:\app-folder, tanpa perubahan.
    call pm2 save >nul 2>&1
    exit /b 1
)
if defined PREVIOUS_START_EXIT_CODE (
    call pm2 delete zembrali >nul 2>&1
    echo Service zembrali versi sebelumnya juga tidak bisa berjalan; foldernya tetap di C:\app-folder agar installer berikutnya bisa mencoba lagi.
    exit /b 1
)

:: The new version has stayed up: the previous one goes. A file of it that a
:: program still holds open keeps that part on the disk, which the operator is
:: told; the service runs.
if exist C:\app-folder-old (
    rmdir /s /q C:\app-folder-old 2>nul
    if exist C:\app-folder-old (
        echo [⚠] Folder versi sebelumnya C:\app-folder-old masih dipakai program lain dan tidak bisa dihapus; hapus folder itu setelah program tersebut ditutup.
    )
)
call pm2 save
if !errorlevel! neq 0 (
    echo [⚠] Daftar proses PM2 tidak bisa disimpan: service tidak akan berjalan sendiri setelah PC restart.
)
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
