// hold_running.exe RELEASE PROGRAM [ARGUMENT]: starts PROGRAM as a process that stays
// suspended, so it holds its executable file as a running program does, writes
// RELEASE.ready once it runs, and ends it when the file RELEASE appears (or after ten
// minutes). Lets a test keep an installed quarn-gui.exe or quarn.exe running under Wine,
// where the application itself would end at once without the WebView2 runtime.
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    fwprintf(stderr, L"usage: hold_running RELEASE PROGRAM [ARGUMENT]\n");
    return 2;
  }
  wchar_t command[4096];
  swprintf(command, 4096, L"\"%ls\"%ls%ls", argv[2], argc > 3 ? L" " : L"", argc > 3 ? argv[3] : L"");
  STARTUPINFOW startup = {sizeof startup};
  PROCESS_INFORMATION process;
  if (!CreateProcessW(argv[2], command, NULL, NULL, FALSE, CREATE_SUSPENDED, NULL, NULL, &startup, &process)) {
    fwprintf(stderr, L"cannot start %ls: %lu\n", argv[2], GetLastError());
    return 1;
  }
  wchar_t ready[MAX_PATH + 8];
  swprintf(ready, MAX_PATH + 8, L"%ls.ready", argv[1]);
  HANDLE mark = CreateFileW(ready, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
  for (int i = 0; i < 6000 && GetFileAttributesW(argv[1]) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
  TerminateProcess(process.hProcess, 0);
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return 0;
}
