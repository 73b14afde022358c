/*
 * Looks up, stores and clears secrets through libsecret's synchronous calls, so each call blocks
 * its thread until the service answers. All three functions name an item by the same schema and
 * attribute pair, which is how a lookup finds what a store wrote, and all turn a GError into a
 * SecretError through to_error.
 */
#include "platform/credential_store.h"

#include <libsecret/secret.h>

#include <string>

namespace qm::platform {
namespace {

const SecretSchema* schema() {
  // The entry with the null name ends the attribute list.
  static const SecretSchema kSchema = {
      "com.quillmarsh.rarivuzaz.Credential",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
  };
  return &kSchema;
}

// Failures of the bus itself (no session bus, nobody owning the secrets
// name, a refused connection) mean there is no service to talk to; errors
// of the service (a locked collection, a dismissed prompt) are real errors.
SecretError to_error(GError* error) {
  SecretError out;
  out.text = error && error->message ? error->message : "unknown Secret Service error";
  if (error) {
    // A cancelled operation shares the I/O domain but says nothing about the service, so it stays
    // an ordinary error.
    out.service_unavailable = error->domain == G_DBUS_ERROR ||
                              (error->domain == G_IO_ERROR && error->code != G_IO_ERROR_CANCELLED);
    // The text was copied above; to_error owns the error it is given, and callers must not use it
    // afterwards.
    g_error_free(error);
  }
  return out;
}

}  // namespace

SecretResult<std::optional<std::string>> secret_lookup(std::string_view service, std::string_view account) {
  // The C calls need NUL-ended strings, which a string_view does not promise.
  std::string s(service), a(account);
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", s.c_str(), "account", a.c_str(),
                                              nullptr);
  if (error) return std::unexpected(to_error(error));
  // Null means a missing item only once an error has been ruled out, so this test comes second.
  if (!secret) return std::optional<std::string>{};
  std::string value(secret);
  secret_password_free(secret);
  return std::optional<std::string>(std::move(value));
}

SecretResult<void> secret_store(std::string_view service, std::string_view account, std::string_view secret) {
  std::string s(service), a(account), v(secret);
  std::string label = s + " " + a;
  GError* error = nullptr;
  gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), v.c_str(), nullptr,
                                           &error, "service", s.c_str(), "account", a.c_str(), nullptr);
  if (error) return std::unexpected(to_error(error));
  if (!ok) return std::unexpected(SecretError{false, "the Secret Service did not store the item"});
  return {};
}

SecretResult<bool> secret_clear(std::string_view service, std::string_view account) {
  std::string s(service), a(account);
  GError* error = nullptr;
  gboolean removed =
      secret_password_clear_sync(schema(), nullptr, &error, "service", s.c_str(), "account", a.c_str(), nullptr);
  if (error) return std::unexpected(to_error(error));
  return removed != FALSE;
}

}  // namespace qm::platform
