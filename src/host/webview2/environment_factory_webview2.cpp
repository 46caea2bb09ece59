/*
 * Resolves two exports of the loader DLL at run time and wraps them as the callables of a
 * RuntimeLoader. The DLL and its create export are required, and without either the caller gets a
 * failure text instead; the version export is optional. Both wrappers pass null as the browser
 * folder, so the runtime itself decides which installed browser is used.
 */
#include "host/webview2/environment_factory_webview2.h"

#include <filesystem>

#include "platform/paths.h"

namespace quarn::host::webview2 {
namespace {

using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using AvailableVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

}  // namespace

Result<RuntimeLoader> load_runtime_loader() {
  // By its full path beside the executable, never through the DLL search order (a loader
  // planted in the current folder must not be picked up).
  auto executable = platform::executable_path();
  if (!executable) return fail("cannot find the application's own folder");
  std::filesystem::path loader = executable->parent_path() / "WebView2Loader.dll";
  // The flag needs an absolute path, which makes the search for the DLL's own dependencies start
  // in its folder. The module stays loaded because the pointers captured below lead into it.
  HMODULE module = LoadLibraryExW(loader.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) return fail("WebView2Loader.dll is missing beside the application (" + loader.string() + ")");
  auto create = reinterpret_cast<CreateEnvironment>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
  if (!create) return fail("WebView2Loader.dll has no CreateCoreWebView2EnvironmentWithOptions");
  auto version = reinterpret_cast<AvailableVersion>(
      reinterpret_cast<void*>(GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")));
  RuntimeLoader calls;
  calls.create_environment = [create](PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
                                      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
    return create(nullptr, user_data_folder, options, done);
  };
  // Without this export the member stays an empty std::function, which must be tested before a
  // call.
  if (version) calls.available_version = [version](LPWSTR* found) { return version(nullptr, found); };
  return calls;
}

}  // namespace quarn::host::webview2
