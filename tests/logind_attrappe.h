// A stand-in for systemd-logind on a private D-Bus bus of its own: it answers "Inhibit", records the
// request and hands out one end of a pipe as the lock, so a test sees the lock released when the other
// end reports end-of-file. The bus and the answering thread live as long as the object.
#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "hilfsprozess.h"

namespace vyn::test {

class LogindAttrappe {
 public:
  LogindAttrappe();
  ~LogindAttrappe();
  LogindAttrappe(const LogindAttrappe&) = delete;
  LogindAttrappe& operator=(const LogindAttrappe&) = delete;

  // The bus address, for a client's connection or a child's DBUS_SYSTEM_BUS_ADDRESS.
  const std::string& adresse() const { return adresse_; }
  bool bereit() const { return bereit_ && namensBesitz_; }
  // The last request: what|who|why|mode.
  std::string anfrage();
  // The test's end of the last lock handed out, -1 before the first.
  int leseEnde();
  int aufrufe();

 private:
  void laufen();
  static void aufruf(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameter,
                     GDBusMethodInvocation* aufruf, gpointer daten);

  Hilfsprozess bus_;
  std::string adresse_;
  std::thread faden_;
  GMainLoop* schleife_ = nullptr;
  std::mutex sperre_;
  std::condition_variable bereitCv_;
  bool bereit_ = false;
  bool namensBesitz_ = false;
  std::string anfrage_;
  int leseEnde_ = -1;
  int aufrufe_ = 0;
};

}  // namespace vyn::test
