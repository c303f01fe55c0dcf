; Tarnel's Windows installer: a per-user install, no administrator rights.
;
;   makensis -V2 -DVERSION=1.1.0 -DLAYOUT=/abs/layout -DICON=/abs/app_icon.ico \
;            -DOUTFILE=/abs/Tarnel-Setup-1.1.0.exe packaging/windows/installer.nsi
;
; LAYOUT is the deployed program folder (velto_qel_user.exe, its DLLs and plugin folders);
; all of it is installed. /S installs and uninstalls silently.

!ifndef VERSION | LAYOUT | ICON | OUTFILE
  !error "Define VERSION, LAYOUT, ICON and OUTFILE (-DNAME=value)"
!endif
!if ! /FileExists "${LAYOUT}/velto_qel_user.exe"
  !error "${LAYOUT} holds no velto_qel_user.exe"
!endif

Unicode true
; The program is 64-bit, so the installer may be too.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!define APP_EXE "velto_qel_user.exe"
!define UNINSTALLER "Uninstall.exe"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnel"
!define SHORTCUT "$SMPROGRAMS\Tarnel.lnk"
; Where the program keeps its data: the copies of hub files opened for viewing under cache\, the
; working copies of files opened for editing beside it.
!define DATA_DIR "$LOCALAPPDATA\velto_qel_user"

Name "Tarnel"
OutFile "${OUTFILE}"
BrandingText "Tarnel ${VERSION}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Tarnel"
; An upgrade goes where the last install went.
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${APP_EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "Run Tarnel"

!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "Tarnel"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "Tarnel"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "Tarnel installer"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright (C) Tarnel. All rights reserved."

; Both halves need these, and the uninstaller's copies must be named un.*.
!macro TARNEL_FOLDER_FUNCTIONS un
  ; Pops a folder, pushes 1 if it may ever be deleted whole: an absolute path that is neither
  ; a drive or share root nor one of the user's or the system's own folders (a folder picked
  ; by hand, the Desktop say, must not be emptied by an uninstall).
  Function ${un}FolderIsSafe
    Exch $R0
    Push $R1
    ${Do}
      StrCpy $R1 $R0 1 -1
      ${IfThen} $R1 != "\" ${|} ${ExitDo} ${|}
      StrCpy $R0 $R0 -1
    ${Loop}
    ${GetRoot} "$R0" $R1
    ${If} $R1 == ""
    ${OrIf} $R0 == $R1
    ${OrIf} $R0 == $PROFILE
    ${OrIf} $R0 == $DESKTOP
    ${OrIf} $R0 == $DOCUMENTS
    ${OrIf} $R0 == $APPDATA
    ${OrIf} $R0 == $LOCALAPPDATA
    ${OrIf} $R0 == "$LOCALAPPDATA\Programs"
    ${OrIf} $R0 == $TEMP
    ${OrIf} $R0 == $WINDIR
    ${OrIf} $R0 == $PROGRAMFILES
    ${OrIf} $R0 == $PROGRAMFILES64
      StrCpy $R0 0
    ${Else}
      StrCpy $R0 1
    ${EndIf}
    Pop $R1
    Exch $R0
  FunctionEnd

  ; Pops a folder, pushes 1 if it holds an install of ours that may be deleted whole.
  Function ${un}IsTarnelFolder
    Exch $R0
    Push $R1
    Push $R0
    Call ${un}FolderIsSafe
    Pop $R1
    ${If} $R1 == 1
    ${AndIfNot} ${FileExists} "$R0\${APP_EXE}"
      StrCpy $R1 0
    ${EndIf}
    StrCpy $R0 $R1
    Pop $R1
    Exch $R0
  FunctionEnd

  ; Pops a folder; returns once its program is not running (a running exe cannot be opened
  ; for writing), or aborts if the user gives up. A silent run gives up at once: better no
  ; change than half a program.
  Function ${un}WaitUntilNotRunning
    Exch $R0
    Push $R1
    ${Do}
      ${IfNot} ${FileExists} "$R0\${APP_EXE}"
        ${ExitDo}
      ${EndIf}
      ClearErrors
      FileOpen $R1 "$R0\${APP_EXE}" a
      ${IfNot} ${Errors}
        FileClose $R1
        ${ExitDo}
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "Tarnel is running from $R0.$\nClose it, then click Retry." /SD IDCANCEL IDRETRY retry
      Abort "Tarnel is running."
      retry:
    ${Loop}
    Pop $R1
    Pop $R0
  FunctionEnd
!macroend

!insertmacro TARNEL_FOLDER_FUNCTIONS ""
!insertmacro TARNEL_FOLDER_FUNCTIONS "un."

; Pushes 1 if $INSTDIR may take the program: a safe folder that is missing, empty, or an
; earlier install. Anything else could not be emptied again by the uninstaller.
Function InstDirIsUsable
  Push $R0
  Push $R1
  Push $INSTDIR
  Call FolderIsSafe
  Pop $R0
  ${If} $R0 == 1
  ${AndIf} ${FileExists} "$INSTDIR\*.*"
  ${AndIfNot} ${FileExists} "$INSTDIR\${APP_EXE}"
    ; Empty if nothing but . and .. is found.
    FindFirst $R1 $R0 "$INSTDIR\*.*"
    ${Do}
      ${If} $R0 != "."
      ${AndIf} $R0 != ".."
        ${ExitDo}
      ${EndIf}
      FindNext $R1 $R0
    ${Loop}
    FindClose $R1
    ${If} $R0 == ""
      StrCpy $R0 1
    ${Else}
      StrCpy $R0 0
    ${EndIf}
  ${EndIf}
  Pop $R1
  Exch $R0
FunctionEnd

Function DirectoryLeave
  Call InstDirIsUsable
  Pop $0
  ${If} $0 != 1
    MessageBox MB_OK|MB_ICONEXCLAMATION \
      "Tarnel cannot go into $INSTDIR.$\nChoose a new or empty folder of its own."
    Abort
  ${EndIf}
FunctionEnd

; Pops a folder; if it holds an earlier install, that install goes first, so that no file of
; the old version outlives the upgrade.
Function RemovePreviousInstall
  Exch $R0
  Push $R1
  Push $R0
  Call IsTarnelFolder
  Pop $R1
  ${If} $R1 == 1
    Push $R0
    Call WaitUntilNotRunning
    DetailPrint "Removing the earlier install in $R0"
    ; Its own uninstaller knows what it put elsewhere; _?= runs it in place and waits for it.
    ${If} ${FileExists} "$R0\${UNINSTALLER}"
      ExecWait '"$R0\${UNINSTALLER}" /S _?=$R0'
    ${EndIf}
    ; Whatever it left: at least itself, since it ran in place.
    RMDir /r "$R0"
    ${If} ${FileExists} "$R0\${APP_EXE}"
      MessageBox MB_OK|MB_ICONSTOP "Could not remove the earlier install in $R0." /SD IDOK
      Abort "Could not remove the earlier install."
    ${EndIf}
  ${EndIf}
  Pop $R1
  Pop $R0
FunctionEnd

Function .onInit
  SetShellVarContext current
FunctionEnd

Section "Tarnel" SecMain
  ; The directory page's check, again for /S (and /D=), which skip that page.
  Call InstDirIsUsable
  Pop $0
  ${If} $0 != 1
    MessageBox MB_OK|MB_ICONSTOP "Tarnel cannot go into $INSTDIR: it is not a new or empty folder of its own." /SD IDOK
    Abort "Tarnel was not installed."
  ${EndIf}

  ReadRegStr $0 HKCU "${UNINST_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 != $INSTDIR
    Push $0
    Call RemovePreviousInstall
    RMDir "$LOCALAPPDATA\Programs"
  ${EndIf}
  Push $INSTDIR
  Call RemovePreviousInstall

  SetOutPath "$INSTDIR"
  File /r "${LAYOUT}/*"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; The working folder is $OUTDIR, the program's own.
  CreateShortcut "${SHORTCUT}" "$INSTDIR\${APP_EXE}" "" "$INSTDIR\${APP_EXE}" 0

  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "Tarnel"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "Tarnel"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\${APP_EXE}"
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
  SetShellVarContext current
  ; $INSTDIR is wherever this uninstaller lies: never empty a folder that is not the program's.
  Push $INSTDIR
  Call un.IsTarnelFolder
  Pop $0
  ${If} $0 != 1
    MessageBox MB_OK|MB_ICONSTOP "$INSTDIR does not look like an install of Tarnel; nothing was removed." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd

Section "-un.Program"
  Push $INSTDIR
  Call un.WaitUntilNotRunning
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINST_KEY}"
  RMDir /r "$INSTDIR"
  ; Shared with other per-user programs, so only if nothing else is in it.
  RMDir "$LOCALAPPDATA\Programs"
  ; The viewed copies are a cache. Working copies may hold changes not yet uploaded: they stay,
  ; and their folder with them.
  RMDir /r "${DATA_DIR}\cache"
  RMDir "${DATA_DIR}\working-copies"
  RMDir "${DATA_DIR}"
SectionEnd

; A member's kept sign-in stays in the Credential Manager unless they ask for it to go (off, and
; so also in a silent uninstall). The entry's name is the one the program keeps it under.
Section /o "un.Forget my kept sign-in" UnForgetSession
  System::Call 'advapi32::CredDeleteW(w "Tarnel/session", i 1, i 0) i .r0'
SectionEnd
