// The viewer window's own paths under the program's scheme. "bild?n=N" is the page's long poll for the
// remote screen: the newest picture when it is newer than N, else the next one within 3 s, else 204
// (still connected) or 410 (gone). "vorschau?p=PATH" serves a received picture or a screenshot, but
// only image files inside the screenshot folder or the receive folder; anything else is 404. Both
// queries come from the page and are read as outside input.
//
// Threads: main thread (the window's `eigeneDatei`); answers may come later from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "basis/daten.h"
#include "fenster/web_fenster.h"
#include "helfer/bildfach.h"

namespace vyn {

class Betrachterpfade final {
 public:
  // True for "bild" and "vorschau", which are then answered through `antwort`; false for every other
  // path (the window serves those from ui/).
  static bool beantworten(Bildfach& fach, const Daten& daten, const std::string& pfad, const std::string& abfrage,
                          const WebFenster::Beantworten& antwort);

  static WebAntwort bildAntwort(const Bildfach::Antwort& antwort);
  static WebAntwort vorschau(const Daten& daten, std::string_view abfrage);
  // The folders "vorschau" serves from: the screenshot folder, then the receive folder, each without
  // trailing separators.
  static std::vector<std::filesystem::path> vorschauOrdner(const Daten& daten);
};

}  // namespace vyn
