; Inno Setup 6 script of the Windows installer.
;
; Build (the CI passes both defines):
;   iscc /DAppVersion=1.2.3 /DSourceDir=C:\path\to\build-windows\deploy installer\tavrin-code.iss
; SourceDir is the folder the CMake `deploy` target fills; OutputDir may be given the same way.
;
; Per-user and without elevation, so the application's updater can run it with
; /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /SP- and no prompt ever shows; it then starts the
; application again.

#ifndef AppVersion
  #error Pass the version: /DAppVersion=1.2.3
#endif
#ifndef SourceDir
  #define SourceDir "..\build-windows\deploy"
#endif
#ifndef OutputDir
  #define OutputDir "..\build-windows\installer"
#endif

#define AppName "Tavrin Code"
#define AppExeName "tavrin-code.exe"

[Setup]
; Fixed for good: Windows knows the installed application by it, and an update must find it.
AppId={{EC4D8271-FC68-41BC-B354-220A85FD879E}
AppName={#AppName}
AppVersion={#AppVersion}
AppVerName={#AppName} {#AppVersion}
AppPublisher=Tavrin
; With PrivilegesRequired=lowest {autopf} is the user's own %LOCALAPPDATA%\Programs.
DefaultDirName={autopf}\{#AppName}
DefaultGroupName={#AppName}
DisableProgramGroupPage=yes
PrivilegesRequired=lowest
ArchitecturesAllowed=x64compatible
ArchitecturesInstallIn64BitMode=x64compatible
; A running copy holds its files open: close it (also in silent mode) rather than ask for a
; restart. The updater starts the new version through [Run] below.
CloseApplications=force
RestartApplications=no
OutputDir={#OutputDir}
; The updater saves its download under this name as well.
OutputBaseFilename=TavrinCode-Setup-{#AppVersion}
UninstallDisplayName={#AppName}
UninstallDisplayIcon={app}\{#AppExeName}
Compression=lzma2
SolidCompression=yes
WizardStyle=modern
SetupLogging=yes

[Languages]
Name: "brazilianportuguese"; MessagesFile: "compiler:Languages\BrazilianPortuguese.isl"

[Tasks]
Name: "desktopicon"; Description: "{cm:CreateDesktopIcon}"; GroupDescription: "{cm:AdditionalIcons}"; Flags: unchecked

[Files]
Source: "{#SourceDir}\*"; DestDir: "{app}"; Flags: ignoreversion recursesubdirs createallsubdirs

[Icons]
Name: "{autoprograms}\{#AppName}"; Filename: "{app}\{#AppExeName}"
Name: "{autodesktop}\{#AppName}"; Filename: "{app}\{#AppExeName}"; Tasks: desktopicon

[Run]
; Interactive install: a "start now" check box on the last page.
Filename: "{app}\{#AppExeName}"; Description: "{cm:LaunchProgram,{#AppName}}"; Flags: nowait postinstall skipifsilent
; Silent install (an update): start the application again right away.
Filename: "{app}\{#AppExeName}"; Flags: nowait skipifnotsilent
