; Nim-Brel setup: installs the pop-up blocker for the current user and
; hands the housekeeping to NMBEnded.exe, as the shipped setup does.
;
;   makensis -DNMB_BIN=<folder of the built files> -DNMB_OUTFILE=<setup.exe> nimbrel.nsi
;
; Silent: setup.exe /S [/D=<install folder>]   (/D= last, without quotes)
;         uninst.exe /S

Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS all

!ifndef NMB_BIN
  !error "NMB_BIN must name the folder that holds the files to install"
!endif
!ifndef NMB_OUTFILE
  !define NMB_OUTFILE "nimbrel-setup.exe"
!endif
!ifndef NMB_VERSION
  !define NMB_VERSION "2.5.26"
!endif
; The sale this build belongs to: the helper moves both into the user's key.
!ifndef NMB_SID
  !define NMB_SID "S-1001"
!endif
!ifndef NMB_AFF
  !define NMB_AFF "12"
!endif

!define PRODUCT "Nim-Brel"
!define MAKER "Quorbel"
!define PRODUCT_KEY "Software\Quorbel\NimBrel"
!define SUPPINFO_KEY "Software\Quorbel\NimBrel\SuppInfo"
; Our own entry. "NimBrel" is the entry of the old setup, which the helper
; removes after an upgrade.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorbel Nim-Brel"
!define GROUP "$SMPROGRAMS\Quorbel"
!define PRODUCT_GROUP "$SMPROGRAMS\Quorbel\Nim-Brel"
; 100 ms steps: how long the uninstaller waits for the product to end.
!define PRODUCT_EXIT_STEPS 100

Name "${PRODUCT}"
Caption "${MAKER} ${PRODUCT} ${NMB_VERSION} Setup"
OutFile "${NMB_OUTFILE}"
InstallDir "$PROGRAMFILES64\Quorbel\Nim-Brel"
BrandingText "${MAKER} ${PRODUCT} ${NMB_VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${NMB_VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${MAKER}"
VIAddVersionKey "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey "FileVersion" "${NMB_VERSION}"
VIAddVersionKey "ProductVersion" "${NMB_VERSION}"
VIAddVersionKey "LegalCopyright" "${MAKER}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView 64
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext current
FunctionEnd

Section "Nim-Brel"
  SetOutPath "$INSTDIR"
  File "${NMB_BIN}/nimbrel.exe"
  File "${NMB_BIN}/language.dll"
  File "${NMB_BIN}/NMB_Wait.skn"
  File "${NMB_BIN}/NMBEnded.exe"
  WriteUninstaller "$INSTDIR\uninst.exe"

  WriteRegStr HKLM "${SUPPINFO_KEY}" "sid_" "${NMB_SID}"
  WriteRegStr HKLM "${SUPPINFO_KEY}" "aff_" "${NMB_AFF}"
  WriteRegStr HKCU "${PRODUCT_KEY}" "id" "$INSTDIR"
  ; The product's language; the helper's texts and the pages it opens follow it.
  WriteRegStr HKCU "${PRODUCT_KEY}" "lang" "en"

  CreateDirectory "${PRODUCT_GROUP}"
  CreateShortCut "${PRODUCT_GROUP}\Nim-Brel.lnk" "$INSTDIR\nimbrel.exe"
  CreateShortCut "${PRODUCT_GROUP}\Uninstall Nim-Brel.lnk" "$INSTDIR\uninst.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${MAKER} ${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${NMB_VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\nimbrel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninst.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninst.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; Moves SuppInfo into the user's key, sets the first-run values, removes
  ; what an older setup left, opens the welcome page.
  ExecWait '"$INSTDIR\NMBEnded.exe" /install /successful'
  Exec '"$INSTDIR\nimbrel.exe"'
SectionEnd

Section "Uninstall"
  ; Asks to stop Messenger, closes the product, cleans the product's keys
  ; and the group, and leaves a script that removes the maker's folder once
  ; it holds nothing but our emptied folder.
  ExecWait '"$INSTDIR\NMBEnded.exe" /stopmessenger /remove'

  ; The product ends on its own once its windows are closed; a file still
  ; in use goes at the next restart.
  StrCpy $0 0
  wait_for_product:
    FindWindow $1 "" "Quorbel Nim-Brel"
    FindWindow $2 "" "Quorbel Nim Brel"
    StrCmp "$1$2" "00" product_closed
    IntOp $0 $0 + 1
    IntCmp $0 ${PRODUCT_EXIT_STEPS} product_closed
    Sleep 100
    Goto wait_for_product
  product_closed:
  StrCpy $0 0
  delete_product:
    ClearErrors
    Delete "$INSTDIR\nimbrel.exe"
    IfErrors 0 product_deleted
    IntOp $0 $0 + 1
    IntCmp $0 ${PRODUCT_EXIT_STEPS} product_deleted
    Sleep 100
    Goto delete_product
  product_deleted:
  Delete /REBOOTOK "$INSTDIR\nimbrel.exe"
  Delete "$INSTDIR\nimbrel.log"
  Delete "$INSTDIR\language.dll"
  Delete "$INSTDIR\language.ini"
  Delete "$INSTDIR\NMB_Wait.skn"
  Delete "$INSTDIR\uninst.exe"

  Delete "${PRODUCT_GROUP}\Nim-Brel.lnk"
  Delete "${PRODUCT_GROUP}\Uninstall Nim-Brel.lnk"
  RMDir "${PRODUCT_GROUP}"
  RMDir "${GROUP}"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  ; The helper deletes itself once it has ended. Nothing of ours may keep
  ; the folder as its current one.
  SetOutPath "$TEMP"
  Exec '"$INSTDIR\NMBEnded.exe" /delete'
  RMDir /REBOOTOK "$INSTDIR"
SectionEnd
