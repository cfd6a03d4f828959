@echo off
setlocal enabledelayedexpansion
:: The verified download of steps 0 to 2, called from the installer's script in
:: the launcher's folder, which only the administrators and the system may
:: change and which is the current folder: DOWNLOAD_FILE of the starting folder
:: START_FOLDER, or else fetched from DOWNLOAD_URL into it, is copied into this
:: folder and checked here against DOWNLOAD_SHA256, and the script runs that
:: copy, never the file of the starting folder, which its user may change at
:: any moment. The file stays in the starting folder, so that the folder is the
:: next PC's offline kit.
:: A file already in the starting folder is used when its SHA-256 digest is the
:: one carried, and deleted otherwise. A missing file is fetched with PowerShell,
:: up to three times with a pause between attempts, since a shop's connection
:: may drop for a few seconds; whatever a failed attempt left is deleted. A
:: fetched file whose digest does not match is deleted and ends the run:
:: fetching again would bring the same wrong file. The pause: "ping -n 6" sends
:: six echoes a second apart, about five seconds, with any input; "timeout"
:: refuses input from NUL, and Wine has none. PowerShell gets the path in the
:: starting folder through its environment (DOWNLOAD_TARGET), never inside its
:: command text, where a quote in a folder's name would change the command.
:: Exit code 0 once the checked copy is here; 1, after its line, when not.
set "DOWNLOAD_TARGET=!START_FOLDER!\!DOWNLOAD_FILE!"
set "DOWNLOAD_VERIFIED="
if exist "!DOWNLOAD_TARGET!" (
    copy /y /b "!DOWNLOAD_TARGET!" "%~dp0!DOWNLOAD_FILE!" >nul
    powershell -NoProfile -NonInteractive -Command "$ErrorActionPreference = 'Stop'; if ((Get-FileHash -Algorithm SHA256 -LiteralPath '!DOWNLOAD_FILE!').Hash -ne '!DOWNLOAD_SHA256!') { exit 1 }"
    if !errorlevel! equ 0 (
        set "DOWNLOAD_VERIFIED=1"
        echo [✔] !DOWNLOAD_FILE! sudah ada di folder ini dan cocok dengan checksum SHA-256: tidak diunduh lagi.
    )
    if not defined DOWNLOAD_VERIFIED (
        del /f /q "!DOWNLOAD_TARGET!" 2>nul
        del /f /q "%~dp0!DOWNLOAD_FILE!" 2>nul
        echo !DOWNLOAD_FILE! di folder ini tidak cocok dengan checksum SHA-256: dihapus, lalu diunduh lagi.
    )
)
if not defined DOWNLOAD_VERIFIED (
    set "DOWNLOAD_DONE="
    for /l %%A in (1,1,3) do (
        if not defined DOWNLOAD_DONE (
            powershell -NoProfile -NonInteractive -Command "$ErrorActionPreference = 'Stop'; $ProgressPreference = 'SilentlyContinue'; [Net.ServicePointManager]::SecurityProtocol = [Net.ServicePointManager]::SecurityProtocol -bor [Net.SecurityProtocolType]::Tls12; Invoke-WebRequest -Uri '!DOWNLOAD_URL!' -OutFile $env:DOWNLOAD_TARGET -UseBasicParsing"
            if !errorlevel! equ 0 (
                set "DOWNLOAD_DONE=1"
            )
            if not defined DOWNLOAD_DONE (
                del /f /q "!DOWNLOAD_TARGET!" 2>nul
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
    copy /y /b "!DOWNLOAD_TARGET!" "%~dp0!DOWNLOAD_FILE!" >nul
    powershell -NoProfile -NonInteractive -Command "$ErrorActionPreference = 'Stop'; if ((Get-FileHash -Algorithm SHA256 -LiteralPath '!DOWNLOAD_FILE!').Hash -ne '!DOWNLOAD_SHA256!') { exit 1 }"
    if !errorlevel! neq 0 (
        del /f /q "!DOWNLOAD_TARGET!" 2>nul
        del /f /q "%~dp0!DOWNLOAD_FILE!" 2>nul
        echo ❌ File !DOWNLOAD_FILE! tidak cocok dengan checksum SHA-256 yang diharapkan. File dihapus dan tidak dijalankan.
        exit /b 1
    )
)
exit /b 0
