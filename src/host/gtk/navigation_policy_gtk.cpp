#include "host/gtk/navigation_policy_gtk.h"

#include "base/diagnostic_logger.h"
#include "host/origin_policy.h"

namespace quarn::host::gtk {
namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  // A response decision is no navigation decision, so the cast below would not fit it; FALSE
  // leaves it to WebKit's default handling.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  const auto& origin = *static_cast<const std::string*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  // A new-window decision falls through to the refusal even when its address is allowed, and so
  // does a request without an address.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && is_navigation_allowed(uri, origin)) return FALSE;
  log(LogLevel::Warn, "host", std::string("navigation refused: ") + (uri ? uri : "(none)"));
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // windows are created through the host only
}

}  // namespace

void refuse_foreign_navigation(WebKitWebView* view, const std::string& origin) {
  // The handler gets the address of the string, not a copy.
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), const_cast<std::string*>(&origin));
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

}  // namespace quarn::host::gtk
