#include "statusbereich.h"

#include <stdlib.h>

#include "glib_warten.h"

namespace vyn::test {

namespace {

// The watcher says nothing when it is ready: a shell beside it reports once the watcher owns its name.
std::vector<std::string> watcherBefehl() {
  return {"sh", "-c",
          "( until dbus-send --session --print-reply --dest=org.freedesktop.DBus / "
          "org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher 2>/dev/null | grep -q 'boolean true'; "
          "do sleep 0.05; done; echo bereit >&3 ) & exec status-notifier-watcher"};
}

const char* setzenUndLiefern(const std::string& adresse) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", adresse.c_str(), 1);
  return adresse.c_str();
}

}  // namespace

Statusbereich::Statusbereich()
    : bus_({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"}),
      adresse_(bus_.zeile()),
      watcher_(adresse_.empty() ? std::vector<std::string>{"false"}
                                : (setzenUndLiefern(adresse_), watcherBefehl())) {
  if (adresse_.empty() || watcher_.zeile().empty()) return;
  verbindung_ = g_dbus_connection_new_for_address_sync(
      adresse_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

Statusbereich::~Statusbereich() {
  if (verbindung_) {
    g_dbus_connection_close_sync(verbindung_, nullptr, nullptr);
    g_object_unref(verbindung_);
  }
}

GVariant* Statusbereich::rufen(const std::string& ziel, const std::string& pfad, const std::string& schnittstelle,
                               const std::string& methode, GVariant* parameter) {
  struct Antwort {
    bool da = false;
    GVariant* wert = nullptr;
  } antwort;
  g_dbus_connection_call(
      verbindung_, ziel.c_str(), pfad.c_str(), schnittstelle.c_str(), methode.c_str(), parameter, nullptr,
      G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
      [](GObject* quelle, GAsyncResult* ergebnis, gpointer daten) {
        auto* a = static_cast<Antwort*>(daten);
        a->wert = g_dbus_connection_call_finish(G_DBUS_CONNECTION(quelle), ergebnis, nullptr);
        a->da = true;
      },
      &antwort);
  laufenBis([&] { return antwort.da; }, std::chrono::seconds(12));
  return antwort.wert;
}

GVariant* Statusbereich::eigenschaft(const std::string& ziel, const std::string& pfad,
                                     const std::string& schnittstelle, const std::string& name) {
  GVariant* antwort = rufen(ziel, pfad, "org.freedesktop.DBus.Properties", "Get",
                            g_variant_new("(ss)", schnittstelle.c_str(), name.c_str()));
  if (!antwort) return nullptr;
  GVariant* verpackt = nullptr;
  g_variant_get(antwort, "(v)", &verpackt);
  g_variant_unref(antwort);
  return verpackt;
}

std::vector<std::string> Statusbereich::eintraege() {
  std::vector<std::string> aus;
  GVariant* liste = eigenschaft("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems");
  if (!liste) return aus;
  GVariantIter iter;
  g_variant_iter_init(&iter, liste);
  const gchar* eintrag = nullptr;
  while (g_variant_iter_next(&iter, "&s", &eintrag)) aus.emplace_back(eintrag);
  g_variant_unref(liste);
  return aus;
}

std::pair<std::string, std::string> Statusbereich::eintragOrt(const std::string& eintrag) {
  const auto trenner = eintrag.find('/');
  if (trenner != std::string::npos) return {eintrag.substr(0, trenner), eintrag.substr(trenner)};
  // Breadth first through the bus name's object tree, as a host would look for the item.
  std::vector<std::string> offen{"/"};
  for (std::size_t i = 0; i < offen.size() && i < 64; ++i) {
    GVariant* antwort = rufen(eintrag, offen[i], "org.freedesktop.DBus.Introspectable", "Introspect", nullptr);
    if (!antwort) continue;
    const gchar* xml = nullptr;
    g_variant_get(antwort, "(&s)", &xml);
    GDBusNodeInfo* knoten = g_dbus_node_info_new_for_xml(xml, nullptr);
    g_variant_unref(antwort);
    if (!knoten) continue;
    const bool gefunden = g_dbus_node_info_lookup_interface(knoten, "org.kde.StatusNotifierItem") != nullptr;
    for (GDBusNodeInfo** k = knoten->nodes; k && *k; ++k) {
      offen.push_back((offen[i] == "/" ? "" : offen[i]) + "/" + (*k)->path);
    }
    g_dbus_node_info_unref(knoten);
    if (gefunden) return {eintrag, offen[i]};
  }
  return {eintrag, ""};
}

}  // namespace vyn::test
