/*
 * Imitates the WebView2 runtime inside the test process, so that host code can create
 * environments, controllers and views and receive their events without a browser. A loader from
 * FakeRuntime yields a FakeEnvironment, which makes controllers, each with a child window and a
 * view. Navigations, script results and creation completions are posted through later() to a
 * message-only window, so they run only while the thread pumps messages. Tests play the page or
 * the browser by calling the view directly: such a call builds an event argument object, invokes
 * the registered handlers and reads back what they set. Once die() has run, a view has no handlers
 * left.
 */
#include "fake_webview2.h"

#include <chrono>
#include <cstring>
#include <optional>

#include "platform/wide_text_windows.h"

namespace quarn::host::webview2::testing {
namespace {

constexpr UINT kLaterMessage = WM_APP + 40;

// The window is made on the first call and belongs to the thread that makes it. Posted calls
// therefore run on that thread, whichever thread posted them, and only when it dispatches
// messages.
HWND later_window() {
  static HWND window = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
      if (message != kLaterMessage) return DefWindowProcW(hwnd, message, wparam, lparam);
      // Takes over the function that later() allocated, so it is freed once the call has returned.
      std::unique_ptr<std::function<void()>> call(reinterpret_cast<std::function<void()>*>(lparam));
      (*call)();
      return 0;
    };
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"FakeWebView2Later";
    RegisterClassExW(&window_class);
    return CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  }();
  return window;
}

// Gives the caller a COM string of its own, to be freed with CoTaskMemFree. The size counts the
// terminating null: "ab" takes 3 characters, 6 bytes with the 2-byte wchar_t of Windows.
HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
  std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

// A new object already carries one reference from its construction, and the ComPtr adds a second.
// Releasing the first leaves the ComPtr as sole owner; without that the object would never be
// freed.
template <class Object>
ComPtr<Object> adopt(Object* made) {
  ComPtr<Object> owned(made);
  made->Release();
  return owned;
}

class MessageArgs final : public ComObject<StubICoreWebView2WebMessageReceivedEventArgs> {
 public:
  MessageArgs(std::wstring source, std::wstring json)
      : ComObject(IID_ICoreWebView2WebMessageReceivedEventArgs), source_(std::move(source)), json_(std::move(json)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return copy_out(source_, source); }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override { return copy_out(json_, json); }

 private:
  std::wstring source_;
  std::wstring json_;
};

class NavigationArgs final : public ComObject<StubICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit NavigationArgs(std::wstring uri)
      : ComObject(IID_ICoreWebView2NavigationStartingEventArgs), uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
  // The last handler to call this decides: a later FALSE undoes an earlier TRUE. The view reads
  // the field after all handlers have run.
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancelled = cancel;
    return S_OK;
  }
  BOOL cancelled = FALSE;

 private:
  std::wstring uri_;
};

class NewWindowArgs final : public ComObject<StubICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit NewWindowArgs(std::wstring uri)
      : ComObject(IID_ICoreWebView2NewWindowRequestedEventArgs), uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  BOOL handled = FALSE;

 private:
  std::wstring uri_;
};

class ResourceRequest final : public ComObject<StubICoreWebView2WebResourceRequest> {
 public:
  explicit ResourceRequest(std::wstring uri) : ComObject(IID_ICoreWebView2WebResourceRequest), uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }

 private:
  std::wstring uri_;
};

// Carries the answer as plain data from CreateWebResourceResponse to FakeWebView::request, which
// casts the interface back to this class to read it.
class ResourceResponse final : public ComObject<StubICoreWebView2WebResourceResponse> {
 public:
  ResourceResponse() : ComObject(IID_ICoreWebView2WebResourceResponse) {}
  SchemeAnswer answer;
};

class ResourceArgs final : public ComObject<StubICoreWebView2WebResourceRequestedEventArgs> {
 public:
  explicit ResourceArgs(std::wstring uri)
      : ComObject(IID_ICoreWebView2WebResourceRequestedEventArgs),
        request_(adopt(new ResourceRequest(std::move(uri)))) {}
  // The caller receives a reference of its own and must release it, hence the AddRef. The args
  // object keeps its reference too.
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    *request = request_.get();
    (*request)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* value) override {
    response = ComPtr<ICoreWebView2WebResourceResponse>(value);
    return S_OK;
  }
  // Stays empty when no handler answers, which request() reports as no answer. A second
  // put_Response replaces the first.
  ComPtr<ICoreWebView2WebResourceResponse> response;

 private:
  ComPtr<ResourceRequest> request_;
};

class ContentLoadingArgs final : public ComObject<StubICoreWebView2ContentLoadingEventArgs> {
 public:
  explicit ContentLoadingArgs(bool error_page)
      : ComObject(IID_ICoreWebView2ContentLoadingEventArgs), error_page_(error_page) {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override {
    *value = error_page_;
    return S_OK;
  }

 private:
  BOOL error_page_;
};

class ProcessFailedArgs final : public ComObject<StubICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind)
      : ComObject(IID_ICoreWebView2ProcessFailedEventArgs), kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// The JSON text inside JSON.parse('...') after `from`, its escapes undone.
std::optional<Json> parsed_after(const std::string& script, const std::string& from) {
  // Finds the first `from`, then the first JSON.parse(' behind it, so text between the two is
  // skipped. A missing marker or text that isn't valid JSON gives nullopt, not an exception.
  std::size_t at = script.find(from);
  if (at == std::string::npos) return std::nullopt;
  at = script.find("JSON.parse('", at);
  if (at == std::string::npos) return std::nullopt;
  std::string json;
  for (std::size_t i = at + 12; i < script.size() && script[i] != '\''; ++i) {
    if (script[i] == '\\') ++i;
    json.push_back(script[i]);
  }
  Json value = Json::parse(json, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// `text` matches `pattern`: `*` any run of characters, `?` any one.
bool glob_matches(std::wstring_view pattern, std::wstring_view text) {
  // Recursion on both remainders: a star either matches nothing and is dropped, or swallows one
  // character and stays. "a*c" on "abc" takes a, lets the star swallow b, drops it, then matches
  // c. The whole text must match, so "a" doesn't match "ab".
  if (pattern.empty()) return text.empty();
  if (pattern[0] == L'*')
    return glob_matches(pattern.substr(1), text) || (!text.empty() && glob_matches(pattern, text.substr(1)));
  if (text.empty()) return false;
  return (pattern[0] == L'?' || pattern[0] == text[0]) && glob_matches(pattern.substr(1), text.substr(1));
}

// "scheme://authority" of an address.
std::wstring origin_of(const std::wstring& uri) {
  std::size_t scheme = uri.find(L"://");
  if (scheme == std::wstring::npos) return uri;
  return uri.substr(0, uri.find(L'/', scheme + 3));
}

std::wstring scheme_of(const std::wstring& uri) { return uri.substr(0, uri.find(L':')); }

// The dotted numbers of a version, a channel's name after them ignored.
std::vector<unsigned> version_numbers(const std::wstring& version) {
  // "110.0.1587.40 beta" gives {110, 0, 1587, 40}: the space stores the 40 and ends the loop. The
  // digits flag keeps an empty part from being stored as 0, and the push after the loop stores a
  // number that ends the text.
  std::vector<unsigned> numbers;
  unsigned number = 0;
  bool digits = false;
  for (wchar_t c : version) {
    if (c >= L'0' && c <= L'9') {
      number = number * 10 + static_cast<unsigned>(c - L'0');
      digits = true;
    } else {
      if (digits) numbers.push_back(number);
      number = 0;
      digits = false;
      if (c != L'.') break;
    }
  }
  if (digits) numbers.push_back(number);
  return numbers;
}

HWND make_child(HWND parent) {
  // The class is registered once per process, on the first call. The name points to a string
  // literal, so it stays valid after the lambda's structure is gone.
  static const wchar_t* name = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"FakeWebView2Child";
    RegisterClassExW(&window_class);
    return window_class.lpszClassName;
  }();
  return CreateWindowExW(0, name, L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// Returned by calls on a dead view or a closed controller.
constexpr HRESULT kInvalidState = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// The page transport draws a random token per document: no two documents of the process
// share one, also across web views.
std::uint64_t next_document_token() {
  static std::uint64_t last = 1000;
  return ++last;
}

}  // namespace

// ICoreWebView2Settings3 derives from the two older interfaces, so one pointer serves both
// requests. The other ids go to the base class.
HRESULT FakeSettings::QueryInterface(REFIID riid, void** object) {
  if (IsEqualIID(riid, IID_ICoreWebView2Settings) || IsEqualIID(riid, IID_ICoreWebView2Settings2)) {
    *object = static_cast<ICoreWebView2Settings3*>(this);
    AddRef();
    return S_OK;
  }
  return ComObject::QueryInterface(riid, object);
}

// Picks apart a script the host gave to ExecuteScript. Each part is looked for on its own, and one
// that is absent leaves its field of the delivery as constructed.
Delivery read_delivery(const std::wstring& wide) {
  std::string script = platform::to_utf8(wide);
  Delivery delivery;
  if (auto events = parsed_after(script, "__quarnHost")) delivery.events = events->get<std::vector<Json>>();
  if (auto envelopes = parsed_after(script, "__quarnBridge")) delivery.envelopes = envelopes->get<std::vector<Json>>();
  std::size_t at = script.find("scriptDone: ");
  // 12 is the length of the marker "scriptDone: ". std::stoull stops at the first character that
  // isn't a digit, so "scriptDone: 7})" gives 7; it throws if no digit follows.
  if (at != std::string::npos) delivery.number = std::stoull(script.substr(at + 12));
  return delivery;
}

// Runs the call on a later turn of the message loop, never inside the caller. The function travels
// as a heap pointer in lparam and the window procedure takes ownership. Posted messages keep their
// order, so calls posted from one thread run in the order they were posted.
void later(std::function<void()> call) {
  PostMessageW(later_window(), kLaterMessage, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(call))));
}

bool pump_until(const std::function<bool()>& done) {
  // A cap for a test that fails, not a measure of speed.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The condition is tested before any pumping and again after each message, so pumping stops as
  // soon as it holds and the remaining messages stay queued for the next pump.
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
      if (done()) return true;
    }
    // Sleeps until a message arrives, but at most 20 ms, so a condition that changes without a
    // message is noticed too.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

// Lets pending calls run when there is no condition to wait for. The inner loop drains the queue,
// including calls posted by the calls it runs; the five waits add up to roughly 100 ms at most.
void pump_a_while() {
  for (int round = 0; round < 5; ++round) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

// ---- FakeWebView ----

bool FakeWebView::navigate_as_runtime(const std::wstring& address) {
  if (dead) return false;
  auto args = adopt(new NavigationArgs(address));
  // Handlers are asked before any state changes, so a cancelled navigation leaves uri, document,
  // transport and the document token as they were.
  for (auto& handler : navigation_starting_.list) handler->Invoke(this, args.get());
  if (args->cancelled) return false;
  uri = address;
  // An unknown scheme is one that is neither about, http or https nor the one read from the
  // environment options. Such an address is never requested; it ends on an error page without
  // transport, and loaded isn't called. A view without an environment treats no scheme as unknown.
  bool unknown_scheme = scheme_of(address) != L"about" && scheme_of(address) != L"http" &&
                        scheme_of(address) != L"https" && environment && scheme_of(address) != environment->scheme;
  // Resource handlers run here with uri already new but transport and page_document still those of
  // the previous document; show_document replaces them next.
  document = unknown_scheme ? std::nullopt : request(address);
  // The transport exists only if a script's registration was complete by now. A script still
  // waiting out its delay doesn't count for this document.
  show_document(!unknown_scheme && registered_scripts_ > 0, unknown_scheme);
  if (loaded && !unknown_scheme) loaded();
  return true;
}

// Like navigate_as_runtime, except that the page's first message goes out before the
// content-loading handlers hear of the document. It lets a test check a host that receives a
// message from a document it hasn't been told about. The address's scheme isn't checked here.
bool FakeWebView::navigate_speaking_first(const std::wstring& address, std::uint64_t id, const std::string& text) {
  if (dead) return false;
  auto args = adopt(new NavigationArgs(address));
  for (auto& handler : navigation_starting_.list) handler->Invoke(this, args.get());
  if (args->cancelled) return false;
  uri = address;
  document = request(address);
  transport = registered_scripts_ > 0;
  error_page = false;
  // The token must change before page_sends, so that the message is sent from the new document and
  // not the previous one.
  page_document = next_document_token();
  page_sends(id, text);
  auto loading = adopt(new ContentLoadingArgs(false));
  for (auto& handler : content_loading_.list) handler->Invoke(this, loading.get());
  if (loaded) loaded();
  return true;
}

// State and token are set before the handlers run, so a handler that looks at the view sees the
// new document. Each call draws a fresh token, also for an error page or a reload of the same
// address.
void FakeWebView::show_document(bool with_transport, bool is_error_page) {
  transport = with_transport;
  error_page = is_error_page;
  page_document = next_document_token();
  auto loading = adopt(new ContentLoadingArgs(is_error_page));
  for (auto& handler : content_loading_.list) handler->Invoke(this, loading.get());
}

void FakeWebView::page_posts(const std::string& json) {
  if (dead) return;
  // The source reported to the host is the view's address at this moment, so a message posted
  // after a navigation carries the new address.
  auto args = adopt(new MessageArgs(uri, platform::to_wide(json)));
  for (auto& handler : messages_.list) handler->Invoke(this, args.get());
}

void FakeWebView::page_closes() {
  // The handlers get no argument object, so they must not read one.
  for (auto& handler : close_requested_.list) handler->Invoke(this, nullptr);
}

// Handlers are asked only if a registered filter matches the address. No matching filter and no
// response both come back as nullopt.
std::optional<SchemeAnswer> FakeWebView::request(const std::wstring& address) {
  bool filtered = false;
  for (const std::wstring& filter : filters)
    if (glob_matches(filter, address)) filtered = true;
  if (!filtered) return std::nullopt;
  auto args = adopt(new ResourceArgs(address));
  for (auto& handler : resource_requested_.list) handler->Invoke(this, args.get());
  if (!args->response) return std::nullopt;
  // The cast holds only for responses made by FakeEnvironment::CreateWebResourceResponse.
  return static_cast<ResourceResponse*>(args->response.get())->answer;
}

std::optional<SchemeAnswer> FakeWebView::subresource(const std::wstring& address, const std::wstring& origin) {
  bool allowed = origin == origin_of(address);
  if (environment)
    for (const std::wstring& other : environment->allowed_origins)
      if (glob_matches(other, origin)) allowed = true;
  if (!allowed) return std::nullopt;  // blocked by the runtime before any handler
  return request(address);
}

std::string FakeWebView::key_pressed(UINT key, bool control, bool shift) {
  // Switching the accelerator keys off silences every key here, including those for the developer
  // tools; dev_tools matters only while they are on.
  if (dead || !settings->accelerator_keys) return "";
  // Shift isn't looked at, so Ctrl+Shift+R reloads too. Reload() only posts the navigation, so the
  // page is still the old one when this returns.
  if (key == VK_F5 || (control && key == 'R')) {
    Reload();
    return "reload";
  }
  if (control && key == 'P') return "print";
  if (key == VK_F12 || (control && shift && key == 'I')) return settings->dev_tools ? "devtools" : "";
  return "";
}

// Calling this twice does no harm, which browser_crashes relies on when a handler has already
// closed the view.
void FakeWebView::die() {
  dead = true;
  messages_.list.clear();
  navigation_starting_.list.clear();
  content_loading_.list.clear();
  new_window_.list.clear();
  resource_requested_.list.clear();
  close_requested_.list.clear();
  process_failed_.list.clear();
}

// Returns false when no handler is registered, as on a dead view.
bool FakeWebView::page_opens_window(const std::wstring& address) {
  auto args = adopt(new NewWindowArgs(address));
  for (auto& handler : new_window_.list) handler->Invoke(this, args.get());
  return args->handled;
}

void FakeWebView::process_fails(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  auto args = adopt(new ProcessFailedArgs(kind));
  // Closing the view runs die(), which clears the member list; looping over that list directly
  // would then use invalid iterators.
  auto handlers = process_failed_.list;  // a handler may close the view
  for (auto& handler : handlers) handler->Invoke(this, args.get());
  // Only the exit of the render process leads to an error page, and only if no handler closed the
  // view meanwhile. The view stays usable and can be navigated again.
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED && !dead) show_document(false, true);
}

HRESULT FakeWebView::get_Settings(ICoreWebView2Settings** result) {
  if (dead) return kInvalidState;
  *result = settings.get();
  (*result)->AddRef();
  return S_OK;
}

HRESULT FakeWebView::Reload() {
  if (dead) return kInvalidState;
  ++reloads;
  // The ComPtr keeps the view alive until the posted call runs. The address is read at that time,
  // so a navigation that came in between is the one repeated.
  ComPtr<FakeWebView> self(this);
  later([self] { self->navigate_as_runtime(self->uri); });
  return S_OK;
}

HRESULT FakeWebView::Navigate(LPCWSTR address) {
  if (dead) return kInvalidState;
  navigations.push_back(address);
  // The runtime navigates later, never inside the call.
  ComPtr<FakeWebView> self(this);
  // The caller's string is only good during the call, so the posted function needs its own copy.
  // If the view dies before it runs, navigate_as_runtime does nothing.
  std::wstring target = address;
  later([self, target] { self->navigate_as_runtime(target); });
  return S_OK;
}

HRESULT FakeWebView::get_Source(LPWSTR* source) { return copy_out(uri, source); }

HRESULT FakeWebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) {
  if (dead) return kInvalidState;
  document_scripts.push_back(script);
  // Registered, and its completion reported, some turns of the loop later; documents
  // created before then run without it.
  ComPtr<FakeWebView> self(this);
  ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> handler(done);
  // The function has to post itself again, so it is shared and captures its own pointer. With a
  // delay of 2 it is posted twice and finishes on the second turn; with 0 it finishes inside this
  // call. Clearing it must stay its last statement, as that destroys the captures it is using.
  auto complete = std::make_shared<std::function<void(int)>>();
  *complete = [self, handler, complete](int rounds) {
    if (rounds > 0) {
      later([complete, rounds] { (*complete)(rounds - 1); });
      return;
    }
    ++self->registered_scripts_;
    if (handler) handler->Invoke(S_OK, L"1");
    *complete = nullptr;  // ends the cycle of references
  };
  (*complete)(script_registration_delay);
  return S_OK;
}

HRESULT FakeWebView::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* done) {
  if (dead) return kInvalidState;
  executed.push_back(script);
  // Posted before the completion below, so the script's effects come before the host hears that it
  // finished.
  if (script_run) {
    ComPtr<FakeWebView> self(this);
    std::wstring text = script;
    later([self, text] { self->script_run(text); });
  }
  if (done) {
    ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> handler(done);
    // Taken at the time of the call: a test that changes execute_result afterwards affects only
    // later scripts.
    HRESULT result = execute_result;
    // What the function returned (its promise), serialised: "{}".
    later([handler, result] { handler->Invoke(result, SUCCEEDED(result) ? L"{}" : L"null"); });
  }
  return S_OK;
}

HRESULT FakeWebView::PostWebMessageAsJson(LPCWSTR json) {
  inbox.push_back(platform::to_utf8(json));
  if (received) {
    ComPtr<FakeWebView> self(this);
    std::string text = inbox.back();
    later([self, text] { self->received(text); });
  }
  return S_OK;
}

// The resource context is ignored, so a filter applies to every kind of request.
HRESULT FakeWebView::AddWebResourceRequestedFilter(LPCWSTR address, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) {
  filters.push_back(address);
  return S_OK;
}

// ---- FakeController, FakeEnvironment ----

FakeController::FakeController(HWND parent, ComPtr<FakeWebView> view)
    : ComObject(IID_ICoreWebView2Controller), parent(parent), child(make_child(parent)), view(std::move(view)) {}

FakeController::~FakeController() {
  // Destroying the parent window destroys its children too, so the handle may already be stale.
  if (child && IsWindow(child)) DestroyWindow(child);
}

HRESULT FakeController::get_CoreWebView2(ICoreWebView2** result) {
  if (closed) return kInvalidState;
  // Lets a test have the controller created successfully and still fail to hand over its view.
  if (FAILED(view_result)) return view_result;
  *result = view.get();
  (*result)->AddRef();
  return S_OK;
}

HRESULT FakeController::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) {
  if (closed || view->dead) return kInvalidState;
  ++focus_moves;
  SetFocus(child);
  return S_OK;
}

HRESULT FakeController::Close() {
  if (closed) return kInvalidState;
  // Set first, so a second Close is refused and the child window is destroyed once.
  closed = true;
  // Must be read before DestroyWindow below: it records whether the child window still existed
  // when the host closed the controller. It is false if the frame was destroyed first.
  closed_with_frame = child && IsWindow(child);
  view->die();
  if (child && IsWindow(child)) DestroyWindow(child);
  child = nullptr;
  return S_OK;
}

HRESULT FakeEnvironment::CreateCoreWebView2Controller(HWND parent,
                                                      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) {
  if (!IsWindow(parent)) return E_INVALIDARG;
  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler(done);
  ComPtr<FakeEnvironment> self(this);
  // The planned result is fixed at the call, while the environment's death and the parent's
  // existence are checked when the completion runs. If several apply, a missing parent wins over a
  // dead environment, and that over the planned result.
  HRESULT result = controller_result;
  later([self, handler, parent, result] {
    HRESULT answer = result;
    if (self->dead) answer = kInvalidState;
    if (!IsWindow(parent)) answer = E_ABORT;  // the frame went before its view was made
    if (FAILED(answer)) {
      handler->Invoke(answer, nullptr);
      return;
    }
    auto view = adopt(new FakeWebView);
    view->environment = self.get();
    // Set before the handler sees the view, so that scripts added from inside the handler already
    // use this delay.
    view->script_registration_delay = self->script_registration_delay;
    auto controller = adopt(new FakeController(parent, view));
    controller->view_result = self->view_result;
    // Listed before the handler runs, so view_of finds the view from inside it. controller_made
    // comes last, after the host has set up its side.
    self->controllers.push_back(controller);
    handler->Invoke(S_OK, controller.get());
    if (self->controller_made) self->controller_made(*controller.get());
  });
  return S_OK;
}

HRESULT FakeEnvironment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                   ICoreWebView2WebResourceResponse** response) {
  // The reference from construction passes to the caller, so there is no AddRef and no adopt().
  auto* made = new ResourceResponse;
  made->answer.status = status;
  made->answer.reason = reason ? reason : L"";
  made->answer.headers = headers ? headers : L"";
  if (content) {
    // The stream is read to its end now, from its current position. A body of 10000 bytes arrives
    // as 4096, 4096 and 1808, and a read of 0 ends the loop.
    char buffer[4096];
    ULONG read = 0;
    while (SUCCEEDED(content->Read(buffer, sizeof buffer, &read)) && read > 0) made->answer.body.append(buffer, read);
  }
  *response = made;
  return S_OK;
}

// ---- FakeRuntime ----

RuntimeLoader FakeRuntime::loader() {
  // The calls hold a plain pointer to this object, which must outlive them. They read its fields
  // when called, so a test can change results and version after taking the loader.
  RuntimeLoader calls;
  calls.available_version = [this](LPWSTR* found) -> HRESULT {
    if (FAILED(version_result)) return version_result;
    return copy_out(version, found);
  };
  calls.create_environment = [this](PCWSTR user_data, ICoreWebView2EnvironmentOptions* options,
                                    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) -> HRESULT {
    user_data_folder = user_data ? user_data : L"";
    // What the runtime reads of the options: the custom schemes, from the runtime that has
    // them on (an older one ignores the interface).
    std::vector<unsigned> numbers = version_numbers(version);
    bool has_schemes = numbers >= std::vector<unsigned>{110, 0, 1587, 40};
    ComPtr<ICoreWebView2EnvironmentOptions4> schemes =
        ComPtr<ICoreWebView2EnvironmentOptions>(options).query<ICoreWebView2EnvironmentOptions4>(
            IID_ICoreWebView2EnvironmentOptions4);
    if (schemes && has_schemes) {
      UINT32 count = 0;
      ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
      // Only the first registration is used, but the caller owns them all: each is released, and
      // the array and the origin strings are freed with CoTaskMemFree.
      if (SUCCEEDED(schemes->GetCustomSchemeRegistrations(&count, &registrations)) && count > 0) {
        CoString name;
        registrations[0]->get_SchemeName(name.put());
        scheme = name.get();
        registrations[0]->get_TreatAsSecure(&scheme_secure);
        registrations[0]->get_HasAuthorityComponent(&scheme_authority);
        environment->scheme = scheme;
        UINT32 origins = 0;
        LPWSTR* allowed = nullptr;
        if (SUCCEEDED(registrations[0]->GetAllowedOrigins(&origins, &allowed))) {
          for (UINT32 i = 0; i < origins; ++i) {
            environment->allowed_origins.emplace_back(allowed[i]);
            CoTaskMemFree(allowed[i]);
          }
          CoTaskMemFree(allowed);
        }
        for (UINT32 i = 0; i < count; ++i) registrations[i]->Release();
        CoTaskMemFree(registrations);
      }
    }
    // A failure here is returned directly and the handler is never called, though the folder and
    // scheme have been recorded. A failing completion_result instead reaches the handler later,
    // with a null environment.
    if (FAILED(call_result)) return call_result;
    ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler(done);
    // Holds the environment current at the call. If browser_crashes replaces it before the
    // completion runs, the handler still gets this one, by then dead.
    ComPtr<FakeEnvironment> made = environment;
    environments.push_back(made);
    ++environments_made;
    HRESULT result = completion_result;
    later([handler, made, result] { handler->Invoke(result, SUCCEEDED(result) ? made.get() : nullptr); });
    return S_OK;
  };
  return calls;
}

void FakeRuntime::browser_crashes() {
  ComPtr<FakeEnvironment> crashed = environment;
  // Controller creations still pending on the old environment now complete with kInvalidState.
  crashed->dead = true;
  auto next = adopt(new FakeEnvironment);
  next->controller_made = crashed->controller_made;
  next->script_registration_delay = crashed->script_registration_delay;
  // The replacement must be in place before the views report the crash, because a handler may
  // create an environment at once and has to get the new one.
  environment = next;
  for (auto& controller : crashed->controllers) {
    if (controller->closed || controller->view->dead) continue;
    controller->view->process_fails(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    controller->view->die();
  }
}

// Searches only the current environment, so after browser_crashes the result is null until a new
// controller is made for the frame. A closed controller is still found.
FakeWebView* FakeRuntime::view_of(HWND frame) const {
  // The newest view of the frame: a browser restart gives it another.
  for (auto controller = environment->controllers.rbegin(); controller != environment->controllers.rend(); ++controller)
    if ((*controller)->parent == frame) return (*controller)->view.get();
  return nullptr;
}

}  // namespace quarn::host::webview2::testing
