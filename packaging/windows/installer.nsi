; The Windows installer: per user, no administrator, into
; %LOCALAPPDATA%\Programs\Quarnel, a folder the game can write its best
; score in. Made by scripts/build-windows.sh with Debian's makensis:
;   makensis -INPUTCHARSET UTF8 -DVERSION=0.1 -DSTAGE=<folder> -DOUTFILE=<setup.exe> -DICON=<.ico> \
;     -DTEXTS=<texts.nsh> -DLICENSE=<licence.txt> installer.nsi
; LICENSE is the licence with each paragraph on one line, for the licence
; page to wrap.
; TEXTS holds the translations of the installer's own texts, made from po/*.po
; by tools/catalogue.py nsis; the pages' standard texts are NSIS's own.
; /S installs (and the uninstaller uninstalls) without a window. While the
; game runs, neither touches a file: the wizard asks the player to close it
; (Retry, Cancel), and /S ends with exit code 2.
; 64-bit, as the game is (and so it runs where the game runs).
Target amd64-unicode
!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!ifndef VERSION | STAGE | OUTFILE | ICON | TEXTS | LICENSE
  !error "VERSION, STAGE, OUTFILE, ICON, TEXTS and LICENSE must be given with -D"
!endif

!define PRODUCT "Quarnel"
!define PUBLISHER "The Quarnel authors"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quarnel"
; The named mutex every running quarnel.exe holds (platform/win32/win32_platform.cpp).
!define RUNNING_MUTEX "Quarnel.Running"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Quarnel"
SetCompressor /SOLID lzma
ShowInstDetails nevershow
ShowUninstDetails nevershow
; Sharp on a high-density screen; no NSIS version line at the foot.
ManifestDPIAware true
BrandingText " "

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "Quarnel installer"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "© 2026 ${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\quarnel.exe"
!define MUI_FINISHPAGE_RUN_TEXT "$(T_FINISH_RUN)"
!define MUI_FINISHPAGE_TEXT "$(T_FINISH_TEXT)"
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"
!insertmacro MUI_LANGUAGE "English"

; The installer's own texts in English; their translations come from TEXTS.
!include "${TEXTS}"
!insertmacro QUARNEL_TEXT T_FINISH_RUN "Play Quarnel now"
!insertmacro QUARNEL_TEXT T_FINISH_TEXT "Quarnel is installed. Your best score stays in its folder, also when Quarnel is uninstalled."
!insertmacro QUARNEL_TEXT T_RUNNING_INSTALL "Quarnel is running. Close the game, then choose Retry to install; Cancel leaves everything as it is."
!insertmacro QUARNEL_TEXT T_RUNNING_UNINSTALL "Quarnel is running. Close the game, then choose Retry to uninstall; Cancel leaves everything as it is."

; Waits until no Quarnel runs: asks the player, in the installer's language,
; to close it, as often as they choose Retry. Cancel, and /S while the game
; runs, end the program with exit code 2 before any file is touched. A game
; is running when it holds the mutex, or, for a copy too old to hold one,
; when its quarnel.exe in the folder cannot be opened for writing.
!macro WAIT_FOR_NO_GAME UN TEXT
Function ${UN}WaitForNoGame
  Push $0
  Push $1
  retry:
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0'
    StrCpy $1 0
    ${If} $0 P<> 0
      System::Call 'kernel32::CloseHandle(p r0)'
      StrCpy $1 1
    ${ElseIf} ${FileExists} "$INSTDIR\quarnel.exe"
      ClearErrors
      FileOpen $0 "$INSTDIR\quarnel.exe" a
      ${If} ${Errors}
        StrCpy $1 1
      ${Else}
        FileClose $0
      ${EndIf}
    ${EndIf}
    ${If} $1 = 1
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION|MB_DEFBUTTON1 "$(${TEXT})" /SD IDCANCEL IDRETRY retry
      SetErrorLevel 2
      Quit
    ${EndIf}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro WAIT_FOR_NO_GAME "" T_RUNNING_INSTALL
!insertmacro WAIT_FOR_NO_GAME "un." T_RUNNING_UNINSTALL

Function .onInit
  SetShellVarContext current
  Call WaitForNoGame
FunctionEnd

Function un.onInit
  SetShellVarContext current
  Call un.WaitForNoGame
FunctionEnd

Section "Quarnel"
  ; The game may have been started from the wizard's pages since.
  Call WaitForNoGame
  SetOutPath "$INSTDIR"
  File "${STAGE}\quarnel.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\THIRD-PARTY.txt"
  File "${STAGE}\quarnel-labels-LICENSE.txt"
  File "${STAGE}\neko1.jpg"
  File "${STAGE}\neko2.jpg"
  File "${STAGE}\back.jpg"
  File "${STAGE}\pi.wav"
  File "${STAGE}\petan.wav"
  File "${STAGE}\kone.wav"
  File "${STAGE}\shippai.wav"
  ; The best score is the player's: written only when there is none.
  ${IfNot} ${FileExists} "$INSTDIR\saitoku.dat"
    FileOpen $0 "$INSTDIR\saitoku.dat" w
    FileWrite $0 "0$\n"
    FileClose $0
  ${EndIf}
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The shortcut starts in the game's folder (the output path).
  CreateShortcut "$SMPROGRAMS\Quarnel.lnk" "$INSTDIR\quarnel.exe" "" "$INSTDIR\quarnel.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quarnel.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; What the folder holds now, in KiB, for Apps & features.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  Call un.WaitForNoGame
  ; Everything the installer put there but the best score, which stays
  ; (with its folder) for a later install.
  Delete "$INSTDIR\quarnel.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD-PARTY.txt"
  Delete "$INSTDIR\quarnel-labels-LICENSE.txt"
  Delete "$INSTDIR\neko1.jpg"
  Delete "$INSTDIR\neko2.jpg"
  Delete "$INSTDIR\back.jpg"
  Delete "$INSTDIR\pi.wav"
  Delete "$INSTDIR\petan.wav"
  Delete "$INSTDIR\kone.wav"
  Delete "$INSTDIR\shippai.wav"
  ; This is a copy of the uninstaller the player started, which may not
  ; have ended yet on a busy machine; its file goes once it has.
  StrCpy $0 0
  ${Do}
    ClearErrors
    Delete "$INSTDIR\uninstall.exe"
    ${IfNot} ${Errors}
    ${OrIf} $0 >= 100
      ${ExitDo}
    ${EndIf}
    IntOp $0 $0 + 1
    Sleep 100
  ${Loop}
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Quarnel.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
