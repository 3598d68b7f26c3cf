; The Windows installer of Fenmo, built with makensis by packaging/pack.sh, which defines
;   VERSION   the version (1.0.3)
;   BUNDLE    the Windows Fenmo.vst3 bundle folder
;   OUTFILE   the installer to write
;   FILES     a generated include with the macros FenmoInstallPresets, FenmoRemovePresets and
;             FenmoRemoveBundle, which name every preset and every file of the bundle
;
; It puts Fenmo.vst3 into the 64-bit Common Files\VST3 folder, the factory presets into
; Documents\VST3 Presets\Corvane\Fenmo of the user who runs it, and its uninstaller into
; Program Files\Corvane\Fenmo, registered under the Uninstall key. An earlier install is removed
; by its own uninstaller first. /S runs the installer or the uninstaller silently.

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

!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT} ${VERSION}, the VST3 compressor by ${COMPANY}:$\r$\n$\r$\n\
  Fenmo.vst3 into $COMMONFILES64\VST3$\r$\n$\r$\n\
  the factory presets into $DOCUMENTS\${PRESET_SUBFOLDER}$\r$\n$\r$\n\
  An earlier ${PRODUCT} is replaced. Close your audio software before you continue."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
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
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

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
FunctionEnd

; Removes the files the installer put there, by name, and folders only when they are empty:
; presets of the user's own in the preset folder stay.
Section "Uninstall"
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "PresetLocation"
    ${If} $0 == ""
        StrCpy $0 "$DOCUMENTS\${PRESET_SUBFOLDER}"
    ${EndIf}
    !insertmacro FenmoRemovePresets "$0"
    RMDir "$0"
    ${GetParent} "$0" $1
    RMDir "$1"

    !insertmacro FenmoRemoveBundle "${VST3_FOLDER}"

    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
    ${GetParent} "$INSTDIR" $1
    RMDir "$1"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
