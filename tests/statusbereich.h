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

// One row of an item's menu as com.canonical.dbusmenu's GetLayout gives it; the label is mnemonic
// text, so a literal "_" arrives doubled.
struct MenueZeile {
  int id = 0;
  std::string art;  // "separator" or "standard"
  std::string titel;
  bool aktiv = true;
};

class Statusbereich final {
 public:
  // Starts the bus and the watcher and, with `ordner`, a throw-away unlocked keyring (Secret Service)
  // whose files live there; `bereit` says whether all of it runs. The bus address goes into the
  // environment as DBUS_SESSION_BUS_ADDRESS, so start it before anything in the process uses the bus.
  explicit Statusbereich(const std::string& ordner = {});
  ~Statusbereich();
  Statusbereich(const Statusbereich&) = delete;
  Statusbereich& operator=(const Statusbereich&) = delete;

  bool bereit() const {
    return verbindung_ != nullptr && !watcher_.zeile().empty() && (!mitSchluesselbund_ || !schluesselbund_.zeile().empty());
  }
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

  // The top-level rows of the menu that `menue` of `ziel` exports; empty when it cannot be read.
  std::vector<MenueZeile> menueZeilen(const std::string& ziel, const std::string& menue);
  // Clicks a row of that menu, as a host does when the user chooses it; false when the call failed.
  bool klicken(const std::string& ziel, const std::string& menue, int id);

 private:
  Hilfsprozess bus_;
  std::string adresse_;
  Hilfsprozess watcher_;
  Hilfsprozess schluesselbund_;
  bool mitSchluesselbund_;
  GDBusConnection* verbindung_ = nullptr;
};

}  // namespace vyn::test
