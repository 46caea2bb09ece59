#include "fake_webview2.h"

#include <chrono>
#include <cstring>
#include <optional>

#include "platform/wide_text_windows.h"

namespace quarn::host::webview2::testing {
namespace {

constexpr UINT kLaterMessage = WM_APP + 40;

HWND later_window() {
  static HWND window = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
      if (message != kLaterMessage) return DefWindowProcW(hwnd, message, wparam, lparam);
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

HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
  std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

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
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    *request = request_.get();
    (*request)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* value) override {
    response = ComPtr<ICoreWebView2WebResourceResponse>(value);
    return S_OK;
  }
  ComPtr<ICoreWebView2WebResourceResponse> response;

 private:
  ComPtr<ResourceRequest> request_;
};

class ContentLoadingArgs final : public ComObject<StubICoreWebView2ContentLoadingEventArgs> {
 public:
  ContentLoadingArgs() : ComObject(IID_ICoreWebView2ContentLoadingEventArgs) {}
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

}  // namespace

Delivery read_delivery(const std::wstring& wide) {
  std::string script = platform::to_utf8(wide);
  Delivery delivery;
  if (auto events = parsed_after(script, "__quarnHost")) delivery.events = events->get<std::vector<Json>>();
  if (auto envelopes = parsed_after(script, "__quarnBridge")) delivery.envelopes = envelopes->get<std::vector<Json>>();
  std::size_t at = script.find("scriptDone: ");
  if (at != std::string::npos) delivery.number = std::stoull(script.substr(at + 12));
  return delivery;
}

void later(std::function<void()> call) {
  PostMessageW(later_window(), kLaterMessage, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(call))));
}

bool pump_until(const std::function<bool()>& done) {
  // A cap for a test that fails, not a measure of speed.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
      if (done()) return true;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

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
  auto args = adopt(new NavigationArgs(address));
  for (auto& handler : navigation_starting_.list) handler->Invoke(this, args.get());
  if (args->cancelled) return false;
  uri = address;
  document = request(address);
  auto loading = adopt(new ContentLoadingArgs);
  for (auto& handler : content_loading_.list) handler->Invoke(this, loading.get());
  if (loaded) loaded();
  return true;
}

void FakeWebView::page_posts(const std::string& json) {
  auto args = adopt(new MessageArgs(uri, platform::to_wide(json)));
  for (auto& handler : messages_.list) handler->Invoke(this, args.get());
}

void FakeWebView::page_closes() {
  for (auto& handler : close_requested_.list) handler->Invoke(this, nullptr);
}

std::optional<SchemeAnswer> FakeWebView::request(const std::wstring& address) {
  bool filtered = false;
  for (const std::wstring& filter : filters) {
    std::wstring prefix = filter.substr(0, filter.find(L'*'));
    if (address.compare(0, prefix.size(), prefix) == 0) filtered = true;
  }
  if (!filtered) return std::nullopt;
  auto args = adopt(new ResourceArgs(address));
  for (auto& handler : resource_requested_.list) handler->Invoke(this, args.get());
  if (!args->response) return std::nullopt;
  return static_cast<ResourceResponse*>(args->response.get())->answer;
}

bool FakeWebView::page_opens_window(const std::wstring& address) {
  auto args = adopt(new NewWindowArgs(address));
  for (auto& handler : new_window_.list) handler->Invoke(this, args.get());
  return args->handled;
}

void FakeWebView::process_fails(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  auto args = adopt(new ProcessFailedArgs(kind));
  for (auto& handler : process_failed_.list) handler->Invoke(this, args.get());
}

HRESULT FakeWebView::Navigate(LPCWSTR address) {
  navigations.push_back(address);
  // The runtime navigates later, never inside the call.
  ComPtr<FakeWebView> self(this);
  std::wstring target = address;
  later([self, target] { self->navigate_as_runtime(target); });
  return S_OK;
}

HRESULT FakeWebView::get_Source(LPWSTR* source) { return copy_out(uri, source); }

HRESULT FakeWebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) {
  document_scripts.push_back(script);
  if (done) {
    ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> handler(done);
    later([handler] { handler->Invoke(S_OK, L"1"); });
  }
  return S_OK;
}

HRESULT FakeWebView::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* done) {
  executed.push_back(script);
  if (script_run) {
    ComPtr<FakeWebView> self(this);
    std::wstring text = script;
    later([self, text] { self->script_run(text); });
  }
  if (done) {
    ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> handler(done);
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

HRESULT FakeWebView::AddWebResourceRequestedFilter(LPCWSTR address, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) {
  filters.push_back(address);
  return S_OK;
}

// ---- FakeController, FakeEnvironment ----

HRESULT FakeController::get_CoreWebView2(ICoreWebView2** result) {
  *result = view.get();
  (*result)->AddRef();
  return S_OK;
}

HRESULT FakeEnvironment::CreateCoreWebView2Controller(HWND parent,
                                                      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) {
  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler(done);
  ComPtr<FakeEnvironment> self(this);
  HRESULT result = controller_result;
  later([self, handler, parent, result] {
    if (FAILED(result)) {
      handler->Invoke(result, nullptr);
      return;
    }
    auto view = adopt(new FakeWebView);
    view->environment = self.get();
    auto controller = adopt(new FakeController(parent, view));
    self->controllers.push_back(controller);
    handler->Invoke(S_OK, controller.get());
    if (self->controller_made) self->controller_made(*controller.get());
  });
  return S_OK;
}

HRESULT FakeEnvironment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                   ICoreWebView2WebResourceResponse** response) {
  auto* made = new ResourceResponse;
  made->answer.status = status;
  made->answer.reason = reason ? reason : L"";
  made->answer.headers = headers ? headers : L"";
  if (content) {
    char buffer[4096];
    ULONG read = 0;
    while (SUCCEEDED(content->Read(buffer, sizeof buffer, &read)) && read > 0) made->answer.body.append(buffer, read);
  }
  *response = made;
  return S_OK;
}

// ---- FakeRuntime ----

EnvironmentFactory FakeRuntime::factory() {
  return [this](PCWSTR user_data, ICoreWebView2EnvironmentOptions* options,
                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) -> HRESULT {
    user_data_folder = user_data ? user_data : L"";
    // What the runtime reads of the options: the custom schemes.
    ComPtr<ICoreWebView2EnvironmentOptions4> schemes =
        ComPtr<ICoreWebView2EnvironmentOptions>(options).query<ICoreWebView2EnvironmentOptions4>(
            IID_ICoreWebView2EnvironmentOptions4);
    if (schemes) {
      UINT32 count = 0;
      ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
      if (SUCCEEDED(schemes->GetCustomSchemeRegistrations(&count, &registrations)) && count > 0) {
        CoString name;
        registrations[0]->get_SchemeName(name.put());
        scheme = name.get();
        registrations[0]->get_TreatAsSecure(&scheme_secure);
        registrations[0]->get_HasAuthorityComponent(&scheme_authority);
        for (UINT32 i = 0; i < count; ++i) registrations[i]->Release();
        CoTaskMemFree(registrations);
      }
    }
    if (FAILED(call_result)) return call_result;
    ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler(done);
    ComPtr<FakeEnvironment> made = environment;
    HRESULT result = completion_result;
    later([handler, made, result] { handler->Invoke(result, SUCCEEDED(result) ? made.get() : nullptr); });
    return S_OK;
  };
}

FakeWebView* FakeRuntime::view_of(HWND frame) const {
  for (const auto& controller : environment->controllers)
    if (controller->parent == frame) return controller->view.get();
  return nullptr;
}

}  // namespace quarn::host::webview2::testing
