@echo off
:: Stand-in for a PM2 whose "pm2 startup" prints the commands that register its
:: boot start, as PM2 does on Linux and macOS; PM2 on Windows never does. Every
:: other command goes to the real PM2 in %APPDATA%\npm.
if "%~1"=="startup" (
    type "%TESTPC_WORLD%\pm2-startup-output"
    exit /b 0
)
"%APPDATA%\npm\pm2.cmd" %*
