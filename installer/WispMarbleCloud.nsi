; WispMarbleCloud's installer: the three modules and INSTALL.txt in a folder of its own, and the
; module of each installed host's own architecture (read from the machine type of the host's
; executable) in that host's plug-ins folder. For the current user or for all users; an
; uninstaller that removes exactly what was added (the files and folders it placed are listed in
; its uninstall key); silent with /S.
;
; Built by cmake/Win32.cmake: makensis -DVERSION=1.0.3 -DX86=... -DX64=... -DARM64=...
;   -DINSTALL_TXT=... -DOUTFILE=... WispMarbleCloud.nsi
;
; Command line: /S silent; /AllUsers or /CurrentUser; /FOLDER=DIR also puts the module into DIR,
; of the architecture /ARCH=x86|x64|arm64 names (else the machine's own); /D=DIR (last) the
; installer's own folder.

Unicode true
SetCompressor /SOLID lzma

!define PRODUCT "WispMarbleCloud"
!define MODULE "WispMarbleCloud.8bf"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
!define MULTIUSER_USE_PROGRAMFILES64
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh
!include TextFunc.nsh

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
ShowInstDetails show
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "Velmor"
VIAddVersionKey "LegalCopyright" "${COPYRIGHT}"

Var Placed      ; the hosts that got the module, one line each, for the finish page
Var Count       ; files and folders listed in the uninstall key so far
Var Machine     ; the running Windows' own architecture: x86, x64 or arm64

!define MUI_FINISHPAGE_TITLE "${PRODUCT} ${VERSION} is installed"
!define MUI_FINISHPAGE_TEXT "$Placed$\r$\nAny other host: copy the module of the host's kind from $INSTDIR (x86\, x64\ or arm64\${MODULE}) into the host's plug-ins folder, quit and start the host again. INSTALL.txt there says which host takes which module."
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The machine type of the PE file $R0 in $R1: x86, x64, arm64, or "" when it is no PE file of those.
!macro MACHINE_OF un
Function ${un}MachineOf
  Push $R2
  Push $R3
  Push $R4
  StrCpy $R1 ""
  ClearErrors
  FileOpen $R2 $R0 r
  ${IfNot} ${Errors}
    FileSeek $R2 60 SET
    FileReadByte $R2 $R3
    FileReadByte $R2 $R4
    IntOp $R4 $R4 << 8
    IntOp $R3 $R3 + $R4
    FileSeek $R2 $R3 SET
    FileReadByte $R2 $R3
    FileReadByte $R2 $R4
    ${If} $R3 = 80
    ${AndIf} $R4 = 69
      FileSeek $R2 2 CUR
      FileReadByte $R2 $R3
      FileReadByte $R2 $R4
      IntOp $R4 $R4 << 8
      IntOp $R3 $R3 + $R4
      ${If} $R3 = 0x014C
        StrCpy $R1 x86
      ${ElseIf} $R3 = 0x8664
        StrCpy $R1 x64
      ${ElseIf} $R3 = 0xAA64
        StrCpy $R1 arm64
      ${EndIf}
    ${EndIf}
    FileClose $R2
  ${EndIf}
  Pop $R4
  Pop $R3
  Pop $R2
FunctionEnd
!macroend
!insertmacro MACHINE_OF ""

; Notes $R0 (a file or a folder this installer made) for the uninstall key, which the end of the
; installation writes in its own registry view (the hosts are looked for in both).
Function Record
  Push $R9
  FileOpen $R9 "$PLUGINSDIR\placed.txt" a
  FileSeek $R9 0 END
  FileWrite $R9 "$R0$\r$\n"
  FileClose $R9
  Pop $R9
FunctionEnd

; The noted files and folders as Placed1, Placed2, ... and PlacedCount.
Function WriteRecords
  StrCpy $Count 0
  ClearErrors
  FileOpen $R9 "$PLUGINSDIR\placed.txt" r
  ${IfNot} ${Errors}
    ${Do}
      ClearErrors
      FileRead $R9 $R0
      ${If} ${Errors}
        ${Break}
      ${EndIf}
      ${TrimNewLines} $R0 $R0
      IntOp $Count $Count + 1
      WriteRegStr SHCTX "${UNINSTALL_KEY}" "Placed$Count" $R0
    ${Loop}
    FileClose $R9
  ${EndIf}
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "PlacedCount" $Count
FunctionEnd

; The module of architecture $R1 into folder $R2 for the host named $R3; a line of $Placed.
Function PlaceModule
  Push $R0
  ${If} $R1 == ""
    StrCpy $Placed "$Placed$R3: its executable's architecture is unknown; nothing placed$\r$\n"
  ${Else}
    ${IfNot} ${FileExists} "$R2\*.*"
      ClearErrors
      CreateDirectory $R2
      ${IfNot} ${Errors}
        StrCpy $R0 $R2
        Call Record
      ${EndIf}
    ${EndIf}
    ClearErrors
    CopyFiles /SILENT "$INSTDIR\$R1\${MODULE}" "$R2"
    ${If} ${Errors}
    ${OrIfNot} ${FileExists} "$R2\${MODULE}"
      StrCpy $Placed "$Placed$R3 ($R1): $R2 cannot be written (an installation for all users can)$\r$\n"
    ${Else}
      StrCpy $R0 "$R2\${MODULE}"
      Call Record
      StrCpy $Placed "$Placed$R3 ($R1): $R2$\r$\n"
      DetailPrint "$R3 ($R1): $R2\${MODULE}"
    ${EndIf}
  ${EndIf}
  Pop $R0
FunctionEnd

; $R0 without a trailing backslash.
Function TrimSlash
  StrCpy $R9 $R0 1 -1
  ${If} $R9 == "\"
    StrCpy $R0 $R0 -1
  ${EndIf}
FunctionEnd

; Photoshop's releases: HKLM\SOFTWARE\Adobe\Photoshop\<version>, ApplicationPath (Photoshop.exe
; there) and PluginPath, in the registry view $R5 (64 or 32).
Function FindPhotoshop
  StrCpy $R8 0
  ${Do}
    EnumRegKey $R7 HKLM "SOFTWARE\Adobe\Photoshop" $R8
    ${If} $R7 == ""
      ${Break}
    ${EndIf}
    IntOp $R8 $R8 + 1
    ReadRegStr $R0 HKLM "SOFTWARE\Adobe\Photoshop\$R7" "ApplicationPath"
    ${If} $R0 == ""
      ${Continue}
    ${EndIf}
    Call TrimSlash
    StrCpy $R6 $R0
    ReadRegStr $R2 HKLM "SOFTWARE\Adobe\Photoshop\$R7" "PluginPath"
    ${If} $R2 == ""
      StrCpy $R2 "$R6\Plug-ins"
    ${EndIf}
    StrCpy $R0 $R2
    Call TrimSlash
    StrCpy $R2 $R0
    ${GetFileName} $R6 $R3
    StrCpy $R0 "$R6\Photoshop.exe"
    ${If} ${FileExists} $R0
      Call MachineOf
      Call PlaceModule
    ${EndIf}
  ${Loop}
FunctionEnd

; Photoshop Elements: HKLM\SOFTWARE\Adobe\Photoshop Elements\<version>\PluginPath (its default
; value), the editor beside the plug-ins folder; without it, the registry view's architecture.
Function FindElements
  StrCpy $R8 0
  ${Do}
    EnumRegKey $R7 HKLM "SOFTWARE\Adobe\Photoshop Elements" $R8
    ${If} $R7 == ""
      ${Break}
    ${EndIf}
    IntOp $R8 $R8 + 1
    ReadRegStr $R0 HKLM "SOFTWARE\Adobe\Photoshop Elements\$R7\PluginPath" ""
    ${If} $R0 == ""
      ${Continue}
    ${EndIf}
    Call TrimSlash
    StrCpy $R2 $R0
    ${GetParent} $R2 $R6
    ${GetFileName} $R6 $R3
    StrCpy $R0 "$R6\PhotoshopElementsEditor.exe"
    StrCpy $R1 ""
    ${If} ${FileExists} $R0
      Call MachineOf
    ${ElseIf} $R5 == 64
      StrCpy $R1 x64
    ${Else}
      StrCpy $R1 x86
    ${EndIf}
    Call PlaceModule
  ${Loop}
FunctionEnd

; Paint.NET: HKLM\SOFTWARE\paint.net TARGETDIR, PaintDotNet.exe and Effects there.
Function FindPaintNet
  ReadRegStr $R0 HKLM "SOFTWARE\paint.net" "TARGETDIR"
  ${If} $R0 != ""
    Call TrimSlash
    StrCpy $R6 $R0
    StrCpy $R0 "$R6\PaintDotNet.exe"
    ${If} ${FileExists} $R0
      Call MachineOf
      StrCpy $R2 "$R6\Effects"
      StrCpy $R3 "Paint.NET"
      Call PlaceModule
    ${EndIf}
  ${EndIf}
FunctionEnd

Function .onInit
  ; /D= sets the folder before MultiUser's default would replace it.
  StrCpy $0 $INSTDIR
  !insertmacro MULTIUSER_INIT
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
  InitPluginsDir
  StrCpy $Machine x86
  ${If} ${IsNativeARM64}
    StrCpy $Machine arm64
  ${ElseIf} ${IsNativeAMD64}
    StrCpy $Machine x64
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

; Removes every file and folder listed in the uninstall key (last first), and the list.
!macro REMOVE_PLACED un
Function ${un}RemovePlaced
  ReadRegDWORD $R8 SHCTX "${UNINSTALL_KEY}" "PlacedCount"
  ${While} $R8 > 0
    ReadRegStr $R0 SHCTX "${UNINSTALL_KEY}" "Placed$R8"
    ${If} $R0 != ""
      ${If} ${FileExists} "$R0\*.*"
        RMDir $R0
      ${Else}
        Delete $R0
      ${EndIf}
    ${EndIf}
    DeleteRegValue SHCTX "${UNINSTALL_KEY}" "Placed$R8"
    IntOp $R8 $R8 - 1
  ${EndWhile}
  DeleteRegValue SHCTX "${UNINSTALL_KEY}" "PlacedCount"
FunctionEnd
!macroend
!insertmacro REMOVE_PLACED ""
!insertmacro REMOVE_PLACED "un."

Section "Install"
  ; Over an earlier installation: what it placed goes first, so that nothing is left twice.
  Call RemovePlaced
  StrCpy $Count 0
  StrCpy $Placed ""

  ; A folder above this one that does not exist yet (the user's Programs folder) goes with it.
  ${GetParent} $INSTDIR $R0
  ${IfNot} ${FileExists} "$R0\*.*"
    Call Record
  ${EndIf}
  SetOutPath "$INSTDIR"
  File "/oname=INSTALL.txt" "${INSTALL_TXT}"
  SetOutPath "$INSTDIR\x86"
  File "/oname=${MODULE}" "${X86}"
  SetOutPath "$INSTDIR\x64"
  File "/oname=${MODULE}" "${X64}"
  SetOutPath "$INSTDIR\arm64"
  File "/oname=${MODULE}" "${ARM64}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "Velmor"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1

  ; The hosts, in the 64-bit registry view on 64-bit Windows (x64 and ARM64 alike: this 32-bit
  ; program runs under WOW64 on both), then in the 32-bit one.
  ${If} ${RunningX64}
    SetRegView 64
    StrCpy $R5 64
    Call FindPhotoshop
    Call FindElements
    Call FindPaintNet
  ${EndIf}
  SetRegView 32
  StrCpy $R5 32
  Call FindPhotoshop
  Call FindElements
  ${IfNot} ${RunningX64}
    Call FindPaintNet
  ${EndIf}
  SetRegView default

  ; Affinity Photo (2 and 1): Photo.exe in its folder under Program Files, and its Plugins folder.
  ${ForEach} $R7 1 2 + 1
    ${If} $R7 = 1
      StrCpy $R6 "$PROGRAMFILES64\Affinity\Photo 2"
      StrCpy $R3 "Affinity Photo 2"
    ${Else}
      StrCpy $R6 "$PROGRAMFILES64\Affinity\Photo"
      StrCpy $R3 "Affinity Photo"
    ${EndIf}
    StrCpy $R0 "$R6\Photo.exe"
    ${If} ${FileExists} $R0
      Call MachineOf
      StrCpy $R2 "$R6\Plugins"
      Call PlaceModule
    ${EndIf}
  ${Next}

  ; GIMP with PSPI: PSPI keeps the folders it searches in its own settings. The module stays in
  ; this installer's folder, which the finish page names.
  SetRegView 64
  ReadRegStr $R6 HKLM "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\GIMP-2_is1" "InstallLocation"
  SetRegView default
  ${If} $R6 != ""
    StrCpy $R0 $R6
    Call TrimSlash
    StrCpy $R6 $R0
    StrCpy $R0 "$R6\lib\gimp\2.0\plug-ins\pspi\pspi.exe"
    ${IfNot} ${FileExists} $R0
      StrCpy $R0 "$R6\lib\gimp\2.0\plug-ins\pspi.exe"
    ${EndIf}
    ${If} ${FileExists} $R0
      Call MachineOf
      ${If} $R1 != ""
        StrCpy $R4 "GIMP with PSPI ($R1): add the folder $INSTDIR\$R1 in Filters > Photoshop Plug-in Settings"
        StrCpy $Placed "$Placed$R4$\r$\n"
      ${EndIf}
    ${EndIf}
  ${EndIf}

  ; /FOLDER=DIR [/ARCH=...]: a plug-ins folder named by the administrator.
  ${GetParameters} $R9
  ClearErrors
  ${GetOptions} $R9 "/FOLDER=" $R2
  ${IfNot} ${Errors}
    ${GetOptions} $R9 "/ARCH=" $R1
    ${If} ${Errors}
      StrCpy $R1 $Machine
    ${EndIf}
    ${If} $R1 == x86
    ${OrIf} $R1 == x64
    ${OrIf} $R1 == arm64
      StrCpy $R3 "$R2"
      Call PlaceModule
    ${Else}
      StrCpy $Placed "$Placed/ARCH=$R1 names no architecture (x86, x64, arm64); nothing placed$\r$\n"
    ${EndIf}
  ${EndIf}

  Call WriteRecords
  ${If} $Placed == ""
    StrCpy $Placed "No host whose plug-ins folder this installer knows was found.$\r$\n"
  ${Else}
    StrCpy $Placed "The module was placed for:$\r$\n$Placed"
  ${EndIf}
  ; The same text as the finish page, for a silent installation's administrator.
  FileOpen $R0 "$INSTDIR\hosts.txt" w
  FileWrite $R0 $Placed
  FileClose $R0
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\hosts.txt"
  Delete "$INSTDIR\INSTALL.txt"
  Delete "$INSTDIR\x86\${MODULE}"
  Delete "$INSTDIR\x64\${MODULE}"
  Delete "$INSTDIR\arm64\${MODULE}"
  RMDir "$INSTDIR\x86"
  RMDir "$INSTDIR\x64"
  RMDir "$INSTDIR\arm64"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Call un.RemovePlaced
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
