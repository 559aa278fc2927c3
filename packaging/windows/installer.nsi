; The Windows installer: per user, no administrator, into
; %LOCALAPPDATA%\Programs\Quarnel, a folder the game can write its best
; score in. Made by scripts/build-windows.sh with Debian's makensis:
;   makensis -INPUTCHARSET UTF8 -DVERSION=0.1 -DSTAGE=<folder> -DOUTFILE=<setup.exe> -DICON=<.ico> \
;     -DTEXTS=<texts.nsh> installer.nsi
; TEXTS holds the translations of the installer's own texts, made from po/*.po
; by tools/catalogue.py nsis; the pages' standard texts are NSIS's own.
; /S installs (and the uninstaller uninstalls) without a window.
; 64-bit, as the game is (and so it runs where the game runs).
Target amd64-unicode
!include "MUI2.nsh"

!ifndef VERSION | STAGE | OUTFILE | ICON | TEXTS
  !error "VERSION, STAGE, OUTFILE, ICON and TEXTS must be given with -D"
!endif

!define PRODUCT "Quarnel"
!define PUBLISHER "The Quarnel authors"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quarnel"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Quarnel"
SetCompressor /SOLID lzma
ShowInstDetails nevershow
ShowUninstDetails nevershow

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
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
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

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Quarnel"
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
  SetOverwrite off
  File "${STAGE}\saitoku.dat"
  SetOverwrite on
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
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" 2048
SectionEnd

Section "Uninstall"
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
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Quarnel.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
