/*
 * Keeps named secrets in the Secret Service through libsecret's blocking calls. Reading, storing
 * and removing use the same schema and the single attribute "name", so an item written by one is
 * found by the others. A call can wait on the service, for instance while a keyring is unlocked.
 */
#include <libsecret/secret.h>

#include "platform/credential_store.h"

namespace quarn::platform {
namespace {

const SecretSchema* schema() {
  // Static, because libsecret receives a pointer to it. The entry with the null name ends the
  // attribute list.
  static const SecretSchema kSchema = {
      "app.quarn.gui.Secret",
      SECRET_SCHEMA_NONE,
      {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &kSchema;
}

// Takes ownership of the error: the message is copied before the GError is freed, so the caller
// must not use it afterwards.
std::string take_error(GError* error) {
  std::string text = error != nullptr ? error->message : "the secret service failed";
  if (error != nullptr) g_error_free(error);
  return "credential store: " + text;
}

}  // namespace

Result<std::optional<std::string>> read_secret(const std::string& name) {
  GError* error = nullptr;
  gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "name", name.c_str(), nullptr);
  // A null value means either absent or failed; only the error tells them apart, so it is checked
  // first.
  if (error != nullptr) return fail(take_error(error));
  if (value == nullptr) return std::optional<std::string>();
  std::string secret = value;
  secret_password_free(value);
  return std::optional<std::string>(std::move(secret));
}

Status store_secret(const std::string& name, const std::string& value) {
  GError* error = nullptr;
  const std::string label = "quarn-gui " + name;
  // The null after the attribute pairs ends the variable argument list. An item with the same name
  // is updated.
  if (!secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr, &error,
                                  "name", name.c_str(), nullptr)) {
    return fail(take_error(error));
  }
  return {};
}

Status remove_secret(const std::string& name) {
  GError* error = nullptr;
  secret_password_clear_sync(schema(), nullptr, &error, "name", name.c_str(), nullptr);
  // The call's false result also covers "nothing removed", so the error decides.
  if (error != nullptr) return fail(take_error(error));
  return {};
}

}  // namespace quarn::platform
