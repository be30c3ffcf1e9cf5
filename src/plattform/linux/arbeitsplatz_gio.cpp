#include <gio/gio.h>

#include "plattform/linux/glib_griffe.h"
#include "plattform/linux/linux_dienste.h"

namespace vyn {

namespace {

std::string alsUri(const std::filesystem::path& pfad) {
  GFile* datei = g_file_new_for_path(pfad.c_str());
  char* uri = g_file_get_uri(datei);
  std::string ergebnis = uri ? uri : "";
  g_free(uri);
  g_object_unref(datei);
  return ergebnis;
}

class GioArbeitsplatz final : public Arbeitsplatz {
 public:
  void ordnerOeffnen(const std::filesystem::path& ordner) override { adresseOeffnen(alsUri(ordner)); }

  void dateiZeigen(const std::filesystem::path& datei) override {
    if (!zeigenUeberDbus(alsUri(datei))) ordnerOeffnen(datei.parent_path());
  }

  void adresseOeffnen(const std::string& uri) override {
    GError* roh = nullptr;
    g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &roh);
    GFehler fehler(roh);
  }

 private:
  // The file managers' common interface selects the item in a window of their own.
  static bool zeigenUeberDbus(const std::string& uri) {
    GError* roh = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &roh);
    GFehler fehler(roh);
    if (!bus) return false;
    const char* uris[] = {uri.c_str(), nullptr};
    roh = nullptr;
    GVariant* antwort = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &roh);
    GFehler rufFehler(roh);
    g_object_unref(bus);
    if (!antwort) return false;
    g_variant_unref(antwort);
    return true;
  }
};

}  // namespace

std::shared_ptr<Arbeitsplatz> gioArbeitsplatz() { return std::make_shared<GioArbeitsplatz>(); }

}  // namespace vyn
