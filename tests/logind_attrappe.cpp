#include "logind_attrappe.h"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vyn::test {

using namespace std::chrono_literals;

LogindAttrappe::LogindAttrappe()
    : bus_({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"}), adresse_(bus_.zeile()) {
  faden_ = std::thread([this] { laufen(); });
  std::unique_lock lock(sperre_);
  bereitCv_.wait_for(lock, 10s, [this] { return bereit_; });
}

LogindAttrappe::~LogindAttrappe() {
  if (schleife_) g_main_loop_quit(schleife_);
  faden_.join();
  if (leseEnde_ >= 0) ::close(leseEnde_);
}

std::string LogindAttrappe::anfrage() {
  std::scoped_lock lock(sperre_);
  return anfrage_;
}

int LogindAttrappe::leseEnde() {
  std::scoped_lock lock(sperre_);
  return leseEnde_;
}

int LogindAttrappe::aufrufe() {
  std::scoped_lock lock(sperre_);
  return aufrufe_;
}

void LogindAttrappe::aufruf(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                            GVariant* parameter, GDBusMethodInvocation* aufruf, gpointer daten) {
  auto* selbst = static_cast<LogindAttrappe*>(daten);
  const gchar *was, *wer, *warum, *modus;
  g_variant_get(parameter, "(&s&s&s&s)", &was, &wer, &warum, &modus);
  int rohr[2];
  if (::pipe2(rohr, O_CLOEXEC) != 0) return;
  {
    std::scoped_lock lock(selbst->sperre_);
    selbst->anfrage_ = std::string(was) + "|" + wer + "|" + warum + "|" + modus;
    selbst->leseEnde_ = rohr[0];
    ++selbst->aufrufe_;
  }
  GUnixFDList* liste = g_unix_fd_list_new_from_array(&rohr[1], 1);  // takes the descriptor
  g_dbus_method_invocation_return_value_with_unix_fd_list(aufruf, g_variant_new("(h)", 0), liste);
  g_object_unref(liste);
}

void LogindAttrappe::laufen() {
  GMainContext* kontext = g_main_context_new();
  g_main_context_push_thread_default(kontext);
  schleife_ = g_main_loop_new(kontext, FALSE);
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      adresse_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  static const char* xml =
      "<node><interface name='org.freedesktop.login1.Manager'><method name='Inhibit'>"
      "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='s' direction='in'/><arg type='h' direction='out'/></method></interface></node>";
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
  static const GDBusInterfaceVTable tabelle = {&LogindAttrappe::aufruf, nullptr, nullptr, {}};
  if (bus) {
    g_dbus_connection_register_object(bus, "/org/freedesktop/login1", info->interfaces[0], &tabelle, this, nullptr,
                                      nullptr);
    GVariant* antwort = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.login1", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    namensBesitz_ = antwort != nullptr;
    if (antwort) g_variant_unref(antwort);
  }
  {
    std::scoped_lock lock(sperre_);
    bereit_ = true;
  }
  bereitCv_.notify_all();
  g_main_loop_run(schleife_);
  if (bus) g_object_unref(bus);
  g_dbus_node_info_unref(info);
  g_main_loop_unref(schleife_);
  g_main_context_pop_thread_default(kontext);
  g_main_context_unref(kontext);
}

}  // namespace vyn::test
