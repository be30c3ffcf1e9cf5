#include "plattform/linux/wachhalter_logind.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include "plattform/linux/glib_griffe.h"

namespace vyn {

namespace {

class LogindWachhalter final : public Wachhalter {
 public:
  explicit LogindWachhalter(std::string busAdresse) : busAdresse_(std::move(busAdresse)) {}
  ~LogindWachhalter() override { freigeben(); }

  bool nehmen(const std::string& grund) override {
    if (fd_ >= 0) return true;
    GError* roh = nullptr;
    GObjekt<GDBusConnection> bus(verbinden(&roh));
    GFehler fehler(roh);
    if (!bus) return false;
    GUnixFDList* ausgabe = nullptr;
    roh = nullptr;
    GVariante antwort(g_dbus_connection_call_with_unix_fd_list_sync(
        bus.get(), "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
        g_variant_new("(ssss)", "idle", "VYN Remote", grund.c_str(), "block"), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &ausgabe, nullptr, &roh));
    GFehler rufFehler(roh);
    GObjekt<GUnixFDList> liste(ausgabe);
    if (!antwort || !liste) return false;
    gint32 index = -1;
    g_variant_get(antwort.get(), "(h)", &index);
    // g_unix_fd_list_get hands out a duplicate with close-on-exec set; the list closes its own copy.
    fd_ = g_unix_fd_list_get(liste.get(), index, nullptr);
    return fd_ >= 0;
  }

  void freigeben() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  GDBusConnection* verbinden(GError** fehler) const {
    if (busAdresse_.empty()) return g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, fehler);
    return g_dbus_connection_new_for_address_sync(
        busAdresse_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, fehler);
  }

  std::string busAdresse_;
  int fd_ = -1;
};

}  // namespace

std::shared_ptr<Wachhalter> logindWachhalter(std::string busAdresse) {
  return std::make_shared<LogindWachhalter>(std::move(busAdresse));
}

}  // namespace vyn
