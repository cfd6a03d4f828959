@echo off
:: Stand-in for a PM2 whose "pm2 save" fails, as when its home cannot be
:: written. Every other command goes to the real PM2 in %APPDATA%\npm.
if "%~1"=="save" (
    echo [PM2][ERROR] Failed to save dump file 1>&2
    exit /b 1
)
"%APPDATA%\npm\pm2.cmd" %*
