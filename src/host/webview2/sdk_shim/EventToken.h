// WebView2.h includes <EventToken.h>; Debian's mingw-w64 spells that header in lower case.
// Only on the include path of the mingw build.
#pragma once
#include <eventtoken.h>
