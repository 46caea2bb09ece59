/*
 * Answers WebKit's requests for the application's own scheme from the asset catalog. Each request
 * is looked up by its URI and finished exactly once, either with the document's bytes and type or
 * with a not-found error.
 */
#include "host/gtk/asset_scheme_gtk.h"

#include <string>

#include "host/asset_response.h"

namespace quarn::host::gtk {
namespace {

// WebKit does not take over the error, so it is freed here after the request is finished.
void refuse(WebKitURISchemeRequest* request, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& catalog = *static_cast<const AssetCatalog*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto served = serve_asset(catalog, uri ? uri : "");
  if (!served) {
    refuse(request, served.error());
    return;
  }
  // The size is taken before the body is moved away, because a moved-from string no longer has a
  // dependable size.
  gsize size = served->body.size();
  auto* owned = new std::string(std::move(served->body));
  // The bytes point into the heap string without copying it. The string is deleted with the last
  // reference to them, which the stream may hold long after this function returns.
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), size, [](gpointer s) { delete static_cast<std::string*>(s); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_content_type(response, served->mime_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const AssetCatalog& catalog) {
  // The cast only fits the untyped user data; serve() reads the catalog as const. No destroy
  // function is given because the catalog is not owned here.
  webkit_web_context_register_uri_scheme(context, "quarn", serve, const_cast<AssetCatalog*>(&catalog), nullptr);
}

}  // namespace quarn::host::gtk
