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
:: The installer reports each run once this script has ended (the Event Log,
:: and from step 3 on the installation's record and its entry in Apps &
:: features) from the file it leaves beside this script: the step under way,
:: written as each step begins, and at the end the outcome with the version
:: that runs. A failure exit needs no line of its own: its step is the last one
:: written.
set "RUN_OUTCOME_FILE=%~dp0installer_outcome.txt"
:: No program is ever found in a folder that a user of the PC can change. The
:: launcher sets NoDefaultCurrentDirectoryInExePath, so that Windows' cmd looks
:: for a program on PATH only, not first in the current folder, which is mostly
:: the Downloads folder of whoever is logged on; Wine's cmd ignores the setting.
:: So the run works from the launcher's own folder, where this script and its
:: routines lie and which only the administrators and the system may change:
:: steps 0 to 2 keep their files in the starting folder, and run only the
:: copies checked here. Programs of this folder are run by their full path.
set "START_FOLDER=!CD!"
cd /d "%~dp0"

:: ====================================
:: STEP 0: Zadig driver USB untuk ESC/POS
echo [0/5] Mengunduh Zadig (installer driver USB untuk printer thermal)...
:: Verified download, the routine beside this script (verified_download.bat):
:: the file's checked copy lies in this folder, and runs from here.
set "DOWNLOAD_FILE=zadig.exe"
set "DOWNLOAD_URL=https://github.com/pbatard/libwdi/releases/download/v1.5.1/zadig-2.9.exe"
set "DOWNLOAD_SHA256=4ECAA95DF3DA3621486A043AEF8B3050B8BAFE7C901402871E816229EF82039B"
call "%~dp0verified_download.bat"
if !errorlevel! neq 0 exit /b 1
echo [⚠] Silakan lakukan langkah berikut secara manual:
echo    1. Pilih perangkat printer thermal USB Anda.
echo    2. Pilih driver "WinUSB" atau "libusb-win32".
echo    3. Klik tombol "Install Driver".
:: Zadig stays open after the run, in a folder of the system's: the launcher's
:: folder goes when the run ends, and Windows removes no folder that a running
:: program has as its current folder.
start "" /d "!SystemRoot!\System32" "%~dp0zadig.exe"
pause

:: STEP 1: Cek Node.js v20
echo [1/5] Mengecek Node.js versi 20...
>"!RUN_OUTCOME_FILE!" echo step=1
:: msiexec succeeds with 0, or with 3010 and 1641 when a restart completes the
:: installation. After it, the rest of this run uses the new Node.js and npm's
:: global commands; inside blocks PATH is expanded with !...! only, since a
:: "(x86)" in it would end the block. Inside blocks every "if" takes a block of
:: its own, the one form that every cmd, Wine's as well, reads alike.
:: Any "v20" in the version counts: substring replacement ignores case. It runs
:: through "call", whose second expansion sees the value that "for" has just set.
:: "node -v" is read outside any block: Wine's cmd leaves the rest of a block
:: after a "for /f" that reads no line, as from a broken Node.js.
:: The Node.js that this run and the service run is the one in
:: %ProgramFiles%\nodejs, which only administrators can change. A node.exe that
:: comes first on PATH from anywhere else (a user's profile, a folder of its
:: own) is never run, not even for its version: the Node.js 20 that this
:: installer brings is installed, and comes first on PATH for the rest of the
:: run. "where" gives what cmd would run: PATH's folders in order, each with
:: PATHEXT's extensions in order.
set "NODE_INSTALL_NEEDED=1"
set "NODE_ON_PATH="
for /f "delims=" %%P in ('where node 2^>nul') do if not defined NODE_ON_PATH set "NODE_ON_PATH=%%P"
set "NODE_FOUND="
if /i "!NODE_ON_PATH!"=="!ProgramFiles!\nodejs\node.exe" set "NODE_FOUND=1"
if defined NODE_ON_PATH if not defined NODE_FOUND echo Node.js di !NODE_ON_PATH! tidak dijalankan: installer dan service hanya memakai Node.js di !ProgramFiles!\nodejs, yang hanya bisa diubah Administrator.
set "NODE_VERSION="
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
    call "%~dp0verified_download.bat"
    if !errorlevel! neq 0 (
        exit /b 1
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
    set "PATH=!ProgramFiles!\nodejs;!PATH!"
)

:: STEP 2: Git
echo [2/5] Mengecek Git...
>"!RUN_OUTCOME_FILE!" echo step=2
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
    call "%~dp0verified_download.bat"
    if !errorlevel! neq 0 (
        exit /b 1
    )
    start "" /wait "%~dp0git-installer.exe" /VERYSILENT /NORESTART
    set "SETUP_EXIT_CODE=!errorlevel!"
    if not "!SETUP_EXIT_CODE!"=="0" (
        echo ❌ Instalasi Git gagal: git-installer.exe keluar dengan kode !SETUP_EXIT_CODE!. Jalankan installer sebagai Administrator.
        exit /b 1
    )
    set "PATH=!PATH!;!ProgramFiles!\Git\cmd"
)

:: STEP 3: Clone repo
echo [3/5] Clone project ke C:\app-folder...
>"!RUN_OUTCOME_FILE!" echo step=3
cd /d C:\
:: The service's own folder, outside C:\app-folder, which updates replace, and
:: outside every user's profile: the program of the Windows service zembrali,
:: PM2 (in its npm folder, exactly the tree of the lockfile that this installer
:: carries) and PM2's home with its saved list and logs. Every PM2 command of
:: the run is that PM2's, with that home, the ones the service runs, whichever
:: account runs the installer.
set "SERVICE_HOME=!ProgramData!\zembrali"
set "SERVICE_PROGRAM=!SERVICE_HOME!\zembrali-service.exe"
set "PM2_FOLDER=!SERVICE_HOME!\npm"
set "PM2_HOME=!SERVICE_HOME!\pm2"
:: Folders are removed with Node.js, which goes past 260 characters in a path:
:: cmd's rmdir leaves such files while it reports success (Wine's even took the
:: folder beside). Every removal is checked with "if exist".
set "REMOVE_FOLDER=try { require('fs').rmSync(process.argv[1], { recursive: true, force: true, maxRetries: 2 }); } catch (error) { console.error(error.message); }"
:: Whether two files hold the same bytes (exit code 0), with Node.js: Wine's fc
:: is a stub.
set "SAME_BYTES=const fs = require('fs'); let same = false; try { same = fs.readFileSync(process.argv[1]).equals(fs.readFileSync(process.argv[2])); } catch (error) {} process.exit(same ? 0 : 1);"
:: The service runs as LocalSystem what lies in its folder and in C:\app-folder:
:: before anything is written there or run from there, they become folders that
:: only the administrators and the system may change, whoever made them
:: (admin_only_folder.bat): every user may make a folder under ProgramData and
:: under C:\, and C:\'s default rights let every user change what is made in it.
:: The service's own folder goes first: a run whose rights cannot be set ends
:: there, with nothing changed.
:: What the folder holds is the service's only where this installer set it up,
:: as its record under HKLM\SOFTWARE\zembrali says, which only administrators
:: can write. Without the record, what is there (a PM2, a node.exe, a saved list
:: of PM2's that the service would bring back) was made by someone else before
:: the rights were set: the folder goes with all of it and is made anew.
set "SERVICE_HOME_RECORDED="
for /f "tokens=1,2*" %%A in ('reg query "HKLM\SOFTWARE\zembrali" /v ServiceFolder 2^>nul') do if "%%A"=="ServiceFolder" set "SERVICE_HOME_RECORDED=%%C"
set "SERVICE_HOME_FOREIGN="
if exist "!SERVICE_HOME!\" if /i not "!SERVICE_HOME_RECORDED!"=="!SERVICE_HOME!" set "SERVICE_HOME_FOREIGN=1"
set "ADMIN_ONLY_FOLDER=!SERVICE_HOME!"
set "ADMIN_ONLY_FOLDER_OURS=1"
if defined SERVICE_HOME_FOREIGN set "ADMIN_ONLY_FOLDER_OURS="
call "%~dp0admin_only_folder.bat"
if !errorlevel! neq 0 exit /b 1
if defined SERVICE_HOME_FOREIGN (
    node -e "!REMOVE_FOLDER!" "!SERVICE_HOME!"
    if exist "!SERVICE_HOME!\" (
        echo ❌ Folder !SERVICE_HOME! yang dibuat sebelum installer ini tidak bisa dihapus seluruhnya ^(file yang masih dibuka program lain^), jadi installer berhenti di sini. Service zembrali yang berjalan tidak diubah.
        exit /b 1
    )
    call "%~dp0admin_only_folder.bat"
    if !errorlevel! neq 0 (
        exit /b 1
    )
)
reg add "HKLM\SOFTWARE\zembrali" /v ServiceFolder /t REG_SZ /d "!SERVICE_HOME!" /f >nul
if !errorlevel! neq 0 (
    echo ❌ Catatan folder service di HKLM\SOFTWARE\zembrali tidak bisa ditulis, jadi installer berhenti di sini. Service zembrali yang berjalan tidak diubah.
    exit /b 1
)
:: PM2's commands: PM2 in the service's folder, whose rights are now set.
set "PATH=!PM2_FOLDER!\node_modules\.bin;!PATH!"
:: The last version that ran carries a mark in its folder, which goes with the
:: folder when it is renamed and passes to a new version once that one has
:: stayed up; no folder with it is removed. A run cut off (a power cut) before
:: its new version stayed up left the previous version aside with the mark: it
:: goes back in place, the new one aside. An earlier release set no mark: its
:: service folder is the version that ran.
set "LAST_RUN_MARK=.zembrali-versi-terakhir"
:: The service's folders are this installer's own once a run of it has run a
:: version there, as the record says (the commit that runs). Before that a
:: C:\app-folder-old is nobody's word for a version that ran, mark or not:
:: every user may make one where there is none. It goes; one that a program
:: holds on to ends the run before anything changes.
set "SERVICE_FOLDER_RECORDED="
for /f "tokens=1,2*" %%A in ('reg query "HKLM\SOFTWARE\zembrali" /v ServiceCommit 2^>nul') do if "%%A"=="ServiceCommit" set "SERVICE_FOLDER_RECORDED=1"
if not defined SERVICE_FOLDER_RECORDED (
    if exist app-folder-old (
        node -e "!REMOVE_FOLDER!" "C:\app-folder-old"
    )
    if exist app-folder-old (
        echo ❌ Folder C:\app-folder-old dari installer sebelumnya masih dipakai program lain. Tutup program itu lalu jalankan installer lagi.
        exit /b 1
    )
)
if exist "app-folder\!LAST_RUN_MARK!" (
    if exist "app-folder-old\!LAST_RUN_MARK!" (
        del /f /q "app-folder-old\!LAST_RUN_MARK!"
    )
)
if exist "app-folder-old\!LAST_RUN_MARK!" (
    if exist app-folder (
        if not exist app-folder-failed (
            ren app-folder app-folder-failed 2>nul
        )
    )
)
if exist app-folder-old (
    if not exist app-folder (
        ren app-folder-old app-folder 2>nul
    )
)
:: What is provably not the last version that ran goes: a failed version
:: aside (one that stays is said), the new clone's place and a replaced
:: previous version (one that stays ends the run before anything changes).
:: The new clone is made beside the service folder, which stays as it is
:: until the clone has succeeded and has its packages (step 4).
set "LEFT_OVER=app-folder-new"
if exist app-folder-old (
    if not exist "app-folder-old\!LAST_RUN_MARK!" (
        set "LEFT_OVER=!LEFT_OVER! app-folder-old"
    )
)
:: Wine's "for" splits a list given with %...%, not one given with !...!.
for %%F in (app-folder-failed %LEFT_OVER%) do (
    if exist %%F (
        node -e "!REMOVE_FOLDER!" "C:\%%F"
    )
)
if exist app-folder-failed (
    echo [⚠] Folder C:\app-folder-failed tidak bisa dihapus seluruhnya ^(file yang masih dibuka program lain, atau path yang terlalu panjang^); installer berikutnya mencoba lagi.
)
for %%F in (%LEFT_OVER%) do (
    if exist %%F (
        echo ❌ Folder C:\%%F dari installer sebelumnya masih dipakai program lain. Tutup program itu lalu jalankan installer lagi.
        exit /b 1
    )
)
:: The running version's folder is taken over as it is: it is the service, and
:: it stays what runs until the new clone has taken its place. So is a previous
:: version that a cut-off run left aside. Only then does the last version that
:: ran get its mark, where none is yet: an earlier release's service folder.
if exist app-folder (
    set "ADMIN_ONLY_FOLDER=C:\app-folder"
    set "ADMIN_ONLY_FOLDER_OURS=!SERVICE_FOLDER_RECORDED!"
    call "%~dp0admin_only_folder.bat"
    if !errorlevel! neq 0 (
        exit /b 1
    )
)
if exist app-folder-old (
    set "ADMIN_ONLY_FOLDER=C:\app-folder-old"
    set "ADMIN_ONLY_FOLDER_OURS=!SERVICE_FOLDER_RECORDED!"
    call "%~dp0admin_only_folder.bat"
    if !errorlevel! neq 0 (
        exit /b 1
    )
)
if exist app-folder (
    if not exist "app-folder\!LAST_RUN_MARK!" (
        if not exist "app-folder-old\!LAST_RUN_MARK!" (
            echo Versi service zembrali terakhir yang berjalan; installer tidak menghapus folder ini.>"app-folder\!LAST_RUN_MARK!"
        )
    )
)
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
:: The clone goes into a folder that has its rights before git writes the first
:: file: an empty folder, which git clones into as into a new one.
set "ADMIN_ONLY_FOLDER=C:\app-folder-new"
set "ADMIN_ONLY_FOLDER_OURS="
call "%~dp0admin_only_folder.bat"
if !errorlevel! neq 0 (
    node -e "!REMOVE_FOLDER!" "C:\app-folder-new"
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
:: The credentials have done their work: nothing after the clone gets them.
:: PM2 hands the environment of the command that starts a process to that
:: process and keeps it in its saved list.
set "USER="
set "TOKEN="
:: After a failed clone PM2 is asked whether the service of the old folder (the
:: one with the mark) is still online, only where the service runs and its
:: daemon serves PM2's pipes (the service's program says so): every PM2 command
:: starts PM2's daemon where none runs, and talks to whatever program holds
:: those pipes. The service's state is read outside any block: for a service
:: that does not exist Wine's sc prints nothing, and a "for /f" that reads no
:: line ends the block around it.
set "SERVICE_STATE="
if not "!CLONE_EXIT_CODE!"=="0" for /f "tokens=1,3" %%A in ('sc query zembrali') do if "%%A"=="STATE" set "SERVICE_STATE=%%B"
if not "!CLONE_EXIT_CODE!"=="0" (
    node -e "!REMOVE_FOLDER!" "C:\app-folder-new"
    echo ❌ Gagal clone project.
    set "RUNNING_FOLDER=C:\app-folder"
    if exist "app-folder-old\!LAST_RUN_MARK!" (
        set "RUNNING_FOLDER=C:\app-folder-old"
    )
    if exist "!RUNNING_FOLDER!" (
        if "!SERVICE_STATE!"=="4" (
            "!SERVICE_PROGRAM!" check-pm2 >nul
            if !errorlevel! equ 0 (
                call pm2 jlist 2>nul | node -e "let text = ''; process.stdin.on('data', (chunk) => { text += chunk; }); process.stdin.on('end', () => { const list = JSON.parse(text.slice(text.indexOf('['))); process.exit(list.some((entry) => entry.name === 'zembrali' && entry.pm2_env.status === 'online') ? 0 : 1); });" 2>nul
                if !errorlevel! equ 0 (
                    echo Service zembrali yang sudah berjalan tetap berjalan dari !RUNNING_FOLDER!, tanpa perubahan.
                )
            )
        )
    )
    exit /b 1
)

:: STEP 4: npm dan PM2
echo [4/5] npm install...
>"!RUN_OUTCOME_FILE!" echo step=4
:: The slow work is done beside the running service, which goes on serving from
:: C:\app-folder: the packages go into the new clone, and PM2 is looked for and
:: installed where it is missing. The packages move with the clone when it is
:: renamed in step 5: they, and the command shims that npm writes for them, find
:: each other by relative paths. A failed npm install does not stop the run: a
:: service that cannot start because of it is caught by step 5, and the warning
:: says why.
cd app-folder-new
call npm install
if !errorlevel! neq 0 (
    echo [⚠] npm install gagal: paket service tidak lengkap, service mungkin tidak bisa berjalan.
)
:: "cd", not pushd and popd: Wine's popd leaves the drive's current directory
:: that cmd keeps in its environment at the folder left, and the next endlocal
:: of a called batch (npm.cmd) goes back there.
cd /d C:\
:: PM2 is looked for in its folder, not run: every PM2 command, "pm2 -v" as
:: well, starts PM2's daemon where none runs, and the only daemon is to be the
:: service's. A PM2 elsewhere (the user's %APPDATA%\npm) is not the service's.
:: It is kept only when it is exactly the tree of the lockfile that this
:: installer carries (pm2-package-lock.json beside this script): that lockfile
:: in its folder, and npm ls finding the tree whole. Otherwise its folder goes
:: and npm ci installs exactly that tree, every package checked against its
:: integrity digest in the lockfile: a package with another digest, from the
:: registry or a cache, makes npm refuse it, and the run ends before the
:: service is set up with anything else.
echo Mengecek PM2...
set "PM2_FOUND="
node -e "!SAME_BYTES!" "%~dp0pm2-package-lock.json" "!PM2_FOLDER!\package-lock.json"
if !errorlevel! equ 0 set "PM2_FOUND=1"
if defined PM2_FOUND (
    call npm ls --all --prefix "!PM2_FOLDER!" >nul 2>&1
    if !errorlevel! neq 0 (
        set "PM2_FOUND="
    )
)
if defined PM2_FOUND (
    echo [✔] PM2 sudah terinstal.
)
if not defined PM2_FOUND (
    if exist "!PM2_FOLDER!\" (
        echo PM2 di !PM2_FOLDER! bukan PM2 yang dikunci installer ini: dipasang ulang persis seperti daftar paketnya.
    )
    if not exist "!PM2_FOLDER!\" (
        echo PM2 tidak ditemukan. Install...
    )
    node -e "!REMOVE_FOLDER!" "!PM2_FOLDER!"
    mkdir "!PM2_FOLDER!"
    copy /y /b "%~dp0pm2-package.json" "!PM2_FOLDER!\package.json" >nul
    copy /y /b "%~dp0pm2-package-lock.json" "!PM2_FOLDER!\package-lock.json" >nul
    call npm ci --prefix "!PM2_FOLDER!" --no-audit --no-fund
    if !errorlevel! neq 0 (
        node -e "!REMOVE_FOLDER!" "!PM2_FOLDER!"
        node -e "!REMOVE_FOLDER!" "C:\app-folder-new"
        echo ❌ PM2 tidak bisa dipasang persis seperti daftar paket yang dibawa installer ^(npm ci gagal, lihat pesan npm di atas^), jadi service zembrali tidak dipasang. C:\app-folder tidak diubah.
        exit /b 1
    )
)

:: STEP 5: Jalankan PM2
echo [5/5] Menjalankan app...
>"!RUN_OUTCOME_FILE!" echo step=5
:: First the Windows service zembrali, which runs PM2 from the start of the PC,
:: before and without any logon, and starts it again when it ends: its program
:: in place, registered to start with the PC, and running, so that PM2's daemon
:: is the service's before the first PM2 command below. Nothing of it changes
:: the running version, which goes on serving. A program of the service that
:: differs from the one this installer carries is replaced while the service is
:: stopped: Windows does not overwrite a running program.
set "SERVICE_STATE="
for /f "tokens=1,3" %%A in ('sc query zembrali') do if "%%A"=="STATE" set "SERVICE_STATE=%%B"
set "SERVICE_PROGRAM_CURRENT="
node -e "!SAME_BYTES!" "%~dp0zembrali-service.exe" "!SERVICE_PROGRAM!"
if !errorlevel! equ 0 set "SERVICE_PROGRAM_CURRENT=1"
set "SERVICE_STOP_NEEDED="
if not defined SERVICE_PROGRAM_CURRENT if defined SERVICE_STATE if not "!SERVICE_STATE!"=="1" set "SERVICE_STOP_NEEDED=1"
:: The waits for the service's state are loops of their own, outside any
:: block: in Wine's cmd the commands after such a loop in the same block run
:: more than once, its body ending in a "for /f" whose ")" meets the block's.
:: The wait for the stop, 90 rounds of a second and more, covers the service's
:: longest stop: PM2's own stop of its services and daemon (30 s at most), then
:: the end of every process left in its job (30 s at most); a stop while PM2
:: starts, or between two starts, takes no more than the end of its job.
if defined SERVICE_STOP_NEEDED sc stop zembrali >nul
for /l %%A in (1,1,90) do (
    if defined SERVICE_STOP_NEEDED (
        if not "!SERVICE_STATE!"=="1" (
            ping -n 2 127.0.0.1 >nul
            for /f "tokens=1,3" %%B in ('sc query zembrali') do (
                if "%%B"=="STATE" (
                    set "SERVICE_STATE=%%C"
                )
            )
        )
    )
)
if defined SERVICE_STOP_NEEDED (
    if not "!SERVICE_STATE!"=="1" (
        node -e "!REMOVE_FOLDER!" "C:\app-folder-new"
        echo ❌ Service zembrali tidak berhenti, jadi programnya tidak bisa diganti. C:\app-folder tidak diubah; jalankan installer lagi.
        exit /b 1
    )
)
if not defined SERVICE_PROGRAM_CURRENT (
    copy /y /b "%~dp0zembrali-service.exe" "!SERVICE_PROGRAM!" >nul
    if !errorlevel! neq 0 (
        node -e "!REMOVE_FOLDER!" "C:\app-folder-new"
        echo ❌ Program service zembrali tidak bisa dipasang di !SERVICE_HOME!. C:\app-folder tidak diubah.
        exit /b 1
    )
)
:: The removal of the installation, which its entry in Apps & features names,
:: lies beside the service's program. Without it the service still runs.
copy /y /b "%~dp0zembrali-uninstall.exe" "!SERVICE_HOME!\zembrali-uninstall.exe" >nul
if !errorlevel! neq 0 (
    echo [⚠] Program penghapus zembrali tidak bisa dipasang di !SERVICE_HOME!: instalasi ini belum bisa dihapus dari daftar aplikasi Windows.
)
:: Registered once: automatic start, as LocalSystem, which may open the USB
:: printer (WinUSB, libusb), with the program's path quoted. The service
:: manager starts it again 5, 10 and 60 seconds after it fails: after its
:: program ends without a stop, and, with the failure flag, also after it
:: stops with an error of its own. The Node.js that runs PM2 is the one in
:: %ProgramFiles%\nodejs (step 1), kept in the service's Parameters.
set "NODE_PROGRAM=!ProgramFiles!\nodejs\node.exe"
if not defined SERVICE_STATE (
    sc create zembrali binPath= "\"!SERVICE_PROGRAM!\"" start= auto obj= LocalSystem DisplayName= "Zembrali - service printer struk" >nul
    if !errorlevel! neq 0 (
        node -e "!REMOVE_FOLDER!" "C:\app-folder-new"
        echo ❌ Service Windows zembrali tidak bisa didaftarkan. C:\app-folder tidak diubah.
        exit /b 1
    )
    set "SERVICE_STATE=1"
)
sc description zembrali "Menjalankan PM2 dan service printer struk zembrali sejak PC menyala, tanpa perlu login, dan menjalankan PM2 lagi bila berhenti." >nul
sc failure zembrali reset= 86400 actions= restart/5000/restart/10000/restart/60000 >nul
sc failureflag zembrali 1 >nul 2>&1
:: The Event Log source zembrali, whose texts the service's program carries.
reg add "HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\zembrali" /v EventMessageFile /t REG_EXPAND_SZ /d "!SERVICE_PROGRAM!" /f >nul
reg add "HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\zembrali" /v TypesSupported /t REG_DWORD /d 7 /f >nul
set "SERVICE_SETTINGS_WRITTEN="
if defined NODE_PROGRAM (
    reg add "HKLM\SYSTEM\CurrentControlSet\Services\zembrali\Parameters" /v NodeProgram /t REG_SZ /d "!NODE_PROGRAM!" /f >nul
    if !errorlevel! equ 0 (
        set "SERVICE_SETTINGS_WRITTEN=1"
    )
)
if not defined SERVICE_SETTINGS_WRITTEN (
    node -e "!REMOVE_FOLDER!" "C:\app-folder-new"
    echo ❌ Service Windows zembrali tidak bisa didaftarkan. C:\app-folder tidak diubah.
    exit /b 1
)
:: Release 1.2.0 started PM2 at the installing user's logon, with PM2 and its
:: home in that user's profile. Its logon start goes, and so does any PM2 daemon
:: that runs while the service does not: PM2's daemons all answer on the same
:: named pipes, so that the service's would talk to that one.
reg delete "HKCU\Software\Microsoft\Windows\CurrentVersion\Run" /v zembrali /f >nul 2>&1
if "!SERVICE_STATE!"=="1" call pm2 kill >nul 2>&1
:: The service reports "running" as soon as it has its settings, and then
:: brings PM2 up with its saved list (a service that is starting, as at the
:: start of the PC, is waited for).
if "!SERVICE_STATE!"=="1" (
    sc start zembrali >nul
    if !errorlevel! equ 0 (
        set "SERVICE_STATE=2"
    )
)
for /l %%A in (1,1,180) do (
    if "!SERVICE_STATE!"=="2" (
        ping -n 2 127.0.0.1 >nul
        for /f "tokens=1,3" %%B in ('sc query zembrali') do (
            if "%%B"=="STATE" (
                set "SERVICE_STATE=%%C"
            )
        )
    )
)
:: PM2's commands talk to whatever listens on PM2's pipes, and start a daemon
:: outside the service where nothing does: they wait until the service's daemon
:: serves them. The service's program tells: 0 its daemon, 1 PM2 starting, 2
:: another program holds a pipe (it says which), 3 PM2 could not start and is
:: tried again later, 4 no service.
set "PM2_CHECK=1"
if not "!SERVICE_STATE!"=="4" set "PM2_CHECK=4"
for /l %%A in (1,1,180) do (
    if "!PM2_CHECK!"=="1" (
        "!SERVICE_PROGRAM!" check-pm2
        set "PM2_CHECK=!errorlevel!"
        if "!PM2_CHECK!"=="1" (
            ping -n 2 127.0.0.1 >nul
        )
    )
)
if "!PM2_CHECK!"=="2" (
    node -e "!REMOVE_FOLDER!" "C:\app-folder-new"
    echo ❌ Pipa PM2 dipakai program lain, jadi PM2 service zembrali tidak bisa berjalan; lihat !SERVICE_HOME!\zembrali-service.log. C:\app-folder tidak diubah.
    exit /b 1
)
if not "!PM2_CHECK!"=="0" (
    node -e "!REMOVE_FOLDER!" "C:\app-folder-new"
    echo ❌ Service Windows zembrali tidak bisa berjalan; lihat !SERVICE_HOME!\zembrali-service.log. C:\app-folder tidak diubah.
    exit /b 1
)
:: Only now the running version gives way, in passes over one routine: take
:: zembrali out of PM2's list (the running version, later a start that did not
:: stay up), move the folders, start the next version, check that it stays up.
:: Pass 1 keeps the previous version (the folder with the mark) aside as
:: app-folder-old and puts the new clone in place; where a rename is refused
:: (a file of a folder held open), the previous version starts again from its
:: place. After a new version that does not stay up, pass 2 puts it aside as
:: app-folder-failed, or removes it in place, and starts the previous version,
:: back in C:\app-folder where that is free, else from app-folder-old. After
:: that one fails too, pass 3 only takes it out. From the stop until the new
:: version answers, the service is off for the renames, PM2's start and the
:: check alone.
:: The stay-up check: PM2 takes a process on even when it fails at once, and
:: then restarts it without end. It counts a start as stable once the process
:: has stayed up for min_uptime (1 s by default) and restarts one that ends at
:: once without delay. Five seconds give Node.js the time to load the service
:: and fail on a missing module or printer, plus that second with a margin: a
:: service that is still online then without a single restart has started.
:: PM2's answer counts only where the service's daemon serves PM2's pipes.
:: PM2 runs each version in its folder (--cwd), and the run stays in C:\: no
:: program of a service folder is ever found by its name. PM2 starts a service
:: with "node", which Node.js looks for in the service's folder first, as
:: LocalSystem under the Windows service: it gets the full path of the Node.js
:: that runs it (without ".exe", so that PM2 still treats it as Node.js).
set "PREVIOUS_FOLDER="
if exist "app-folder\!LAST_RUN_MARK!" set "PREVIOUS_FOLDER=C:\app-folder"
if exist "app-folder-old\!LAST_RUN_MARK!" set "PREVIOUS_FOLDER=C:\app-folder-old"
set "SWAP_REFUSED="
set "NEW_STAYED_UP="
set "PREVIOUS_STAYED_UP="
set "PASS=swap"
for %%P in (1 2 3) do (
    if defined PASS (
        call pm2 delete zembrali >nul 2>&1
        set "VERSION_FOLDER="
        if "!PASS!"=="swap" (
            set "START_VERSION=new"
            if "!PREVIOUS_FOLDER!"=="C:\app-folder" (
                ren app-folder app-folder-old
                if not exist app-folder (
                    set "PREVIOUS_FOLDER=C:\app-folder-old"
                )
            )
        )
        if "!PASS!"=="rollback" (
            if defined PREVIOUS_FOLDER (
                echo ❌ Gagal menjalankan app.
            )
        )
        if not "!PASS!"=="takeout" (
            if exist app-folder (
                if not exist "app-folder\!LAST_RUN_MARK!" (
                    ren app-folder app-folder-failed
                    if exist app-folder (
                        node -e "!REMOVE_FOLDER!" "C:\app-folder"
                    )
                )
            )
        )
        if "!PASS!"=="swap" (
            if exist app-folder (
                set "SWAP_REFUSED=folder"
            )
            if not exist app-folder (
                ren app-folder-new app-folder
                if exist app-folder-new (
                    set "SWAP_REFUSED=clone"
                )
                if not exist app-folder-new (
                    set "VERSION_FOLDER=C:\app-folder"
                )
            )
        )
        if not defined VERSION_FOLDER (
            if defined PREVIOUS_FOLDER (
                if not "!PASS!"=="takeout" (
                    if "!PREVIOUS_FOLDER!"=="C:\app-folder-old" (
                        if not exist app-folder (
                            ren app-folder-old app-folder
                            if not exist app-folder-old (
                                set "PREVIOUS_FOLDER=C:\app-folder"
                            )
                        )
                    )
                    set "START_VERSION=previous"
                    set "VERSION_FOLDER=!PREVIOUS_FOLDER!"
                )
            )
        )
        set "PASS="
        if defined VERSION_FOLDER (
            call pm2 start "!VERSION_FOLDER!\server.js" --name "zembrali" --cwd "!VERSION_FOLDER!" --interpreter "!ProgramFiles!\nodejs\node"
            set "STAYED_UP=!errorlevel!"
            if "!STAYED_UP!"=="0" (
                node -e "setTimeout(() => {}, 5000)"
                "!SERVICE_PROGRAM!" check-pm2 >nul
                set "STAYED_UP=!errorlevel!"
            )
            if "!STAYED_UP!"=="0" (
                call pm2 jlist 2>nul | node -e "let text = ''; process.stdin.on('data', (chunk) => { text += chunk; }); process.stdin.on('end', () => { const app = JSON.parse(text.slice(text.indexOf('['))).find((entry) => entry.name === 'zembrali'); process.exit(app && app.pm2_env.status === 'online' && app.pm2_env.restart_time === 0 ? 0 : 1); });"
                set "STAYED_UP=!errorlevel!"
            )
            if "!STAYED_UP!"=="0" (
                if "!START_VERSION!"=="new" (
                    set "NEW_STAYED_UP=1"
                )
                if "!START_VERSION!"=="previous" (
                    set "PREVIOUS_STAYED_UP=1"
                )
            )
            if not "!STAYED_UP!"=="0" (
                set "PASS=takeout"
                if "!START_VERSION!"=="new" (
                    call pm2 logs zembrali --err --lines 20 --nostream
                    set "PASS=rollback"
                )
            )
        )
    )
)
:: What is provably not the last version that ran goes: a new version that did
:: not stay up, and a new clone that could not be put in place. What a program
:: keeps of them stays, and is said; the next run removes it.
for %%F in (app-folder-failed app-folder-new) do (
    if exist %%F (
        node -e "!REMOVE_FOLDER!" "C:\%%F"
    )
    if exist %%F (
        echo [⚠] Folder C:\%%F tidak bisa dihapus seluruhnya ^(file yang masih dibuka program lain, atau path yang terlalu panjang^); installer berikutnya mencoba lagi.
    )
)
:: What runs now: the new version after its check, in C:\app-folder, or the
:: previous one after the new one failed it, in its folder. Its version and
:: commit go into the run's outcome (and to the operator below); both are read
:: by the folder's path, from C:\, so that no program of the folder runs.
set "RUN_OUTCOME="
set "RUNNING_FOLDER=C:\app-folder"
if defined NEW_STAYED_UP set "RUN_OUTCOME=installed"
if defined NEW_STAYED_UP if defined PREVIOUS_FOLDER set "RUN_OUTCOME=updated"
if not defined NEW_STAYED_UP if defined PREVIOUS_STAYED_UP set "RUN_OUTCOME=rolled-back"
if not defined NEW_STAYED_UP set "RUNNING_FOLDER=!PREVIOUS_FOLDER!"
set "RUNNING_VERSION="
set "RUNNING_COMMIT="
if defined RUN_OUTCOME for /f "delims=" %%V in ('node -p "require(require('path').join(process.argv[1], 'package.json')).version" "%RUNNING_FOLDER%" 2^>nul') do set "RUNNING_VERSION=%%V"
if defined RUN_OUTCOME for /f %%C in ('git -C "%RUNNING_FOLDER%" rev-parse HEAD 2^>nul') do set "RUNNING_COMMIT=%%C"
if defined RUN_OUTCOME >>"!RUN_OUTCOME_FILE!" echo outcome=!RUN_OUTCOME!
if defined RUN_OUTCOME >>"!RUN_OUTCOME_FILE!" echo version=!RUNNING_VERSION!
if defined RUN_OUTCOME >>"!RUN_OUTCOME_FILE!" echo commit=!RUNNING_COMMIT!
:: An update that did not take place: the previous version, where there is
:: one, runs again as it was, with its packages and what it stored, and PM2's
:: list is saved with it; the last line says where it is. If it does not stay
:: up either, its folder stays, so that a later run can try again.
if not defined NEW_STAYED_UP (
    if defined PREVIOUS_STAYED_UP (
        echo Service zembrali versi sebelumnya berjalan lagi dari !PREVIOUS_FOLDER!, tanpa perubahan.
        call pm2 save >nul 2>&1
    )
    if not defined PREVIOUS_STAYED_UP (
        if defined PREVIOUS_FOLDER (
            echo Service zembrali versi sebelumnya juga tidak bisa berjalan; foldernya tetap di !PREVIOUS_FOLDER! agar installer berikutnya bisa mencoba lagi.
        )
    )
    if "!SWAP_REFUSED!"=="folder" (
        echo ❌ Folder C:\app-folder masih dipakai program lain dan tidak bisa diganti. Tutup program itu lalu jalankan installer lagi.
    )
    if "!SWAP_REFUSED!"=="clone" (
        echo ❌ Clone baru tidak bisa dipindahkan ke C:\app-folder. Jalankan installer lagi.
    )
    if not defined SWAP_REFUSED (
        if not defined PREVIOUS_FOLDER (
            echo ❌ Gagal menjalankan app.
        )
    )
    exit /b 1
)

:: The new version has stayed up: it is the last version that ran now, and
:: takes the mark before the previous one gives it up and goes. A file of it
:: that a program still holds open keeps that part on the disk, which the
:: operator is told; the service runs.
echo Versi service zembrali terakhir yang berjalan; installer tidak menghapus folder ini.>"C:\app-folder\!LAST_RUN_MARK!"
if exist C:\app-folder-old (
    del /f /q "C:\app-folder-old\!LAST_RUN_MARK!" 2>nul
    node -e "!REMOVE_FOLDER!" "C:\app-folder-old"
    if exist C:\app-folder-old (
        echo [⚠] Folder versi sebelumnya C:\app-folder-old masih dipakai program lain dan tidak bisa dihapus; hapus folder itu setelah program tersebut ditutup.
    )
)
call pm2 save
if !errorlevel! neq 0 (
    echo [⚠] Daftar proses PM2 tidak bisa disimpan: service tidak akan berjalan sendiri setelah PC restart.
)
echo [✔] Service Windows zembrali terdaftar: service berjalan lagi setiap kali PC menyala, tanpa perlu login.
echo [✔] Service zembrali versi !RUNNING_VERSION! berjalan dari commit !RUNNING_COMMIT!.

:: Penutup
echo.
echo ✅ Instalasi dan service berjalan.
pause
exit /b 0
