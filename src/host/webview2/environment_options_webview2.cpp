/*
 * Builds the COM object that carries the environment's settings to the runtime, with one custom
 * scheme registration inside it. make_environment_options sets the registration's two flags and
 * hands it to the options object, whose getters the runtime then reads. Strings and arrays go out
 * in CoTaskMemAlloc memory, interface pointers with a reference added for the receiver. Apart from
 * the two flag setters, the setters return E_NOTIMPL, so the options stay as they were built. Both
 * objects live by their reference counts, so neither may be deleted directly or placed on the
 * stack.
 */
#include "host/webview2/environment_options_webview2.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace quarn::host::webview2 {
namespace {

// A copy the caller frees with CoTaskMemFree, as WebView2's LPWSTR results are.
HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  // The extra character is the terminator: a text of five characters takes (5 + 1) * 2 = 12 bytes
  // with Windows' two-byte wchar_t.
  std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  // A failed allocation has already left null in *out, so the caller has nothing to free.
  if (!*out) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

class SchemeRegistration final : public ComObject<ICoreWebView2CustomSchemeRegistration> {
 public:
  explicit SchemeRegistration(std::wstring name)
      : ComObject(IID_ICoreWebView2CustomSchemeRegistration), name_(std::move(name)) {}

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return copy_out(name_, name); }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override { return get(secure_, value); }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) override { return put(secure_, value); }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override { return get(authority_, value); }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL value) override { return put(authority_, value); }
  // Only the scheme's own pages ask for its documents: no other origin is allowed.
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (!count || !origins) return E_POINTER;
    *count = 0;
    *origins = nullptr;
    return S_OK;
  }
  // Refused, so the empty list that GetAllowedOrigins reports cannot change.
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32, LPCWSTR*) override { return E_NOTIMPL; }

 private:
  static HRESULT get(BOOL field, BOOL* out) {
    if (!out) return E_POINTER;
    *out = field;
    return S_OK;
  }
  static HRESULT put(BOOL& field, BOOL value) {
    field = value;
    return S_OK;
  }

  std::wstring name_;
  BOOL secure_ = FALSE;
  BOOL authority_ = FALSE;
};

// One object answering both option interfaces the engine sets: the runtime asks the
// first for the other with QueryInterface.
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions, public ICoreWebView2EnvironmentOptions4 {
 public:
  explicit EnvironmentOptions(ComPtr<ICoreWebView2CustomSchemeRegistration> scheme) {
    schemes_.push_back(std::move(scheme));
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    // The two bases lie at different addresses, so each interface needs its own cast. IUnknown is
    // answered with the first base whichever interface was asked, because COM compares IUnknown
    // pointers to tell whether two interfaces belong to one object.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions)) {
      *object = static_cast<ICoreWebView2EnvironmentOptions*>(this);
    } else if (IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions4)) {
      *object = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    // The pointer handed out carries its own reference, which the caller must release.
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is kept in a local because references_ no longer exists once the object has
    // deleted itself.
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return copy_out(L"", value); }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_out(L"", value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return copy_out(kTargetBrowserVersion, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (!allow) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_NOTIMPL; }

  HRESULT STDMETHODCALLTYPE
  GetCustomSchemeRegistrations(UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
    if (!count || !registrations) return E_POINTER;
    // The receiver owns both the array and one reference on each entry. The outputs are written
    // only once the allocation has succeeded. The constructor adds one scheme and nothing removes
    // it, so the size is not zero.
    auto* list = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(schemes_.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
    if (!list) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < schemes_.size(); ++i) {
      list[i] = schemes_[i].get();
      list[i]->AddRef();
    }
    *count = static_cast<UINT32>(schemes_.size());
    *registrations = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32, ICoreWebView2CustomSchemeRegistration**) override {
    return E_NOTIMPL;
  }

 private:
  // Starts at 1, the reference of whoever called new; make_environment_options gives it up.
  std::atomic<ULONG> references_{1};
  std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> schemes_;
};

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(const std::wstring& scheme) {
  auto* registration = new SchemeRegistration(scheme);
  registration->put_TreatAsSecure(TRUE);
  registration->put_HasAuthorityComponent(TRUE);
  ComPtr<ICoreWebView2CustomSchemeRegistration> owned(registration);
  // The ComPtr holds a reference of its own, so this drops the one from new: the count goes 1, 2,
  // 1 and the smart pointer is left as sole owner. Releasing before the ComPtr exists would
  // destroy the object.
  registration->Release();
  auto* options = new EnvironmentOptions(std::move(owned));
  ComPtr<ICoreWebView2EnvironmentOptions> result(options);
  options->Release();
  return result;
}

}  // namespace quarn::host::webview2
