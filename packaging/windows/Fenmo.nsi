; The Windows installer of Fenmo, built with makensis by packaging/pack.sh, which defines
;   VERSION   the version (1.0.3)
;   BUNDLE    the Windows Fenmo.vst3 bundle folder
;   OUTFILE   the installer to write
;   FILES     a generated include with the macros FenmoInstallPresets, FenmoRemovePresets and
;             FenmoRemoveBundle, which name every preset and every file of the bundle
;   RENDER    fenmo-render.exe
;   MANUAL    "Fenmo Manual.pdf"
;   LICENSE   the GNU GPL 3 (LICENSE.txt), NOTICES the third-party notices, both with CR LF
;   BITMAPS   the folder with header.bmp and welcome.bmp (packaging/windows/installer-bitmaps.py)
;
; It puts Fenmo.vst3 into the 64-bit Common Files\VST3 folder, the factory presets into
; Documents\VST3 Presets\Corvane\Fenmo of the user who runs it, and fenmo-render.exe, the manual,
; the licence files and its uninstaller into Program Files\Corvane\Fenmo, registered under the
; Uninstall key, with the manual in the Start menu. An earlier install is removed by its own
; uninstaller first. /S runs the installer or the uninstaller silently.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel admin

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define PRODUCT "Fenmo"
!define COMPANY "Corvane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${COMPANY} ${PRODUCT}"
!define UNINSTALLER "Uninstall ${PRODUCT}.exe"
!define VST3_FOLDER "$COMMONFILES64\VST3"
!define PRESET_SUBFOLDER "VST3 Presets\${COMPANY}\${PRODUCT}"
!define MANUAL_NAME "Fenmo Manual.pdf"
!define START_MENU_FOLDER "$SMPROGRAMS\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${COMPANY}\${PRODUCT}"
BrandingText "${COMPANY} ${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${COMPANY}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} installer"
VIAddVersionKey "LegalCopyright" "${COMPANY}"

!include "${FILES}"

Var PresetFolder

!define MUI_ABORTWARNING
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_BITMAP "${BITMAPS}\header.bmp"
!define MUI_HEADERIMAGE_UNBITMAP "${BITMAPS}\header.bmp"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${BITMAPS}\welcome.bmp"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${BITMAPS}\welcome.bmp"
!define MUI_WELCOMEPAGE_TITLE "${PRODUCT} ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT} ${VERSION}, the VST3 compressor by ${COMPANY}.$\r$\n$\r$\n\
  The plug-in Fenmo.vst3 into$\r$\n$COMMONFILES64\VST3$\r$\n$\r$\n\
  The factory presets into$\r$\n$DOCUMENTS\${PRESET_SUBFOLDER}$\r$\n$\r$\n\
  fenmo-render.exe, the manual and the licence into$\r$\n$PROGRAMFILES64\${COMPANY}\${PRODUCT}$\r$\n$\r$\n\
  An earlier ${PRODUCT} is replaced. Close your audio software before you continue."
!define MUI_LICENSEPAGE_TEXT_TOP "${PRODUCT} is free software under the GNU General Public License, version 3 or later."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "You may use ${PRODUCT} for any purpose. If you pass it on, changed or not, the licence's terms apply. Click I Agree to continue."
!define MUI_FINISHPAGE_TEXT "${PRODUCT} ${VERSION} is installed. Your VST3 host finds it at its next plug-in scan in$\r$\n$COMMONFILES64\VST3$\r$\n$\r$\nThe manual is in the Start menu under ${PRODUCT}."
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\${MANUAL_NAME}"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Open the ${PRODUCT} manual"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_FINISHPAGE_NOAUTOCLOSE
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
; The uninstaller's welcome page says in full what goes; its confirmation page, whose text has
; room for three lines, names the folders again.
!define MUI_WELCOMEPAGE_TITLE "Uninstall ${PRODUCT} ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "This removes ${PRODUCT} ${VERSION}:$\r$\n$\r$\n\
  the plug-in folder$\r$\n$COMMONFILES64\VST3\${PRODUCT}.vst3$\r$\n$\r$\n\
  the factory presets and, when nothing else is left in it, the preset folder$\r$\n$PresetFolder$\r$\n\
  (presets of your own there stay)$\r$\n$\r$\n\
  fenmo-render.exe, the manual, the licence files and the Start-menu entry, and their folder$\r$\n\
  $INSTDIR"
!insertmacro MUI_UNPAGE_WELCOME
!define MUI_UNCONFIRMPAGE_TEXT_TOP "Plug-in folder: $COMMONFILES64\VST3\${PRODUCT}.vst3$\r$\n\
  Preset folder: $PresetFolder$\r$\n\
  and the program folder below."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    SetRegView 64
    SetShellVarContext current
FunctionEnd

; Runs the uninstaller of an earlier install in place and waits for it, so that what it listed
; (presets a later version dropped, too) is gone before the new files arrive.
Function RemoveEarlierInstall
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\${UNINSTALLER}"
        DetailPrint "Removing the earlier ${PRODUCT} (version $1)"
        ExecWait '"$0\${UNINSTALLER}" /S _?=$0' $2
        ${If} $2 != 0
            DetailPrint "The earlier uninstaller ended with $2; its files are replaced"
        ${EndIf}
        ; Run in place, the uninstaller cannot delete itself.
        Delete "$0\${UNINSTALLER}"
        RMDir "$0"
    ${EndIf}
FunctionEnd

Section "${PRODUCT}"
    SetRegView 64
    SetShellVarContext current
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
    Call RemoveEarlierInstall

    ; A bundle copied by hand (from the zip) is replaced as a whole.
    RMDir /r "${VST3_FOLDER}\${PRODUCT}.vst3"
    SetOutPath "${VST3_FOLDER}"
    File /r "${BUNDLE}"

    StrCpy $3 "$DOCUMENTS\${PRESET_SUBFOLDER}"
    SetOutPath "$3"
    !insertmacro FenmoInstallPresets

    SetOutPath "$INSTDIR"
    File "${RENDER}"
    File "/oname=${MANUAL_NAME}" "${MANUAL}"
    File "/oname=LICENSE.txt" "${LICENSE}"
    File "/oname=THIRD-PARTY-NOTICES.txt" "${NOTICES}"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

    ; The Start menu of every user, as the program folder is every user's.
    SetShellVarContext all
    CreateDirectory "${START_MENU_FOLDER}"
    CreateShortCut "${START_MENU_FOLDER}\Fenmo Manual.lnk" "$INSTDIR\${MANUAL_NAME}"
    SetShellVarContext current

    ${GetSize} "${VST3_FOLDER}\${PRODUCT}.vst3" "/S=0K" $4 $5 $6
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "PluginLocation" "${VST3_FOLDER}\${PRODUCT}.vst3"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "PresetLocation" "$3"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $4
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext current
    ReadRegStr $PresetFolder HKLM "${UNINSTALL_KEY}" "PresetLocation"
    ${If} $PresetFolder == ""
        StrCpy $PresetFolder "$DOCUMENTS\${PRESET_SUBFOLDER}"
    ${EndIf}
FunctionEnd

; Removes the files the installer put there, by name, and folders only when they are empty:
; presets of the user's own in the preset folder stay.
Section "Uninstall"
    StrCpy $0 $PresetFolder
    !insertmacro FenmoRemovePresets "$0"
    RMDir "$0"
    ${GetParent} "$0" $1
    RMDir "$1"

    !insertmacro FenmoRemoveBundle "${VST3_FOLDER}"

    Delete "$INSTDIR\fenmo-render.exe"
    Delete "$INSTDIR\${MANUAL_NAME}"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
    SetShellVarContext all
    Delete "${START_MENU_FOLDER}\Fenmo Manual.lnk"
    RMDir "${START_MENU_FOLDER}"
    SetShellVarContext current
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
    ${GetParent} "$INSTDIR" $1
    RMDir "$1"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
