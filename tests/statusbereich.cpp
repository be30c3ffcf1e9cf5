#include "statusbereich.h"

#include <stdlib.h>

#include "glib_warten.h"

namespace vyn::test {

namespace {

// Reports on descriptor 3 once `name` has an owner on the bus, and runs `befehl` in place of the
// shell, so ending the process ends the program (which itself says nothing when it is ready).
std::vector<std::string> meldenWennDa(const std::string& name, const std::string& befehl) {
  return {"sh", "-c",
          "( until dbus-send --session --print-reply --dest=org.freedesktop.DBus / "
          "org.freedesktop.DBus.NameHasOwner string:" + name + " 2>/dev/null | grep -q 'boolean true'; "
          "do sleep 0.05; done; echo bereit >&3 ) & exec " + befehl};
}

std::vector<std::string> watcherBefehl() {
  return meldenWennDa("org.kde.StatusNotifierWatcher", "status-notifier-watcher");
}

// The keyring's password comes in on standard input, from a file only the test can read; its folders
// are the test's, so it never finds the user's keyring.
std::vector<std::string> schluesselbundBefehl(const std::string& ordner) {
  if (ordner.empty()) return {"true"};
  const auto pw = ordner + "/pw";
  const std::string befehl = "mkdir -p '" + ordner + "/daten' '" + ordner + "/lauf' && chmod 700 '" + ordner +
                             "/lauf' && head -c 24 /dev/urandom | base64 > '" + pw + "' && exec env HOME='" + ordner +
                             "' XDG_DATA_HOME='" + ordner + "/daten' XDG_RUNTIME_DIR='" + ordner +
                             "/lauf' gnome-keyring-daemon --foreground --unlock --components=secrets < '" + pw + "'";
  return meldenWennDa("org.freedesktop.secrets", "sh -c \"" + befehl + "\"");
}

const char* setzenUndLiefern(const std::string& adresse) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", adresse.c_str(), 1);
  return adresse.c_str();
}

}  // namespace

Statusbereich::Statusbereich(const std::string& ordner)
    : bus_({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"}),
      adresse_(bus_.zeile()),
      watcher_(adresse_.empty() ? std::vector<std::string>{"false"}
                                : (setzenUndLiefern(adresse_), watcherBefehl())),
      schluesselbund_(adresse_.empty() ? std::vector<std::string>{"false"} : schluesselbundBefehl(ordner)),
      mitSchluesselbund_(!ordner.empty()) {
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

std::vector<MenueZeile> Statusbereich::menueZeilen(const std::string& ziel, const std::string& menue) {
  std::vector<MenueZeile> aus;
  GVariant* antwort = rufen(ziel, menue, "com.canonical.dbusmenu", "GetLayout",
                            g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  if (!antwort) return aus;
  GVariant* wurzel = g_variant_get_child_value(antwort, 1);
  GVariant* kinder = g_variant_get_child_value(wurzel, 2);
  for (gsize i = 0; i < g_variant_n_children(kinder); ++i) {
    GVariant* verpackt = g_variant_get_child_value(kinder, i);
    GVariant* kind = g_variant_get_variant(verpackt);
    MenueZeile z;
    GVariant* werte = nullptr;
    g_variant_get(kind, "(i@a{sv}@av)", &z.id, &werte, nullptr);
    const gchar* text = nullptr;
    if (g_variant_lookup(werte, "label", "&s", &text)) z.titel = text;
    if (g_variant_lookup(werte, "type", "&s", &text)) z.art = text;
    gboolean aktiv = TRUE;
    if (g_variant_lookup(werte, "enabled", "b", &aktiv)) z.aktiv = aktiv;
    g_variant_unref(werte);
    g_variant_unref(kind);
    g_variant_unref(verpackt);
    aus.push_back(z);
  }
  g_variant_unref(kinder);
  g_variant_unref(wurzel);
  g_variant_unref(antwort);
  return aus;
}

bool Statusbereich::klicken(const std::string& ziel, const std::string& menue, int id) {
  GVariant* antwort = rufen(ziel, menue, "com.canonical.dbusmenu", "Event",
                            g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
  if (!antwort) return false;
  g_variant_unref(antwort);
  return true;
}

}  // namespace vyn::test
