// A stand-in for a Windows program the application runs (pnputil.exe, a driver's installer
// program): appends "own path|working directory|arguments" as a line to the file named by
// QUARN_STAND_IN_RECORD, copies the file named by QUARN_STAND_IN_PRINTS (if set) to its
// standard output, and exits with 0.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(void) {
  char self[MAX_PATH], cwd[MAX_PATH];
  GetModuleFileNameA(NULL, self, MAX_PATH);
  GetCurrentDirectoryA(MAX_PATH, cwd);
  const char* record = getenv("QUARN_STAND_IN_RECORD");
  if (record) {
    FILE* out = fopen(record, "ab");
    if (out) {
      const char* command = GetCommandLineA();
      const char* arguments = command;
      // The arguments: what follows the program's own (possibly quoted) name.
      if (*arguments == '"') {
        arguments = strchr(arguments + 1, '"');
        arguments = arguments ? arguments + 1 : "";
      } else {
        while (*arguments && *arguments != ' ') ++arguments;
      }
      while (*arguments == ' ') ++arguments;
      fprintf(out, "%s|%s|%s\n", self, cwd, arguments);
      fclose(out);
    }
  }
  const char* prints = getenv("QUARN_STAND_IN_PRINTS");
  if (prints) {
    FILE* in = fopen(prints, "rb");
    char buffer[4096];
    size_t n;
    while (in && (n = fread(buffer, 1, sizeof buffer, in)) > 0) fwrite(buffer, 1, n, stdout);
    if (in) fclose(in);
  }
  return 0;
}
