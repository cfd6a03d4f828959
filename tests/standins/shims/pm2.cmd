@echo off
rem pm2 is a command script on a real PC too: a batch that runs it without "call"
rem ends with it.
"%~dp0pm2-cli.exe" %*
