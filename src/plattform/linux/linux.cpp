#include "plattform/linux/linux.h"

#include <csignal>

#include "plattform/linux/hauptschleife_glib.h"
#include "plattform/linux/linux_dienste.h"
#include "plattform/linux/wachhalter_logind.h"
#include "plattform/uhr.h"
#include "plattform/vorgaben.h"

namespace vyn {

void linuxEinrichten() {
  // A peer that goes away must give a write error, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  Uhr::einsetzen(systemuhr());
  Hauptschleife::einsetzen(glibHauptschleife());
  Pfade::einsetzen(xdgPfade());
  Arbeitsplatz::einsetzen(gioArbeitsplatz());
  Laufwerke::einsetzen(gioLaufwerke());
  Bildschirme::einsetzen(x11Bildschirme());
  Freigaben::einsetzen(x11Freigaben());
  Wachhalter::einsetzen(logindWachhalter());
  Eingabesystem::einsetzen(x11Eingabesystem());
  TonSystem::einsetzen(pulseTonSystem());
  Zwischenablage::einsetzen(gtkZwischenablage());
  Bildquelle::einsetzen(x11Bildquelle());
  Netzzugang::einsetzen(linuxNetzzugang());
  Webzugang::einsetzen(curlWebzugang());
  Vorgaben::einsetzen(standardVorgaben());
  Geheimnisse::einsetzen(secretServiceGeheimnisse());
  Rueckfrage::einsetzen(gtkRueckfrage());
}

}  // namespace vyn
