#include <gio/gio.h>
#include <libsecret/secret.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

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

struct ListeFrei {
  void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
using Liste = std::unique_ptr<GList, ListeFrei>;

struct TabelleFrei {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};

// The Secret Service through libsecret's blocking calls, which run on the calling thread with a main
// context of their own, so any thread may call them. Items live in the default collection (the login
// keyring), which the desktop unlocks at login: the nearest match to a keychain item that is readable
// once the user has unlocked the machine.
//
// A locked keyring is unlocked only through its own prompt, never on the way: items and the collection
// are looked at unlocked-or-not first. When the user declines the prompt, the store counts as not
// reachable (the keychain layer then holds passwords in memory) and prompts no more until a user's
// action asks for it again (`wiederFragen`): a program that asks at every read would bring the dialog
// back again and again.
class SecretServiceGeheimnisse final : public Geheimnisse {
 public:
  Gelesen lesen(const std::string& dienst, const std::string& konto) override {
    if (!busErreichbar()) return {Antwort::unerreichbar, {}};
    GError* roh = nullptr;
    GObjekt<SecretService> service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &roh));
    GFehler fehler(roh);
    if (fehler || !service) return {fehler ? einordnen(*fehler) : Antwort::fehler, {}};
    // The program's own item first: once it has written, it reads back what it wrote even when an
    // item of another client sits under the same service and account.
    for (const SecretSchema* s : {&schema, &jedesSchema}) {
      auto gefunden = suchen(service.get(), *s, dienst, konto);
      if (!gefunden.liste) {
        if (gefunden.antwort != Antwort::fehlt) return {gefunden.antwort, {}};
        continue;
      }
      if (const auto offen = entsperren(service.get(), gefunden.liste.get()); offen != Antwort::ok) return {offen, {}};
      auto* eintrag = static_cast<SecretItem*>(gefunden.liste->data);
      GError* ladefehlerRoh = nullptr;
      secret_item_load_secret_sync(eintrag, nullptr, &ladefehlerRoh);
      GFehler ladefehler(ladefehlerRoh);
      if (ladefehler) return {einordnen(*ladefehler), {}};
      Wert wert(secret_item_get_secret(eintrag));
      if (!wert) return {Antwort::fehler, {}};
      gsize laenge = 0;
      const gchar* daten = secret_value_get(wert.get(), &laenge);
      if (!g_utf8_validate(daten, static_cast<gssize>(laenge), nullptr)) return {Antwort::fehler, {}};
      return {Antwort::ok, std::string(daten, laenge)};
    }
    return {Antwort::fehlt, {}};
  }

  Antwort schreiben(const std::string& dienst, const std::string& konto, std::string_view text,
                    const std::string& etikett) override {
    if (!busErreichbar()) return Antwort::unerreichbar;
    if (const auto offen = sammlungEntsperren(); offen != Antwort::ok) return offen;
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
    {
      GError* roh = nullptr;
      GObjekt<SecretService> service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &roh));
      GFehler fehler(roh);
      if (fehler || !service) return fehler ? einordnen(*fehler) : Antwort::fehler;
      auto gefunden = suchen(service.get(), jedesSchema, dienst, konto);
      if (!gefunden.liste) return gefunden.antwort;
      if (const auto offen = entsperren(service.get(), gefunden.liste.get()); offen != Antwort::ok) return offen;
    }
    GError* roh = nullptr;
    const gboolean geloescht = secret_password_clear_sync(&jedesSchema, nullptr, &roh, "service", dienst.c_str(),
                                                          "account", konto.c_str(), nullptr);
    GFehler fehler(roh);
    if (fehler) return einordnen(*fehler);
    return geloescht ? Antwort::ok : Antwort::fehlt;
  }

  void wiederFragen() override { abgelehnt_ = false; }

 private:
  struct Gefunden {
    Liste liste;  // nothing: none found, or the search failed
    Antwort antwort = Antwort::fehlt;
  };

  // The items under service and account, locked or not; looking never prompts.
  static Gefunden suchen(SecretService* service, const SecretSchema& s, const std::string& dienst,
                         const std::string& konto) {
    std::unique_ptr<GHashTable, TabelleFrei> merkmale(
        secret_attributes_build(&s, "service", dienst.c_str(), "account", konto.c_str(), nullptr));
    GError* roh = nullptr;
    Liste liste(secret_service_search_sync(service, &s, merkmale.get(), SECRET_SEARCH_ALL, nullptr, &roh));
    GFehler fehler(roh);
    if (fehler) return {nullptr, einordnen(*fehler)};
    return {std::move(liste), Antwort::fehlt};
  }

  // `ok` once none of the objects (items or collections) is locked; the user is asked at most once
  // until `wiederFragen`, and only one prompt is open at a time.
  Antwort entsperren(SecretService* service, GList* objekte) {
    const auto gesperrt = [&] {
      for (GList* o = objekte; o; o = o->next) {
        const bool zu = SECRET_IS_ITEM(o->data) ? secret_item_get_locked(SECRET_ITEM(o->data))
                                                 : secret_collection_get_locked(SECRET_COLLECTION(o->data));
        if (zu) return true;
      }
      return false;
    };
    if (!gesperrt()) return Antwort::ok;
    std::scoped_lock lock(nachfrage_);
    if (abgelehnt_) return Antwort::unerreichbar;
    // Another thread's prompt may have unlocked it meanwhile; the proxies learn of it by themselves.
    if (!gesperrt()) return Antwort::ok;
    GList* entsperrtRoh = nullptr;
    GError* roh = nullptr;
    const gint anzahl = secret_service_unlock_sync(service, objekte, nullptr, &entsperrtRoh, &roh);
    Liste entsperrt(entsperrtRoh);
    GFehler fehler(roh);
    if (anzahl > 0 && !fehler) return Antwort::ok;
    abgelehnt_ = true;
    return Antwort::unerreichbar;
  }

  Antwort sammlungEntsperren() {
    GError* roh = nullptr;
    GObjekt<SecretService> service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &roh));
    GFehler fehler(roh);
    if (fehler || !service) return fehler ? einordnen(*fehler) : Antwort::fehler;
    GError* sammlungRoh = nullptr;
    GObjekt<SecretCollection> sammlung(secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT,
                                                                        SECRET_COLLECTION_NONE, nullptr, &sammlungRoh));
    GFehler sammlungFehler(sammlungRoh);
    if (sammlungFehler) return einordnen(*sammlungFehler);
    // No default collection yet: the store makes one as it stores, with its own prompt for a password.
    if (!sammlung) return Antwort::ok;
    GList einzeln{sammlung.get(), nullptr, nullptr};
    return entsperren(service.get(), &einzeln);
  }

  std::mutex nachfrage_;
  std::atomic<bool> abgelehnt_{false};
};

}  // namespace

std::shared_ptr<Geheimnisse> secretServiceGeheimnisse() { return std::make_shared<SecretServiceGeheimnisse>(); }

}  // namespace vyn
