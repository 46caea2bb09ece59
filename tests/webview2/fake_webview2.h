#pragma once

// A hand-written fake of the WebView2 runtime's COM objects, deriving from the SDK's own
// interfaces: an environment, controllers and web views whose events the tests raise as
// a page would. Completions come later through the thread's real Win32 message queue,
// as the runtime's do. No JavaScript runs: a test plays the page's part.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/json.h"
#include "host/webview2/com_object.h"
#include "host/webview2/environment_factory_webview2.h"
#include "webview2_stubs.h"

namespace quarn::host::webview2::testing {

// Runs `call` from a later turn of this thread's message loop.
void later(std::function<void()> call);
// Pumps this thread's messages until `done` or a generous limit; whether `done`.
bool pump_until(const std::function<bool()>& done);
// Pumps what is queued now (and what that queues), a few rounds.
void pump_a_while();

// What one script the engine ran hands the page: the events ([name, payload]) and the
// answer envelopes ({id, ok | error}) of the core's delivery script in it, and the number
// the page reports with {scriptDone} once the script's promise has settled.
struct Delivery {
  std::vector<Json> events;
  std::vector<Json> envelopes;
  std::optional<std::uint64_t> number;
};
Delivery read_delivery(const std::wstring& script);

// What the engine answered for one request of the application's scheme.
struct SchemeAnswer {
  int status = 0;
  std::wstring reason;
  std::wstring headers;
  std::string body;
};

template <class Interface>
struct Handlers {
  std::vector<ComPtr<Interface>> list;
  HRESULT add(Interface* handler, EventRegistrationToken* token) {
    list.emplace_back(handler);
    if (token) token->value = static_cast<__int64>(list.size());
    return S_OK;
  }
};

class FakeWebView final : public ComObject<StubICoreWebView2> {
 public:
  FakeWebView() : ComObject(IID_ICoreWebView2) {}

  // ---- The page's part, played by the tests ----
  // Navigates as the runtime does: NavigationStarting (which may cancel), the document
  // through the scheme filter, then ContentLoading. False when cancelled.
  bool navigate_as_runtime(const std::wstring& uri);
  // A web message from the page, as chrome.webview.postMessage(json) sends it.
  void page_posts(const std::string& json);
  // A message through the page transport: "<document>:<id>:<text>", as a JSON string.
  void page_sends(std::uint64_t id, const std::string& text) {
    page_posts(Json(std::to_string(page_document) + ":" + std::to_string(id) + ":" + text).dump());
  }
  // The page transport's token of the current document: a new one with each document.
  std::uint64_t page_document = 1;
  // The page's report that the script has settled.
  void page_reports_done(const Delivery& delivery) {
    if (delivery.number) page_posts(Json{{"scriptDone", *delivery.number}}.dump());
  }
  // The page's call to window.close().
  void page_closes();
  // A request of the application's scheme; nothing when no handler answers it.
  std::optional<SchemeAnswer> request(const std::wstring& uri);
  // A link the page opens in a new window: whether the engine handled (refused) it.
  bool page_opens_window(const std::wstring& uri);
  void process_fails(COREWEBVIEW2_PROCESS_FAILED_KIND kind);

  // ---- What the engine did ----
  std::wstring uri;
  std::vector<std::wstring> navigations;
  std::vector<std::wstring> document_scripts;
  std::vector<std::wstring> executed;  // ExecuteScript bodies in order
  std::vector<std::string> inbox;      // PostWebMessageAsJson, in order
  std::vector<std::wstring> filters;
  // The document the last navigation loaded through the scheme, if it went there.
  std::optional<SchemeAnswer> document;
  // What a page player hears: the document has loaded, a web message reached the page,
  // a script was run in it.
  std::function<void()> loaded;
  std::function<void(const std::string& json)> received;
  std::function<void(const std::wstring& script)> script_run;

  // The answer ExecuteScript's completion gives (a failure: the script could not run).
  HRESULT execute_result = S_OK;

  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR address) override;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override;
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) override;
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* done) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return messages_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return navigation_starting_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                               EventRegistrationToken* token) override {
    return content_loading_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return new_window_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    return resource_requested_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    return close_requested_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override {
    return process_failed_.add(handler, token);
  }

  ICoreWebView2Environment* environment = nullptr;  // for the scheme's responses

 private:
  Handlers<ICoreWebView2WebMessageReceivedEventHandler> messages_;
  Handlers<ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
  Handlers<ICoreWebView2ContentLoadingEventHandler> content_loading_;
  Handlers<ICoreWebView2NewWindowRequestedEventHandler> new_window_;
  Handlers<ICoreWebView2WebResourceRequestedEventHandler> resource_requested_;
  Handlers<ICoreWebView2WindowCloseRequestedEventHandler> close_requested_;
  Handlers<ICoreWebView2ProcessFailedEventHandler> process_failed_;
};

class FakeController final : public ComObject<StubICoreWebView2Controller> {
 public:
  FakeController(HWND parent, ComPtr<FakeWebView> view)
      : ComObject(IID_ICoreWebView2Controller), parent(parent), view(std::move(view)) {}

  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** result) override;
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override {
    bounds = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    ++focus_moves;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    closed = true;
    return S_OK;
  }

  HWND parent;
  ComPtr<FakeWebView> view;
  RECT bounds{};
  int focus_moves = 0;
  bool closed = false;
};

class FakeEnvironment final : public ComObject<StubICoreWebView2Environment> {
 public:
  FakeEnvironment() : ComObject(IID_ICoreWebView2Environment) {}

  HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2Controller(HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) override;
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override;

  // Every controller made, in order.
  std::vector<ComPtr<FakeController>> controllers;
  // Made the answer to the next CreateCoreWebView2Controller fail.
  HRESULT controller_result = S_OK;
  // Told of each controller once the engine has its view.
  std::function<void(FakeController& controller)> controller_made;
};

// The runtime as the engine's factory sees it.
struct FakeRuntime {
  // The factory's own answer, and the one its completion then gives.
  HRESULT call_result = S_OK;
  HRESULT completion_result = S_OK;
  ComPtr<FakeEnvironment> environment{new FakeEnvironment};
  // What the engine asked for.
  std::wstring user_data_folder;
  std::wstring scheme;
  BOOL scheme_secure = FALSE;
  BOOL scheme_authority = FALSE;

  FakeRuntime() { environment->Release(); }  // the ComPtr keeps the only reference
  EnvironmentFactory factory();
  // The web view of the window whose frame is `frame`, or null.
  FakeWebView* view_of(HWND frame) const;
};

}  // namespace quarn::host::webview2::testing
