@echo off
rem npm is a command script on a real PC too: a batch that runs it without "call"
rem ends with it.
"%~dp0npm-cli.exe" %*
