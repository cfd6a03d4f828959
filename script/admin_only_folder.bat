@echo off
setlocal enabledelayedexpansion
:: Makes ADMIN_ONLY_FOLDER a folder that only the administrators and the system
:: may change, before anything is written into it or run from it; called from
:: the installer's script for the service's folders. In the end Administrators
:: own it and everything in it, and its own list is protected (nothing
:: inherited from the folder above, whose default rights let users change what
:: is made inside it) and holds two entries alone, inherited by everything in
:: it: full control for SYSTEM and for the Administrators. Nobody else gets any
:: right, not even to read: the service runs as LocalSystem, support works in
:: an administrator's Command Prompt, and no user's program needs the service's
:: files, PM2's logs or its saved list. icacls works on links themselves, never
:: on what they point to (/L); SIDs, not names, which Windows translates.
::
:: The folder's own list is set before anything in it, so that a folder that is
:: already the installer's is never open to users, not even for a moment: first
:: its owner and its protected list, then, below it, every owner and every list
:: reset to what the folder passes on. That keeps entries that were written on
:: the folder itself; only a folder that this installer made (one made here,
:: or ADMIN_ONLY_FOLDER_OURS defined by the caller) has none. One made by anyone
:: else (a user of the PC as well) is taken over as a whole: owner, every entry
:: on it and in it reset, then the protected list. Until its list is set, such a
:: folder is as open as it was before; nothing found in it is trusted.
:: A folder made here must be empty once its list is set: whatever came into it
:: before that goes.
:: Exit code 0 when done; 1, after its line, when not.
set "FOLDER_MADE_HERE="
if not exist "!ADMIN_ONLY_FOLDER!\" (
    mkdir "!ADMIN_ONLY_FOLDER!"
    set "FOLDER_MADE_HERE=1"
)
set "FOLDER_OURS="
if defined ADMIN_ONLY_FOLDER_OURS set "FOLDER_OURS=1"
if defined FOLDER_MADE_HERE set "FOLDER_OURS=1"
set "RIGHTS_SET=1"
if not defined FOLDER_OURS (
    icacls "!ADMIN_ONLY_FOLDER!" /setowner *S-1-5-32-544 /T /L /Q >nul
    if !errorlevel! neq 0 (
        set "RIGHTS_SET="
    )
    if defined RIGHTS_SET (
        icacls "!ADMIN_ONLY_FOLDER!" /reset /T /L /Q >nul
        if !errorlevel! neq 0 (
            set "RIGHTS_SET="
        )
    )
)
if defined FOLDER_OURS (
    icacls "!ADMIN_ONLY_FOLDER!" /setowner *S-1-5-32-544 /L /Q >nul
    if !errorlevel! neq 0 (
        set "RIGHTS_SET="
    )
)
if defined RIGHTS_SET (
    icacls "!ADMIN_ONLY_FOLDER!" /inheritance:r /grant:r "*S-1-5-18:(OI)(CI)F" "*S-1-5-32-544:(OI)(CI)F" /L /Q >nul
    if !errorlevel! neq 0 (
        set "RIGHTS_SET="
    )
)
:: What the folder holds, read outside any block: Wine's cmd leaves the rest of
:: a block after a "for /f" that reads no line. "dir /a" lists hidden files and
:: folders too.
set "FOLDER_HOLDS_FILES="
for /f "delims=" %%E in ('dir /b /a "!ADMIN_ONLY_FOLDER!" 2^>nul') do set "FOLDER_HOLDS_FILES=1"
set "CONTENTS_TAKEN_OVER="
if defined FOLDER_OURS if defined FOLDER_HOLDS_FILES if not defined FOLDER_MADE_HERE set "CONTENTS_TAKEN_OVER=1"
if not defined RIGHTS_SET set "CONTENTS_TAKEN_OVER="
if defined CONTENTS_TAKEN_OVER (
    icacls "!ADMIN_ONLY_FOLDER!\*" /setowner *S-1-5-32-544 /T /L /Q >nul
    if !errorlevel! neq 0 (
        set "RIGHTS_SET="
    )
    if defined RIGHTS_SET (
        icacls "!ADMIN_ONLY_FOLDER!\*" /reset /T /L /Q >nul
        if !errorlevel! neq 0 (
            set "RIGHTS_SET="
        )
    )
)
:: What came into a folder made here before its list was set goes; what cannot
:: go (a file held open by the program that wrote it) ends the run.
set "FOLDER_CLEARED="
if defined RIGHTS_SET if defined FOLDER_MADE_HERE if defined FOLDER_HOLDS_FILES set "FOLDER_CLEARED=1"
if defined FOLDER_CLEARED for /f "delims=" %%E in ('dir /b /a:d "!ADMIN_ONLY_FOLDER!" 2^>nul') do rmdir /s /q "!ADMIN_ONLY_FOLDER!\%%E"
if defined FOLDER_CLEARED del /f /q /a "!ADMIN_ONLY_FOLDER!\*" 2>nul
if defined FOLDER_CLEARED for /f "delims=" %%E in ('dir /b /a "!ADMIN_ONLY_FOLDER!" 2^>nul') do set "RIGHTS_SET="
if not defined RIGHTS_SET (
    echo ❌ Hak akses folder !ADMIN_ONLY_FOLDER! tidak bisa diatur agar hanya Administrator dan sistem yang bisa mengubahnya, jadi installer berhenti di sini. Service zembrali yang berjalan tidak diubah.
    exit /b 1
)
exit /b 0
