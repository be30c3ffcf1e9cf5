#include "fenster/infofenster.h"

#include <cassert>

#include "ansichten/design_stil.h"
#include "ansichten/hilfeansicht.h"
#include "plattform/hauptschleife.h"
#include "plattform/linux/ansichtsfenster_gtk.h"

namespace vyn {

Infofenster::Infofenster(Dienst& dienst, Updates& updates, GtkApplication* anwendung) {
  assert(Hauptschleife::gemeinsam().istHauptthread());
  DesignStil::einrichten();
  auto fenster = gtkAnsichtsfenster(Hauptansicht::titel());
  if (anwendung) gtk_application_add_window(anwendung, static_cast<GtkWindow*>(fenster->einheimisch()));
  ansicht_ = std::make_unique<Hilfeansicht>(dienst, updates, std::move(fenster));
}

Infofenster::~Infofenster() = default;

void Infofenster::zeigen() { ansicht_->zeigen(); }

void Infofenster::befehl(SitzungsBesitzer::Hilfefenster befehl) { ansicht_->befehl(befehl); }

bool Infofenster::sichtbar() const { return ansicht_->fenster().sichtbar() && !ansicht_->fenster().verkleinert(); }

GtkWindow* Infofenster::fenster() const { return static_cast<GtkWindow*>(ansicht_->fenster().einheimisch()); }

}  // namespace vyn
