@echo off
:: Stand-in for npm on a slow connection: every command first waits about
:: twenty seconds ("ping -n 21" sends 21 echoes a second apart), then goes to
:: the real npm in %ProgramFiles%\nodejs with all its arguments. Each call is
:: recorded as "npm" with its working directory, and the flag slow-npm-running
:: is in the world folder from the start of the wait to the end of npm.
setlocal
>>"%TESTPC_WORLD%\calls.log" echo npm	%CD%
type nul >"%TESTPC_WORLD%\slow-npm-running"
ping -n 21 127.0.0.1 >nul
call "%ProgramFiles%\nodejs\npm.cmd" %*
set "NPM_EXIT_CODE=%errorlevel%"
del "%TESTPC_WORLD%\slow-npm-running"
exit /b %NPM_EXIT_CODE%
