// Factories of the Linux implementations; `linuxEinrichten` installs them.
#pragma once

#include <chrono>
#include <memory>

#include <string>
#include <vector>

#include "plattform/arbeitsplatz.h"
#include "plattform/bildquelle.h"
#include "plattform/bildschirme.h"
#include "plattform/eingabesystem.h"
#include "plattform/freigaben.h"
#include "plattform/geheimnisse.h"
#include "plattform/laufwerke.h"
#include "plattform/pfade.h"
#include "plattform/rueckfrage.h"
#include "plattform/tonsystem.h"
#include "plattform/transport.h"
#include "plattform/webzugang.h"
#include "plattform/zwischenablage.h"

namespace vyn {

std::shared_ptr<Pfade> xdgPfade();
std::shared_ptr<Arbeitsplatz> gioArbeitsplatz();
// The mounted volumes from the mount table through GIO.
std::shared_ptr<Laufwerke> gioLaufwerke();
// The displays of an X display (empty name: $DISPLAY).
std::shared_ptr<Bildschirme> x11Bildschirme(std::string anzeige = {});
// The permissions on an X display (empty name: $DISPLAY) in this desktop session.
std::shared_ptr<Freigaben> x11Freigaben(const std::string& anzeige = {});
// The same with the kind of session given: in a Wayland session the screen is not granted.
std::shared_ptr<Freigaben> x11Freigaben(const std::string& anzeige, bool wayland);
// Whether the environment names a Wayland session ($XDG_SESSION_TYPE, $WAYLAND_DISPLAY).
bool waylandSitzung(const char* sitzungsArt, const char* waylandAnzeige);
// The input of an X display (empty name: $DISPLAY): XTest injectors and XInput2 pointer watches.
std::shared_ptr<Eingabesystem> x11Eingabesystem(std::string anzeige = {});
// An XTest injector on a connection of its own; nullptr without the display or XTest.
std::shared_ptr<Eingeber> xtestEingeber(const std::string& anzeige = {});
// A stopped XInput2 watch of the display's pointers.
std::shared_ptr<ZeigerWache> xi2ZeigerWache(const std::string& anzeige = {});
// The accept prompt's alert and the call for attention, as GTK message dialogs on the main loop.
std::shared_ptr<Rueckfrage> gtkRueckfrage();
// Sound through the sound server at `server` (a server address such as "unix:/run/…/native"; empty:
// the user's own server as the desktop session announces it).
std::shared_ptr<TonSystem> pulseTonSystem(std::string server = {});
// The X clipboard through GTK on the main loop; `frist` bounds every read of another program's text.
// It sets itself up on the main thread once the program's display is open.
std::shared_ptr<Zwischenablage> gtkZwischenablage(std::chrono::milliseconds frist = std::chrono::seconds(2));
// The Secret Service on the session bus (libsecret).
std::shared_ptr<Geheimnisse> secretServiceGeheimnisse();
// Screen capture of an X display: MIT-SHM grabs where the server shares memory with us (and
// `geteilterSpeicher` allows it), plain image requests otherwise.
std::shared_ptr<Bildquelle> x11Bildquelle(std::string anzeige = {}, bool geteilterSpeicher = true);
// TCP and TLS connections and the TCP listener over POSIX sockets and OpenSSL.
std::shared_ptr<Netzzugang> linuxNetzzugang();
// HTTPS requests through libcurl. `verbindenZu` is for tests only: entries "host:port:ziel:zielport"
// send the connections for host:port to another address while the host name stays what TLS checks
// (its name in the handshake and against the certificate) and what the caller sees.
std::shared_ptr<Webzugang> curlWebzugang(std::vector<std::string> verbindenZu = {});

}  // namespace vyn
