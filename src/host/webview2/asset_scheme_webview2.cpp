#include "host/webview2/asset_scheme_webview2.h"

#include <shlwapi.h>

#include <string>

#include "host/asset_response.h"
#include "base/diagnostic_logger.h"
#include "host/webview2/com_object.h"
#include "platform/wide_text_windows.h"

namespace quarn::host::webview2 {

HRESULT answer_asset_request(const AssetCatalog& catalog, ICoreWebView2Environment* environment,
                             ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return E_FAIL;
  CoString uri;
  if (FAILED(request->get_Uri(uri.put()))) return E_FAIL;
  auto served = serve_asset(catalog, platform::to_utf8(uri.get()));

  ComPtr<ICoreWebView2WebResourceResponse> response;
  HRESULT made;
  if (served) {
    // SHCreateMemStream hands over a reference, so it is stored through put(); the ComPtr
    // constructor would add a second one that nobody releases. The stream has its own copy of the
    // bytes.
    ComPtr<IStream> body;
    *body.put() =
        SHCreateMemStream(reinterpret_cast<const BYTE*>(served->body.data()), static_cast<UINT>(served->body.size()));
    if (!body) return E_OUTOFMEMORY;
    std::wstring headers = L"Content-Type: " + platform::to_wide(served->mime_type);
    made = environment->CreateWebResourceResponse(body.get(), 200, L"OK", headers.c_str(), response.put());
  } else {
    log(LogLevel::Warn, "host", "request refused: " + served.error());
    made = environment->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", response.put());
  }
  if (FAILED(made)) return made;
  return args->put_Response(response.get());
}

}  // namespace quarn::host::webview2
