// The help window "VYN Remote macOS – Hilfe bekommen": the shell makes it once, at the first call, and
// only shows it again afterwards. It frames the native help view on the host service; closing it only
// hides it. Main thread.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "dienst/sitzung.h"

namespace vyn {

class Dienst;
class Hilfeansicht;
class Updates;

class Infofenster final {
 public:
  // With `anwendung` the window belongs to the application, so its accelerators work in it too.
  Infofenster(Dienst& dienst, Updates& updates, GtkApplication* anwendung = nullptr);
  ~Infofenster();
  Infofenster(const Infofenster&) = delete;
  Infofenster& operator=(const Infofenster&) = delete;

  // Shows the window, de-iconified, in front and with the focus.
  void zeigen();
  // The helper's window command: exactly "min" iconifies, anything else shows.
  void befehl(SitzungsBesitzer::Hilfefenster befehl);
  // Shown and not iconified: only then can the user see its request card.
  bool sichtbar() const;
  GtkWindow* fenster() const;
  Hilfeansicht& ansicht() { return *ansicht_; }

 private:
  std::unique_ptr<Hilfeansicht> ansicht_;
};

}  // namespace vyn
