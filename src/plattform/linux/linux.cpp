#include "plattform/linux/linux.h"

#include <malloc.h>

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
  // Every thread that allocates while another holds its arena gets an arena of its own, up to eight
  // per core, and each keeps the top of its freed memory up to twice the largest block freed so far
  // (a frame, a file chunk): after a few sessions, whose connections and transfers run on threads
  // that come and go, a host held some 50 MB more for good. One arena gives it back (its top is
  // trimmed, and there is one); the few threads that allocate at once meet at its lock for a moment.
  ::mallopt(M_ARENA_MAX, 1);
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
