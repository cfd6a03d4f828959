@echo off
:: Stand-in for a PM2 whose "pm2 save" fails, as when its home cannot be
:: written; it takes the place of the pm2.cmd that npm wrote among PM2's
:: commands (node_modules\.bin). Every other command goes to the real PM2
:: beside it.
if "%~1"=="save" (
    echo [PM2][ERROR] Failed to save dump file 1>&2
    exit /b 1
)
node "%~dp0..\pm2\bin\pm2" %*
