@echo off
:: Stand-in for a PM2 whose "pm2 startup" prints the commands that register its
:: boot start, as PM2 does on Linux and macOS; PM2 on Windows never does. It
:: takes the place of the pm2.cmd that npm wrote among PM2's commands
:: (node_modules\.bin). Every other command goes to the real PM2 beside it.
if "%~1"=="startup" (
    type "%TESTPC_WORLD%\pm2-startup-output"
    exit /b 0
)
node "%~dp0..\pm2\bin\pm2" %*
