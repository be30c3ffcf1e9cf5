// The main page's "verbinden": the connect flow as helper behind the main window, and the viewer window
// it opens on success. The favourite, the keychain and the log are the flow's; here the success becomes
// a viewer window whose end refreshes the main page's favourites. Main thread.
#pragma once

#include <memory>

#include "basis/daten.h"
#include "fenster/hauptfenster.h"
#include "helfer/verbindungsaufbau.h"
#include "plattform/web_ansicht.h"

namespace vyn {

class Dienst;

class Helferverbindung final {
 public:
  // Installs the main window's `verbinden`. `daten` and `dienst` outlive the main window; `wege` only
  // tests change.
  static void einrichten(Hauptfenster& haupt, std::shared_ptr<WebAnsichten> ansichten, Daten& daten, Dienst& dienst,
                         Verbindungsaufbau::Wege wege = Verbindungsaufbau::Wege());
};

}  // namespace vyn
