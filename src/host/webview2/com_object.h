#pragma once

#include <atomic>
#include <functional>
#include <utility>

#include "host/webview2/webview2_sdk.h"

namespace quarn::host::webview2 {

// An owning COM pointer: Release on destruction, AddRef on copy.
template <class Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(Interface* pointer) : pointer_(pointer) {  // takes a reference of its own
    if (pointer_) pointer_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.pointer_) {}
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~ComPtr() { reset(); }

  void reset() {
    if (Interface* old = std::exchange(pointer_, nullptr)) old->Release();
  }
  // For an out-parameter that hands over a reference.
  Interface** put() {
    reset();
    return &pointer_;
  }
  // The same object as another of its interfaces, or empty.
  template <class Other>
  ComPtr<Other> query(const IID& iid) const {
    ComPtr<Other> other;
    if (pointer_) pointer_->QueryInterface(iid, reinterpret_cast<void**>(other.put()));
    return other;
  }
  Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

 private:
  Interface* pointer_ = nullptr;
};

// IUnknown for one interface of a class of ours: the reference count and QueryInterface
// for that interface's IID. mingw-w64 has no WRL, so the engine's few COM objects (the
// handlers, the environment options) are made with this.
template <class Interface>
class ComObject : public Interface {
 public:
  explicit ComObject(const IID& iid) : iid_(iid) {}
  virtual ~ComObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *object = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  IID iid_;
  std::atomic<ULONG> references_{1};
};

template <class Interface, class... Args>
class CallbackObject final : public ComObject<Interface> {
 public:
  CallbackObject(const IID& iid, std::function<HRESULT(Args...)> call)
      : ComObject<Interface>(iid), call_(std::move(call)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return call_(args...); }

 private:
  std::function<HRESULT(Args...)> call_;
};

template <class Method>
struct CallbackFor;
template <class Interface, class... Args>
struct CallbackFor<HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> {
  using type = CallbackObject<Interface, Args...>;
};

// A WebView2 handler (any interface with one Invoke) calling `call`; the caller owns the
// returned reference.
template <class Interface, class Call>
ComPtr<Interface> make_callback(const IID& iid, Call call) {
  using Object = typename CallbackFor<decltype(&Interface::Invoke)>::type;
  Interface* made = new Object(iid, std::move(call));
  ComPtr<Interface> owned(made);
  made->Release();  // the ComPtr holds the only reference
  return owned;
}

// A string the callee allocated with CoTaskMemAlloc (WebView2's LPWSTR results).
class CoString {
 public:
  CoString() = default;
  ~CoString() { CoTaskMemFree(text_); }
  CoString(const CoString&) = delete;
  CoString& operator=(const CoString&) = delete;
  LPWSTR* put() { return &text_; }
  const wchar_t* get() const { return text_ ? text_ : L""; }

 private:
  LPWSTR text_ = nullptr;
};

}  // namespace quarn::host::webview2
