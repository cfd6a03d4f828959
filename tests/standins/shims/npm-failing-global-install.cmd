@echo off
:: Stand-in for an npm whose global installation of PM2 reports a failure once
:: PM2 is in place, as when an install script of one of its packages fails.
:: Every other command goes to the real npm in %ProgramFiles%\nodejs.
if "%~1 %~2 %~3"=="install -g pm2" (
    call "%ProgramFiles%\nodejs\npm.cmd" %*
    echo npm ERR! code 1 1>&2
    exit /b 1
)
"%ProgramFiles%\nodejs\npm.cmd" %*
