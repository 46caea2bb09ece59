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

class FakeEnvironment;

// The web view's settings: the runtime's defaults until the engine changes them.
class FakeSettings final : public ComObject<ICoreWebView2Settings3> {
 public:
  FakeSettings() : ComObject(IID_ICoreWebView2Settings3) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;

  BOOL script = TRUE, web_message = TRUE, script_dialogs = TRUE, status_bar = TRUE, dev_tools = TRUE,
       context_menus = TRUE, host_objects = TRUE, zoom_control = TRUE, error_page = TRUE, accelerator_keys = TRUE;

#define FAKE_SETTING(name, field)                                                           \
  HRESULT STDMETHODCALLTYPE get_##name(BOOL* value) override { return (*value = (field)), S_OK; } \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override { return ((field) = value), S_OK; }
  FAKE_SETTING(IsScriptEnabled, script)
  FAKE_SETTING(IsWebMessageEnabled, web_message)
  FAKE_SETTING(AreDefaultScriptDialogsEnabled, script_dialogs)
  FAKE_SETTING(IsStatusBarEnabled, status_bar)
  FAKE_SETTING(AreDevToolsEnabled, dev_tools)
  FAKE_SETTING(AreDefaultContextMenusEnabled, context_menus)
  FAKE_SETTING(AreHostObjectsAllowed, host_objects)
  FAKE_SETTING(IsZoomControlEnabled, zoom_control)
  FAKE_SETTING(IsBuiltInErrorPageEnabled, error_page)
  FAKE_SETTING(AreBrowserAcceleratorKeysEnabled, accelerator_keys)
#undef FAKE_SETTING
  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR) override { return E_NOTIMPL; }
};

class FakeWebView final : public ComObject<StubICoreWebView2> {
 public:
  FakeWebView() : ComObject(IID_ICoreWebView2) { settings->Release(); }

  // ---- The page's part, played by the tests ----
  // Navigates as the runtime does: NavigationStarting (which may cancel), the document
  // through the scheme filter, then ContentLoading. False when cancelled.
  // A document gets the page transport when the startup script's registration had
  // completed before the document was created. An address of the application's scheme
  // that the environment did not register shows the runtime's error page.
  bool navigate_as_runtime(const std::wstring& uri);
  // The same, but the new document's first message through the transport comes before
  // the runtime's ContentLoading (web messages are not sequenced with navigation events).
  bool navigate_speaking_first(const std::wstring& uri, std::uint64_t id, const std::string& text);
  // A web message from the page, as chrome.webview.postMessage(json) sends it.
  void page_posts(const std::string& json);
  // A message through the page transport: "<document>:<id>:<text>", as a JSON string. A
  // document without the transport sends nothing.
  void page_sends(std::uint64_t id, const std::string& text) {
    if (transport) page_posts(Json(std::to_string(page_document) + ":" + std::to_string(id) + ":" + text).dump());
  }
  // The page transport's token of the current document: a new one with each document
  // (unique in the process, as the transport's random ones are).
  std::uint64_t page_document = 1;
  // The page's report that the script has settled.
  void page_reports_done(const Delivery& delivery) {
    if (delivery.number) page_posts(Json{{"scriptDone", *delivery.number}}.dump());
  }
  // The page's call to window.close().
  void page_closes();
  // A request of the application's scheme; nothing when no filter matches (globs: `*`
  // any run of characters, `?` one) or no handler answers it.
  std::optional<SchemeAnswer> request(const std::wstring& uri);
  // A subresource request with an Origin header from a document at `origin`: the runtime
  // lets through only its own scheme's origin and the registration's allowed origins.
  std::optional<SchemeAnswer> subresource(const std::wstring& uri, const std::wstring& origin);
  // A link the page opens in a new window: whether the engine handled (refused) it.
  bool page_opens_window(const std::wstring& uri);
  // A process of the view fails. A render process that exits leaves the runtime's error
  // page (without the transport) until the host reloads.
  void process_fails(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  // A key pressed in the page: what the browser did of its own ("reload", "print",
  // "devtools"), or "" when it left the key to the page.
  std::string key_pressed(UINT key, bool control, bool shift = false);
  // A right click in the page: whether the browser's own context menu opened.
  bool context_menu() const { return settings->context_menus != FALSE; }
  // The view is gone (its controller closed, its browser process exited): every call
  // fails and no event is raised any more.
  void die();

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
  // Turns of the message loop before AddScriptToExecuteOnDocumentCreated completes.
  int script_registration_delay = 1;
  // Whether the current document has the page transport, is the runtime's error page.
  bool transport = false;
  bool error_page = false;
  bool dead = false;
  int reloads = 0;
  ComPtr<FakeSettings> settings{new FakeSettings};

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** result) override;
  HRESULT STDMETHODCALLTYPE Reload() override;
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

  FakeEnvironment* environment = nullptr;  // for the scheme's responses

 private:
  void show_document(bool with_transport, bool is_error_page);

  int registered_scripts_ = 0;  // startup scripts whose registration has completed
  Handlers<ICoreWebView2WebMessageReceivedEventHandler> messages_;
  Handlers<ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
  Handlers<ICoreWebView2ContentLoadingEventHandler> content_loading_;
  Handlers<ICoreWebView2NewWindowRequestedEventHandler> new_window_;
  Handlers<ICoreWebView2WebResourceRequestedEventHandler> resource_requested_;
  Handlers<ICoreWebView2WindowCloseRequestedEventHandler> close_requested_;
  Handlers<ICoreWebView2ProcessFailedEventHandler> process_failed_;
};

// The controller owns a real child window of the frame, as the runtime's does: the page
// has the keyboard focus when that window has it, and only MoveFocus gives it.
class FakeController final : public ComObject<StubICoreWebView2Controller> {
 public:
  FakeController(HWND parent, ComPtr<FakeWebView> view);
  ~FakeController() override;

  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** result) override;
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override {
    bounds = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* value) override {
    *value = visible;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override {
    visible = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override;
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    ++position_notes;
    return S_OK;
  }
  // Drops the view's handlers; what the engine calls afterwards fails.
  HRESULT STDMETHODCALLTYPE Close() override;

  // Whether the page holds the keyboard focus.
  bool has_focus() const { return child && GetFocus() == child; }

  HWND parent;
  HWND child = nullptr;
  ComPtr<FakeWebView> view;
  RECT bounds{};
  BOOL visible = TRUE;
  int focus_moves = 0;
  int position_notes = 0;
  bool closed = false;
  bool closed_with_frame = false;  // Close came while the frame still had its child
  HRESULT view_result = S_OK;      // get_CoreWebView2's answer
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
  // Made the answer to the next CreateCoreWebView2Controller fail. A frame destroyed
  // before the answer gets E_ABORT; a dead environment fails every view.
  HRESULT controller_result = S_OK;
  // get_CoreWebView2's answer on the controllers made from now on.
  HRESULT view_result = S_OK;
  // For the views made from now on.
  int script_registration_delay = 1;
  // What the runtime took of the options: the registered scheme and its allowed origins.
  std::wstring scheme;
  std::vector<std::wstring> allowed_origins;
  bool dead = false;
  // Told of each controller once the engine has its view.
  std::function<void(FakeController& controller)> controller_made;
};

// The runtime as the engine's loader sees it.
struct FakeRuntime {
  // The factory's own answer, and the one its completion then gives.
  HRESULT call_result = S_OK;
  HRESULT completion_result = S_OK;
  // The installed runtime's version, and the version query's answer. A runtime older
  // than 110.0.1587.40 ignores the custom scheme options.
  std::wstring version = L"131.0.2903.40";
  HRESULT version_result = S_OK;
  // The environment the next factory call gives; every one made so far.
  ComPtr<FakeEnvironment> environment{new FakeEnvironment};
  std::vector<ComPtr<FakeEnvironment>> environments;
  int environments_made = 0;
  // What the engine asked for.
  std::wstring user_data_folder;
  std::wstring scheme;
  BOOL scheme_secure = FALSE;
  BOOL scheme_authority = FALSE;

  FakeRuntime() { environment->Release(); }  // the ComPtr keeps the only reference
  RuntimeLoader loader();
  // The browser process exits: every view of the current environment hears it and dies,
  // the environment makes no more views, and the next factory call makes a new one.
  void browser_crashes();
  // The web view of the window whose frame is `frame`, or null.
  FakeWebView* view_of(HWND frame) const;
};

}  // namespace quarn::host::webview2::testing
