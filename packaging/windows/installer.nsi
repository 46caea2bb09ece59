; The Windows installer of quarn-gui (NSIS 3, a 64-bit installer). scripts/package windows
; runs makensis on it with these definitions (-INPUTCHARSET UTF8):
;   VERSION, VERSION_QUAD   1.2.0 and 1.2.0.0, from project(... VERSION ...)
;   VERSION_COMMAS          1,2,0,0 (Active Setup compares versions in that form)
;   PUBLISHER, APP_ID       the publisher and the AppUserModelID (src/base/app_identity.h)
;   FILES, UNFILES          generated lists: File lines of the program files, and the
;                           Delete/RMDir lines that remove exactly those
;   SIMULATOR               the simulated tool; only when no real tool is packaged, and
;                           then an optional component that is off unless chosen
;   NOTICES                 the licence notices shown before installing
;   ICON, OUTFILE
; Switches (documented in README.md): /S silent, /D=folder (last), /AllUsers (default for
; administrators), /CurrentUser, /DEMOTOOL (installs the demonstration tool),
; /CLOSEWAIT=seconds (how long a silent run waits for a running quarn-gui to end);
; uninstaller: /S, /REMOVEUSERDATA, /CLOSEWAIT=seconds.
; Exit codes: 0 done, 1 cancelled, 2 aborted, 3 quarn-gui.exe or quarn.exe still running
; from the installation folder (nothing was changed).

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
ManifestSupportedOS Win10

!define PRODUCT "quarn-gui"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define ACTIVE_SETUP_KEY "Software\Microsoft\Active Setup\Installed Components\${APP_ID}"
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_DOWNLOAD "https://go.microsoft.com/fwlink/p/?LinkId=2124703"
; The per-user working folder of the Start-menu shortcut: logs\, burn reports and the
; tool's own files go there (the application keeps them in its working directory).
!define WORK_FOLDER_NAME "quarn-gui"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

; Per machine into Program Files by default; per user (into the user's Programs folder) as
; an option on the wizard's page, or /CurrentUser.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh
!include Sections.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC
; The licence page shows notices to read, not terms to accept.
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_PAGE_HEADER_TEXT "$(NoticesTitle)"
!define MUI_PAGE_HEADER_SUBTEXT "$(NoticesSubtitle)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "$(NoticesBottom)"

Var WebView2Version
Var RemoveUserData
Var RemoveUserDataBox

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${NOTICES}"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!ifdef SIMULATOR
!insertmacro MUI_PAGE_COMPONENTS
!endif
!insertmacro MUI_PAGE_DIRECTORY
Page custom WebView2Page
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
UninstPage custom un.UserDataPage un.UserDataPageLeave
!insertmacro MUI_UNPAGE_INSTFILES

; The wizard speaks the system's language: Simplified Chinese where that is the user's
; language, English everywhere else.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

LangString NoticesTitle ${LANG_ENGLISH} "Licence notices"
LangString NoticesTitle ${LANG_SIMPCHINESE} "许可声明"
LangString NoticesSubtitle ${LANG_ENGLISH} "The software that comes with quarn-gui, and its licences."
LangString NoticesSubtitle ${LANG_SIMPCHINESE} "quarn-gui 随附的软件及其许可。"
LangString NoticesBottom ${LANG_ENGLISH} "These notices are installed with quarn-gui (WebView2Loader.LICENSE.txt, THIRD-PARTY-NOTICES.txt). Click Next to continue."
LangString NoticesBottom ${LANG_SIMPCHINESE} "这些声明将随 quarn-gui 一同安装（WebView2Loader.LICENSE.txt、THIRD-PARTY-NOTICES.txt）。单击“下一步”继续。"
LangString DemoToolName ${LANG_ENGLISH} "Demonstration tool (flashes nothing)"
LangString DemoToolName ${LANG_SIMPCHINESE} "演示工具（不烧录任何内容）"
LangString AppName ${LANG_ENGLISH} "quarn-gui (required)"
LangString AppName ${LANG_SIMPCHINESE} "quarn-gui（必需）"
LangString AppDescription ${LANG_ENGLISH} "The application, its WebView2 loader and its configuration."
LangString AppDescription ${LANG_SIMPCHINESE} "应用程序、其 WebView2 加载器及其配置。"
LangString DemoToolDescription ${LANG_ENGLISH} "A simulator installed as quarn.exe in place of the flashing tool, for demonstrations: it talks to no board and only prints simulated progress. Never choose it on a station that burns real boards."
LangString DemoToolDescription ${LANG_SIMPCHINESE} "作为 quarn.exe 安装的模拟器，代替烧录工具，仅用于演示：它不与任何开发板通信，只输出模拟的进度。烧录真实开发板的工作站切勿选择此项。"
LangString WebView2Title ${LANG_ENGLISH} "Microsoft Edge WebView2 Runtime"
LangString WebView2Title ${LANG_SIMPCHINESE} "Microsoft Edge WebView2 运行时"
LangString WebView2Subtitle ${LANG_ENGLISH} "quarn-gui needs it to show its windows."
LangString WebView2Subtitle ${LANG_SIMPCHINESE} "quarn-gui 需要它来显示窗口。"
LangString WebView2Missing ${LANG_ENGLISH} "The Microsoft Edge WebView2 Runtime is not installed on this computer. quarn-gui shows its windows with it and does not start without it.$\r$\n$\r$\nThe installation of quarn-gui goes on now; install the runtime (the Evergreen Standalone or Bootstrapper installer from Microsoft) before starting quarn-gui. Get it here:"
LangString WebView2Missing ${LANG_SIMPCHINESE} "此计算机上未安装 Microsoft Edge WebView2 运行时。quarn-gui 使用它显示窗口，没有它将无法启动。$\r$\n$\r$\nquarn-gui 的安装将继续进行；请在启动 quarn-gui 之前安装该运行时（Microsoft 提供的 Evergreen 独立安装程序或引导程序）。下载地址："
LangString StillRunning ${LANG_ENGLISH} "quarn-gui is running. Close it (and wait for a burn in progress to end), then click Retry. Cancel leaves the installed files as they are."
LangString StillRunning ${LANG_SIMPCHINESE} "quarn-gui 正在运行。请关闭它（如有正在进行的烧录，请等待其结束），然后单击“重试”。单击“取消”将保持已安装的文件不变。"
LangString UserDataTitle ${LANG_ENGLISH} "Your data"
LangString UserDataTitle ${LANG_SIMPCHINESE} "您的数据"
LangString UserDataSubtitle ${LANG_ENGLISH} "Settings, logs and burn reports are kept unless you choose otherwise."
LangString UserDataSubtitle ${LANG_SIMPCHINESE} "除非您另行选择，设置、日志和烧录报告都会保留。"
LangString UserDataRemove ${LANG_ENGLISH} "Also remove my settings, logs and burn reports"
LangString UserDataRemove ${LANG_SIMPCHINESE} "同时删除我的设置、日志和烧录报告"

; --- the install log ($INSTDIR\install.log, also written by silent installs) ---

!macro LogTo folder text
  FileOpen $9 "${folder}\install.log" a
  FileSeek $9 0 END $8
  ${If} $8 = 0
    FileWriteUTF16LE /BOM $9 ""
  ${EndIf}
  FileWriteUTF16LE $9 "${text}$\r$\n"
  FileClose $9
!macroend
!macro Log text
  !insertmacro LogTo "$INSTDIR" "${text}"
!macroend

; --- a running application: Windows keeps a running program's file from being replaced,
;     so an upgrade or removal would stop halfway. Nothing is touched until the programs
;     of the folder have ended: the wizard asks the user to close them, a silent run waits
;     up to /CLOSEWAIT seconds (default 60), then ends with exit code 3 and a log line. ---

!define EXIT_STILL_RUNNING 3
!define CLOSE_WAIT_DEFAULT 60
Var RunningProgram
Var CloseWait

; CloseWait from /CLOSEWAIT=seconds, or the default.
!macro ReadCloseWait UN
  ${${UN}GetParameters} $0
  ClearErrors
  ${${UN}GetOptions} $0 "/CLOSEWAIT=" $CloseWait
  ${If} ${Errors}
  ${OrIf} $CloseWait == ""
    StrCpy $CloseWait ${CLOSE_WAIT_DEFAULT}
  ${EndIf}
  IntOp $CloseWait $CloseWait + 0
!macroend

; A program's file that cannot be opened for writing is in use: the program runs.
!macro FindRunningProgramIn folder file
  ${If} $RunningProgram == ""
  ${AndIf} ${FileExists} "${folder}\${file}"
    ClearErrors
    FileOpen $7 "${folder}\${file}" a
    ${If} ${Errors}
      StrCpy $RunningProgram "${folder}\${file}"
    ${Else}
      FileClose $7
    ${EndIf}
  ${EndIf}
!macroend

; WaitForRunningPrograms: $0 and $1 the folders to look in ($1 may be empty). Returns when
; no program of them runs; quits with EXIT_STILL_RUNNING when the user cancels or a silent
; run's wait is over. UN is "" or "un.".
!macro WaitForRunningProgramsFunction UN
Function ${UN}WaitForRunningPrograms
  StrCpy $4 0  ; seconds waited
  StrCpy $6 "" ; the program waited for
  ${Do}
    StrCpy $RunningProgram ""
    !insertmacro FindRunningProgramIn "$0" "quarn-gui.exe"
    !insertmacro FindRunningProgramIn "$0" "quarn.exe"
    ${If} $1 != ""
      !insertmacro FindRunningProgramIn "$1" "quarn-gui.exe"
      !insertmacro FindRunningProgramIn "$1" "quarn.exe"
    ${EndIf}
    ${If} $RunningProgram == ""
      ${If} $6 != ""
        DetailPrint "$6 has ended after $4 s"
      ${EndIf}
      Return
    ${EndIf}
    ${If} ${Silent}
      ${If} $6 == ""
        DetailPrint "waiting up to $CloseWait s for $RunningProgram to end"
      ${EndIf}
      StrCpy $6 $RunningProgram
      ${If} $4 >= $CloseWait
        !insertmacro LogTo "$0" "not done: $RunningProgram is running; close it and run this again. Nothing was changed (waited $4 s, exit code ${EXIT_STILL_RUNNING})."
        SetErrorLevel ${EXIT_STILL_RUNNING}
        Quit
      ${EndIf}
      Sleep 1000
      IntOp $4 $4 + 1
    ${Else}
      StrCpy $6 $RunningProgram
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(StillRunning)$\r$\n$\r$\n$RunningProgram" IDRETRY retry
      !insertmacro LogTo "$0" "not done: $RunningProgram is running and the user cancelled. Nothing was changed."
      SetErrorLevel ${EXIT_STILL_RUNNING}
      Quit
      retry:
    ${EndIf}
  ${Loop}
FunctionEnd
!macroend
!insertmacro WaitForRunningProgramsFunction ""
!insertmacro WaitForRunningProgramsFunction "un."

; --- the WebView2 runtime: the EdgeUpdate client with a non-empty version, per machine
;     (both registry views) or per user ---

Function FindWebView2
  StrCpy $WebView2Version ""
  SetRegView 32
  ReadRegStr $0 HKLM "SOFTWARE\${WEBVIEW2_CLIENT}" "pv"
  SetRegView 64
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKLM "SOFTWARE\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 != ""
  ${AndIf} $0 != "0.0.0.0"
    StrCpy $WebView2Version $0
  ${EndIf}
FunctionEnd

Function WebView2Page
  ${If} $WebView2Version != ""
    Abort  ; found: nothing to say
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "$(WebView2Title)" "$(WebView2Subtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 44u "$(WebView2Missing)"
  Pop $0
  ${NSD_CreateLink} 0 48u 100% 12u "${WEBVIEW2_DOWNLOAD}"
  Pop $0
  ${NSD_OnClick} $0 OpenWebView2Download
  nsDialogs::Show
FunctionEnd

Function OpenWebView2Download
  ExecShell "open" "${WEBVIEW2_DOWNLOAD}"
FunctionEnd

; --- the shortcut: quarn-gui.exe started in the per-user working folder, with the
;     application's AppUserModelID (Windows shows an unpackaged program's notifications
;     only through a Start-menu shortcut that carries it) ---

!define CLSID_ShellLink "{00021401-0000-0000-C000-000000000046}"
!define IID_IShellLinkW "{000214F9-0000-0000-C000-000000000046}"
!define IID_IPersistFile "{0000010B-0000-0000-C000-000000000046}"
!define IID_IPropertyStore "{886D8EEB-8CF2-4446-8D02-CDBA1DBDCF99}"
!define PKEY_AppUserModel_ID "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}"

; The working folder is written as %LOCALAPPDATA%\quarn-gui and expanded by Windows for
; whoever starts the shortcut; NSIS's CreateShortcut would store the installing user's.
Function WriteShortcut
  StrCpy $0 "$SMPROGRAMS\${PRODUCT}.lnk"
  System::Call 'ole32::CoCreateInstance(g "${CLSID_ShellLink}", p 0, i 1, g "${IID_IShellLinkW}", *p .r1) i .r2'
  ${If} $2 <> 0
    !insertmacro Log "shortcut: cannot make a shell link ($2)"
    Return
  ${EndIf}
  System::Call '$1->20(w "$INSTDIR\quarn-gui.exe")'                  ; SetPath
  System::Call '$1->9(w "%LOCALAPPDATA%\${WORK_FOLDER_NAME}")'        ; SetWorkingDirectory
  System::Call '$1->17(w "$INSTDIR\quarn-gui.exe", i 0)'             ; SetIconLocation
  System::Call '$1->7(w "Burn firmware onto development boards")'    ; SetDescription
  System::Call '$1->0(g "${IID_IPropertyStore}", *p .r3) i .r2'     ; QueryInterface
  ${If} $2 = 0
    System::Call '*(&w64 "${APP_ID}") p .r4'
    System::Call '*(&g16 "${PKEY_AppUserModel_ID}", i 5) p .r5'      ; PROPERTYKEY
    System::Call '*(&i2 31, &i2 0, &i2 0, &i2 0, p r4, p 0) p .r6'   ; PROPVARIANT VT_LPWSTR
    System::Call '$3->6(p r5, p r6) i .r2'                           ; SetValue
    ${If} $2 <> 0
      !insertmacro Log "shortcut: the AppUserModelID was refused ($2)"
    ${EndIf}
    System::Call '$3->7()'                                           ; Commit
    System::Call '$3->2()'                                           ; Release
    System::Free $4
    System::Free $5
    System::Free $6
  ${EndIf}
  System::Call '$1->0(g "${IID_IPersistFile}", *p .r7) i .r2'
  ${If} $2 = 0
    System::Call '$7->6(w r0, i 1) i .r2'                            ; Save
    System::Call '$7->2()'
  ${EndIf}
  System::Call '$1->2()'
  ${If} $2 <> 0
    !insertmacro Log "shortcut: cannot save $0 ($2)"
  ${EndIf}
FunctionEnd

; --- the installer ---


; An earlier installation in the same mode is removed first by its own uninstaller (which
; keeps the user's data), so files the new version no longer has do not stay behind.
Function RemovePreviousVersion
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == ""
  ${OrIfNot} ${FileExists} "$0\uninstall.exe"
    Return
  ${EndIf}
  ReadRegStr $1 SHCTX "${UNINSTALL_KEY}" "DisplayVersion"
  ExecWait '"$0\uninstall.exe" /S /$MultiUser.InstallMode _?=$0' $2
  Delete "$0\uninstall.exe"
  RMDir "$0"
  StrCpy $R9 "removed version $1 from $0 first (its uninstaller answered $2)"
FunctionEnd

Section "$(AppName)" SecApp
  SectionIn RO
  StrCpy $R9 ""
  StrCpy $0 "$INSTDIR"
  ReadRegStr $1 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  Call WaitForRunningPrograms
  Call RemovePreviousVersion
  SetOutPath "$INSTDIR"
  Delete "$INSTDIR\install.log"
  !insertmacro Log "${PRODUCT} ${VERSION} installed into $INSTDIR for $MultiUser.InstallMode"
  ${If} $R9 != ""
    !insertmacro Log "upgrade: $R9"
  ${EndIf}
  ${If} $WebView2Version != ""
    !insertmacro Log "WebView2 runtime: found, version $WebView2Version"
  ${Else}
    !insertmacro Log "WebView2 runtime: NOT FOUND. quarn-gui does not start without it: install the Microsoft Edge WebView2 Runtime (Evergreen) from ${WEBVIEW2_DOWNLOAD}"
  ${EndIf}

  !include "${FILES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The installing user's working folder now; every other user's at their next logon
  ; (Active Setup, per-machine installs only).
  SetShellVarContext current
  CreateDirectory "$LOCALAPPDATA\${WORK_FOLDER_NAME}"
  !insertmacro Log "working folder of the shortcut: %LOCALAPPDATA%\${WORK_FOLDER_NAME} ($LOCALAPPDATA\${WORK_FOLDER_NAME} for this user)"
  ${If} $MultiUser.InstallMode == "AllUsers"
    SetShellVarContext all
    WriteRegStr HKLM "${ACTIVE_SETUP_KEY}" "" "${PRODUCT} working folder"
    WriteRegStr HKLM "${ACTIVE_SETUP_KEY}" "Version" "${VERSION_COMMAS}"
    WriteRegDWORD HKLM "${ACTIVE_SETUP_KEY}" "IsInstalled" 1
    WriteRegExpandStr HKLM "${ACTIVE_SETUP_KEY}" "StubPath" '"%SystemRoot%\System32\cmd.exe" /d /c md "%LOCALAPPDATA%\${WORK_FOLDER_NAME}"'
  ${EndIf}

  Call WriteShortcut

  ; The Apps & features entry.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quarn-gui.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S /$MultiUser.InstallMode'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

!ifdef SIMULATOR
Section /o "$(DemoToolName)" SecDemoTool
  SetOutPath "$INSTDIR"
  File "/oname=quarn.exe" "${SIMULATOR}"
  File "/oname=quarn.exe.DEMONSTRATION-TOOL.txt" "${DEMO_NOTE}"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "DemonstrationTool" 1
  !insertmacro Log "demonstration tool: installed as quarn.exe (a simulator that flashes nothing)"
SectionEnd
!endif

Section "-size"
  ; The entry's size, of everything installed.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

!ifdef SIMULATOR
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecApp} "$(AppDescription)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDemoTool} "$(DemoToolDescription)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END
!endif

; Runs before the wizard; after the sections, whose numbers it uses.
Function .onInit
  ; MultiUser sets the folder of the install mode; a folder given with /D= wins.
  StrCpy $8 $INSTDIR
  !insertmacro MULTIUSER_INIT
  ${If} $8 != ""
    StrCpy $INSTDIR $8
  ${EndIf}
  !ifdef SIMULATOR
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/DEMOTOOL" $1
    ${IfNot} ${Errors}
      !insertmacro SelectSection ${SecDemoTool}
    ${EndIf}
  !endif
  !insertmacro ReadCloseWait ""
  Call FindWebView2
FunctionEnd

; --- the uninstaller ---

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
  StrCpy $RemoveUserData 0
  ${GetParameters} $0
  ClearErrors
  ${un.GetOptions} $0 "/REMOVEUSERDATA" $1
  ${IfNot} ${Errors}
    StrCpy $RemoveUserData 1
  ${EndIf}
  !insertmacro ReadCloseWait "un."
FunctionEnd

Function un.UserDataPage
  !insertmacro MUI_HEADER_TEXT "$(UserDataTitle)" "$(UserDataSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateCheckbox} 0 0 100% 12u "$(UserDataRemove)"
  Pop $RemoveUserDataBox
  ${If} $RemoveUserData = 1
    ${NSD_Check} $RemoveUserDataBox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function un.UserDataPageLeave
  ${NSD_GetState} $RemoveUserDataBox $RemoveUserData
  ${If} $RemoveUserData = ${BST_CHECKED}
    StrCpy $RemoveUserData 1
  ${Else}
    StrCpy $RemoveUserData 0
  ${EndIf}
FunctionEnd

Section "Uninstall"
  StrCpy $0 "$INSTDIR"
  StrCpy $1 ""
  Call un.WaitForRunningPrograms
  !include "${UNFILES}"
  ; The demonstration tool, when it was chosen (a real tool is in the list above).
  ${If} ${FileExists} "$INSTDIR\quarn.exe.DEMONSTRATION-TOOL.txt"
    Delete "$INSTDIR\quarn.exe"
    Delete "$INSTDIR\quarn.exe.DEMONSTRATION-TOOL.txt"
  ${EndIf}
  Delete "$INSTDIR\install.log"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ${If} $MultiUser.InstallMode == "AllUsers"
    DeleteRegKey HKLM "${ACTIVE_SETUP_KEY}"
  ${EndIf}

  ; The user's data stays unless asked for: the language preference, the web view's store
  ; (the burn settings), the working folder with its logs and reports.
  ${If} $RemoveUserData = 1
    SetShellVarContext current
    RMDir /r "$APPDATA\${APP_ID}"
    RMDir /r "$LOCALAPPDATA\${APP_ID}"
    RMDir /r "$LOCALAPPDATA\${WORK_FOLDER_NAME}"
  ${EndIf}
SectionEnd
