@echo off
rem Starts the wizard on the demo shop in the folder beside it.
start "" "%~dp0korvel-importer.exe" --folder "%~dp0Demo Shop"
