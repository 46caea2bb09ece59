/*
 * Builds the sentences a user reads when a window's page or the browser process has failed, in
 * Chinese or in English. Each function picks the language with one prefix test and joins its
 * pieces into a new string, so the calls share no state and may come in any order. Where the
 * failure carries an HRESULT, its code goes into the sentence in hexadecimal.
 */
#include "host/webview2/window_texts_webview2.h"

#include <cstdio>

namespace quarn::host::webview2 {
namespace {

// Looks at the first two characters only and minds their case: "zh" and "zh-CN" pass, "ZH" and an
// empty text fall to English. substr cuts its count to what is there, so a short text does not
// throw.
bool chinese(std::string_view language) { return language.substr(0, 2) == "zh"; }

std::string hex(HRESULT result) {
  char text[16];
  // "0x" and eight digits with the terminator take 11 of the 16 bytes: E_FAIL gives "0x80004005".
  // HRESULT is signed, so the cast is what makes it fit %lX.
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

}  // namespace

std::string not_responding_title(std::string_view title, std::string_view language) {
  if (chinese(language)) return std::string(title) + "（无响应）";
  return std::string(title) + " (not responding)";
}

std::string not_responding_question(std::string_view language) {
  if (chinese(language)) return "此窗口的页面没有响应。要重新加载它吗？正在进行的烧录会继续。";
  return "This window's page is not responding. Reload it? A run in progress goes on either way.";
}

std::string page_reloaded_notice(std::string_view title, std::string_view language) {
  if (chinese(language)) return "窗口“" + std::string(title) + "”的页面意外结束，已重新加载；正在进行的烧录会继续。";
  return "The page of the window \"" + std::string(title) +
         "\" stopped unexpectedly and was loaded again; a run in progress goes on.";
}

std::string page_given_up_notice(std::string_view title, std::string_view language) {
  if (chinese(language)) return "窗口“" + std::string(title) + "”的页面一再意外结束，不再重新加载；请关闭该窗口。";
  return "The page of the window \"" + std::string(title) +
         "\" keeps stopping and is no longer loaded again; close the window.";
}

std::string browser_restarted_notice(std::string_view language) {
  if (chinese(language)) return "Quarn 的浏览器组件意外结束，已重新启动并重新加载所有窗口；正在进行的烧录会继续。";
  return "Quarn's browser component stopped unexpectedly and was started again with every window; a run in "
         "progress goes on.";
}

std::string browser_lost_notice(HRESULT result, std::string_view language) {
  if (chinese(language))
    return "Quarn 的浏览器组件意外结束，无法重新启动（错误 " + hex(result) + "）；正在进行的烧录会继续，结束后请重新启动 Quarn。";
  return "Quarn's browser component stopped and cannot start again (error " + hex(result) +
         "); a run in progress goes on: start Quarn again once it has ended.";
}

std::string view_failed_text(HRESULT result, std::string_view language) {
  if (chinese(language))
    return "此窗口的页面无法启动（错误 " + hex(result) + "）。请关闭此窗口；若问题仍在，请重新启动 Quarn。";
  return "This window's page could not start (error " + hex(result) +
         "). Close this window; if it happens again, start Quarn again.";
}

}  // namespace quarn::host::webview2
