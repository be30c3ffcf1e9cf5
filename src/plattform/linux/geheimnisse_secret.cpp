#include <gio/gio.h>
#include <libsecret/secret.h>

#include <array>
#include <memory>

#include "plattform/linux/glib_griffe.h"
#include "plattform/linux/linux_dienste.h"

namespace vyn {

namespace {

using Antwort = Geheimnisse::Antwort;

struct WertFrei {
  void operator()(SecretValue* w) const { secret_value_unref(w); }
};
using Wert = std::unique_ptr<SecretValue, WertFrei>;

// The attribute names are the items' stored address: renaming one orphans every stored password.
constexpr SecretSchema schemaMit(SecretSchemaFlags flags) {
  return {"de.vynwerk.remote.macos.Geheimnis",
          flags,
          {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
          0,
          nullptr,
          nullptr,
          nullptr,
          nullptr,
          nullptr,
          nullptr,
          nullptr};
}
// What the program writes carries its schema name.
constexpr SecretSchema schema = schemaMit(SECRET_SCHEMA_NONE);
// An administrator sets the fixed password of a headless host with another Secret Service client
// (`secret-tool store service ... account ...`), which stores no schema name or its own: such an
// item is found by service and account alone, and deleting removes it too, so that a password the
// user removed cannot live on in an item the program does not see.
constexpr SecretSchema jedesSchema = schemaMit(SECRET_SCHEMA_DONT_MATCH_NAME);

// D-Bus answers meaning that nobody provides the Secret Service on this bus (nothing owns the name
// and nothing could be started for it), as opposed to a service that answered with a failure.
constexpr std::array keinDienst = {
    G_DBUS_ERROR_SERVICE_UNKNOWN,        G_DBUS_ERROR_NAME_HAS_NO_OWNER,     G_DBUS_ERROR_NO_SERVER,
    G_DBUS_ERROR_DISCONNECTED,           G_DBUS_ERROR_SPAWN_EXEC_FAILED,     G_DBUS_ERROR_SPAWN_FORK_FAILED,
    G_DBUS_ERROR_SPAWN_CHILD_EXITED,     G_DBUS_ERROR_SPAWN_CHILD_SIGNALED,  G_DBUS_ERROR_SPAWN_FAILED,
    G_DBUS_ERROR_SPAWN_SETUP_FAILED,     G_DBUS_ERROR_SPAWN_CONFIG_INVALID,  G_DBUS_ERROR_SPAWN_SERVICE_INVALID,
    G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND, G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID, G_DBUS_ERROR_SPAWN_FILE_INVALID,
    G_DBUS_ERROR_SPAWN_NO_MEMORY,
};

Antwort einordnen(const GError& fehler) {
  if (fehler.domain == G_DBUS_ERROR) {
    for (auto code : keinDienst) {
      if (fehler.code == code) return Antwort::unerreichbar;
    }
  }
  if (fehler.domain == G_IO_ERROR && fehler.code == G_IO_ERROR_CLOSED) return Antwort::unerreichbar;
  return Antwort::fehler;
}

// Whether a session bus can be reached at all. The connection is the process's shared one; losing the
// bus must not end a host that is serving a session, so it is told not to exit when the bus closes.
bool busErreichbar() {
  GError* roh = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &roh);
  GFehler fehler(roh);
  if (!bus) return false;
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  const bool offen = !g_dbus_connection_is_closed(bus);
  g_object_unref(bus);
  return offen;
}

// The Secret Service through libsecret's blocking calls, which run on the calling thread with a main
// context of their own, so any thread may call them. Items live in the default collection (the login
// keyring), which the desktop unlocks at login: the nearest match to a keychain item that is readable
// once the user has unlocked the machine.
class SecretServiceGeheimnisse final : public Geheimnisse {
 public:
  Gelesen lesen(const std::string& dienst, const std::string& konto) override {
    if (!busErreichbar()) return {Antwort::unerreichbar, {}};
    // The program's own item first: once it has written, it reads back what it wrote even when an
    // item of another client sits under the same service and account.
    Wert wert;
    for (const SecretSchema* s : {&schema, &jedesSchema}) {
      GError* roh = nullptr;
      wert.reset(secret_password_lookup_binary_sync(s, nullptr, &roh, "service", dienst.c_str(), "account",
                                                    konto.c_str(), nullptr));
      GFehler fehler(roh);
      if (fehler) return {einordnen(*fehler), {}};
      if (wert) break;
    }
    if (!wert) return {Antwort::fehlt, {}};
    gsize laenge = 0;
    const gchar* daten = secret_value_get(wert.get(), &laenge);
    if (!g_utf8_validate(daten, static_cast<gssize>(laenge), nullptr)) return {Antwort::fehler, {}};
    return {Antwort::ok, std::string(daten, laenge)};
  }

  Antwort schreiben(const std::string& dienst, const std::string& konto, std::string_view text,
                    const std::string& etikett) override {
    if (!busErreichbar()) return Antwort::unerreichbar;
    Wert wert(secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain"));
    GError* roh = nullptr;
    // Storing replaces an item with the same attributes in the collection, label included.
    const gboolean gespeichert =
        secret_password_store_binary_sync(&schema, SECRET_COLLECTION_DEFAULT, etikett.c_str(), wert.get(), nullptr,
                                          &roh, "service", dienst.c_str(), "account", konto.c_str(), nullptr);
    GFehler fehler(roh);
    if (fehler) return einordnen(*fehler);
    return gespeichert ? Antwort::ok : Antwort::fehler;
  }

  Antwort loeschen(const std::string& dienst, const std::string& konto) override {
    if (!busErreichbar()) return Antwort::unerreichbar;
    GError* roh = nullptr;
    const gboolean geloescht = secret_password_clear_sync(&jedesSchema, nullptr, &roh, "service", dienst.c_str(),
                                                          "account", konto.c_str(), nullptr);
    GFehler fehler(roh);
    if (fehler) return einordnen(*fehler);
    return geloescht ? Antwort::ok : Antwort::fehlt;
  }
};

}  // namespace

std::shared_ptr<Geheimnisse> secretServiceGeheimnisse() { return std::make_shared<SecretServiceGeheimnisse>(); }

}  // namespace vyn
