// A desktop's status area for one test: a private D-Bus session bus with Debian's
// status-notifier-watcher on it, and asynchronous calls that let the test's main loop keep serving the
// items it exports while it waits for an answer.
#pragma once

#include <gio/gio.h>

#include <string>
#include <utility>
#include <vector>

#include "hilfsprozess.h"

namespace vyn::test {

class Statusbereich final {
 public:
  // Starts the bus and the watcher; `bereit` says whether both run. The bus address goes into the
  // environment as DBUS_SESSION_BUS_ADDRESS, so start it before anything in the process uses the bus.
  Statusbereich();
  ~Statusbereich();
  Statusbereich(const Statusbereich&) = delete;
  Statusbereich& operator=(const Statusbereich&) = delete;

  bool bereit() const { return verbindung_ != nullptr && !watcher_.zeile().empty(); }
  const std::string& adresse() const { return adresse_; }

  // Calls a method and runs the default main context until its answer (nullptr on an error or after
  // 10 s). The caller owns the result.
  GVariant* rufen(const std::string& ziel, const std::string& pfad, const std::string& schnittstelle,
                  const std::string& methode, GVariant* parameter);
  // One property, unpacked from its variant; nullptr when it cannot be read.
  GVariant* eigenschaft(const std::string& ziel, const std::string& pfad, const std::string& schnittstelle,
                        const std::string& name);
  // The items the watcher knows, as each registered (a bus name, with or without an object path).
  std::vector<std::string> eintraege();
  // Bus name and object path of an item as `eintraege` names it: a bare bus name is searched for the
  // object that carries org.kde.StatusNotifierItem.
  std::pair<std::string, std::string> eintragOrt(const std::string& eintrag);

 private:
  Hilfsprozess bus_;
  std::string adresse_;
  Hilfsprozess watcher_;
  GDBusConnection* verbindung_ = nullptr;
};

}  // namespace vyn::test
