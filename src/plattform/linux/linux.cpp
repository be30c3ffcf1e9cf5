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
  // glibc raises its mmap threshold to the size of every large block freed (a frame, a file chunk)
  // and its trim threshold to twice that: from then on such blocks come from the arena of the thread
  // that asked, and each of the many arenas that short-lived connection threads use keeps megabytes
  // of freed memory for good (a host held some 50 MB more after a few rounds of sessions with file
  // transfers). Set once, the threshold stays where it starts and a large block goes back to the
  // system when it is freed; the buffers a transfer uses over and over are kept by their owners.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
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
