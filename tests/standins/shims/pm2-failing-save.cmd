@echo off
:: Stand-in for a PM2 whose "pm2 save" fails, as when its home cannot be
:: written; it takes the place of pm2.cmd in PM2's folder. Every other command
:: goes to the real PM2 beside it.
if "%~1"=="save" (
    echo [PM2][ERROR] Failed to save dump file 1>&2
    exit /b 1
)
node "%~dp0node_modules\pm2\bin\pm2" %*
