@echo off
:: Stand-in for an npm whose "npm ci" of PM2 reports a failure once PM2 is in
:: place, as when an install script of one of its packages fails. Every other
:: command goes to the real npm in %ProgramFiles%\nodejs.
if "%~1"=="ci" (
    call "%ProgramFiles%\nodejs\npm.cmd" %*
    echo npm error code 1 1>&2
    exit /b 1
)
"%ProgramFiles%\nodejs\npm.cmd" %*
