@echo off
setlocal enabledelayedexpansion
:: Makes ADMIN_ONLY_FOLDER a folder that only the administrators and the system
:: may change, before anything is written into it or run from it; called from
:: the installer's script for the service's folders. A missing folder is made
:: here. One that exists (made by anyone, a user of the PC as well) is taken
:: over as a whole: Administrators become the owner of it and of everything in
:: it, every entry of every access list in it goes, and its own list is
:: protected (nothing inherited from the folder above, whose default rights let
:: users change what is made inside it) and holds two entries alone, inherited
:: by everything in it: full control for SYSTEM and for the Administrators.
:: Nobody else gets any right, not even to read: the service runs as
:: LocalSystem, support works in an administrator's Command Prompt, and no
:: user's program needs the service's files, PM2's logs or its saved list.
:: icacls works on links themselves, never on what they point to (/L); SIDs,
:: not names, which Windows translates.
:: Exit code 0 when done; 1, after its line, when not.
if not exist "!ADMIN_ONLY_FOLDER!\" mkdir "!ADMIN_ONLY_FOLDER!"
set "RIGHTS_SET=1"
icacls "!ADMIN_ONLY_FOLDER!" /setowner *S-1-5-32-544 /T /L /Q >nul
if !errorlevel! neq 0 set "RIGHTS_SET="
if defined RIGHTS_SET icacls "!ADMIN_ONLY_FOLDER!" /reset /T /L /Q >nul
if !errorlevel! neq 0 set "RIGHTS_SET="
if defined RIGHTS_SET icacls "!ADMIN_ONLY_FOLDER!" /inheritance:r /grant:r "*S-1-5-18:(OI)(CI)F" "*S-1-5-32-544:(OI)(CI)F" /L /Q >nul
if !errorlevel! neq 0 set "RIGHTS_SET="
if not defined RIGHTS_SET (
    echo ❌ Hak akses folder !ADMIN_ONLY_FOLDER! tidak bisa diatur agar hanya Administrator dan sistem yang bisa mengubahnya, jadi installer berhenti di sini. Service zembrali yang berjalan tidak diubah.
    exit /b 1
)
exit /b 0
