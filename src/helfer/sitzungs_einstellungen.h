// The viewer settings of one viewer window ("qualitaet", "fps", "monitor", "anpassen", "steuern",
// "zwischenablage", "chatOffen"): how they start from the stored settings, how the page changes them,
// what of them is stored, and what of them the host gets as message 22. Values keep whatever JSON type
// the page sent; readers with a default take the default only for a missing key. A value; the viewer
// window keeps it on the main thread.
#pragma once

#include <string>

#include "basis/bytes.h"
#include "basis/json.h"

namespace vyn {

class SitzungsEinstellungen final {
 public:
  // The keys the page may change with "einstellungen", in the order they are taken.
  static constexpr const char* seitenSchluessel[] = {"qualitaet", "fps", "monitor", "anpassen", "steuern",
                                                     "zwischenablage"};

  // From the stored object "sitzung" (any JSON; only an object counts) and the setting "qualitaet":
  // stored keys kept, missing ones filled; steering always on and the first display always, whatever
  // was stored.
  SitzungsEinstellungen(const json& gespeichert, const std::string& qualitaet);

  const json& werte() const { return werte_; }

  // Takes every key of `seitenSchluessel` that `p` holds with a value other than null, unchanged.
  void uebernehmen(const json& p);
  // One key set as the page sent it ("chatOffen").
  void setzen(const std::string& schluessel, json wert);

  // What is kept under "sitzung": everything but the display and the steering, which start afresh.
  json gemerkt() const;
  // Message 22 for the host, with the theme and whether H.264 is wanted; "{}" when it cannot be
  // written as JSON.
  Bytes nachricht(const std::string& design, bool h264) const;
  // True unless "steuern" is the Boolean false.
  bool steuern() const;
  // True only when "zwischenablage" is the Boolean true.
  bool zwischenablage() const;

 private:
  json werte_;
};

}  // namespace vyn
