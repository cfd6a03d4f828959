@echo off
setlocal enabledelayedexpansion

:: ====================================

:: Penutup
echo.
echo ✅ Instalasi dan service berjalan.
pause
exit /b 0
