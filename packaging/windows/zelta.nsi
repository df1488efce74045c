; The ZELTA installer: one file for 32- and 64-bit Windows, installed for all users.
; makensis -DSTAGE64=<64-bit tree> -DSTAGE32=<32-bit tree> -DVERSION_FILE=<zelta-version.nsh>
;          -DOUTFILE=<installer.exe> zelta.nsi
; Each tree holds zelta-cli.exe (and zelta.exe once it is built), scenarios\, README.txt, LICENSE.txt.

Unicode true
SetCompressor /SOLID lzma

!include "${VERSION_FILE}"
!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ZELTA"
!if /FileExists "${STAGE64}/zelta.exe"
  !define HAVE_WINDOW
!endif

Name "ZELTA ${ZELTA_VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
ShowInstDetails show

VIProductVersion "${ZELTA_VERSION}.0"
VIAddVersionKey "ProductName" "ZELTA"
VIAddVersionKey "ProductVersion" "${ZELTA_VERSION}"
VIAddVersionKey "FileVersion" "${ZELTA_VERSION}"
VIAddVersionKey "FileDescription" "ZELTA ${ZELTA_VERSION} setup"
VIAddVersionKey "CompanyName" "The ZELTA developers"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 The ZELTA developers (MIT licence)"

!insertmacro MUI_PAGE_LICENSE "${STAGE64}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; A 64-bit system gets the 64-bit programs under the 64-bit Program Files and registry view.
!macro UseSystemWidth
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
!macroend

Function .onInit
  SetShellVarContext all
  !insertmacro UseSystemWidth
  ${If} $INSTDIR == ""  ; not given with /D=
    ${If} ${RunningX64}
      StrCpy $INSTDIR "$PROGRAMFILES64\ZELTA"
    ${Else}
      StrCpy $INSTDIR "$PROGRAMFILES\ZELTA"
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "ZELTA"
  SetOutPath "$INSTDIR"
  ${If} ${RunningX64}
    File "${STAGE64}\zelta-cli.exe"
!ifdef HAVE_WINDOW
    File "${STAGE64}\zelta.exe"
!endif
  ${Else}
    File "${STAGE32}\zelta-cli.exe"
!ifdef HAVE_WINDOW
    File "${STAGE32}\zelta.exe"
!endif
  ${EndIf}
  File "${STAGE64}\README.txt"
  File "${STAGE64}\LICENSE.txt"
  SetOutPath "$INSTDIR\scenarios"
  File "${STAGE64}\scenarios\*.json"
  SetOutPath "$INSTDIR"

  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\ZELTA"
!ifdef HAVE_WINDOW
  CreateShortcut "$SMPROGRAMS\ZELTA\ZELTA.lnk" "$INSTDIR\zelta.exe"
  CreateShortcut "$SMPROGRAMS\ZELTA\ZELTA (simulated PC).lnk" "$INSTDIR\zelta.exe" "--simulate"
!endif
  CreateShortcut "$SMPROGRAMS\ZELTA\Read me.lnk" "$INSTDIR\README.txt"
  CreateShortcut "$SMPROGRAMS\ZELTA\Uninstall ZELTA.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "ZELTA"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${ZELTA_VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The ZELTA developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
!ifdef HAVE_WINDOW
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zelta.exe"
!endif
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  SetShellVarContext all
  !insertmacro UseSystemWidth
FunctionEnd

; Only what the installer put there goes: the folder stays if someone keeps a file of their own in it.
Section "Uninstall"
  Delete "$SMPROGRAMS\ZELTA\ZELTA.lnk"
  Delete "$SMPROGRAMS\ZELTA\ZELTA (simulated PC).lnk"
  Delete "$SMPROGRAMS\ZELTA\Read me.lnk"
  Delete "$SMPROGRAMS\ZELTA\Uninstall ZELTA.lnk"
  RMDir "$SMPROGRAMS\ZELTA"

  Delete "$INSTDIR\zelta.exe"
  Delete "$INSTDIR\zelta-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\scenarios\*.json"
  RMDir "$INSTDIR\scenarios"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
