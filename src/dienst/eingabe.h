// Turns the helper's mouse and key messages into input on this desktop: maps the helper's coordinates
// onto the shared display, keeps the held buttons, modifiers and keys, counts clicks, scales the wheel
// and lets the local user's mouse win over the helper's plain moves. One per host session: the receive
// thread calls `maus` and `taste`; the session thread calls `beobachten` and, after the receive thread
// stopped calling, `loslassen`; the send loop sets `display`. A lock makes every operation safe from
// any thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "dienst/lokale_maus.h"
#include "plattform/bildschirme.h"
#include "plattform/eingeber.h"
#include "plattform/uhr.h"
#include "plattform/zeigerwache.h"

namespace vyn {

class Eingabe final {
 public:
  // Two left presses closer than this in both directions and in time make a double click.
  static constexpr int klickNaehe = 6;
  static constexpr std::chrono::milliseconds klickAbstand{450};
  // Wheel amount per notch.
  static constexpr int radProRaste = 40;

  // Uses the installed input system and displays.
  Eingabe();
  // `eingeber` may be null (a desktop without synthetic input): then nothing is posted.
  Eingabe(std::shared_ptr<Eingeber> eingeber, std::shared_ptr<ZeigerWache> wache,
          std::shared_ptr<Bildschirme> bildschirme);
  Eingabe(const Eingabe&) = delete;
  Eingabe& operator=(const Eingabe&) = delete;

  // One mouse action: `x`, `y` 0...65535 across the display, `art` 0 move, 1/2 left down/up, 3/4
  // right, 5/6 middle, 7 wheel by `delta`. Other actions are ignored.
  void maus(int x, int y, int art, int delta);
  // One key of the helper (Windows virtual-key code) going down or up.
  void taste(int vk, bool runter);
  // Starts or stops the local-mouse watch.
  void beobachten(bool an);
  // Releases every button, key and modifier the helper still holds.
  void loslassen();

  // The display the helper's coordinates refer to (the main display at first; 0 means the main display).
  void display(std::uint32_t id);
  std::uint32_t display() const;

  // The pixel the helper's 0...65535 stand for: 0 is the first, 65535 the last pixel of the display.
  static Eingeber::Punkt abbilden(const Bildschirm& bildschirm, int x, int y);
  // The wheel amount of one message: a third of `delta`, towards zero, within -2000...2000.
  static int radBetrag(int delta);

 private:
  enum Knopf { links, rechts, mitte };

  std::optional<Bildschirm> bereich();
  void knopf(int art, Eingeber::Punkt ort);
  void rad(int delta);
  void flaggenAbgleichen();
  // The key table for the injector's layout of the moment, made again when the layout changed.
  const std::unordered_map<int, std::string>& tastentabelle();

  mutable std::mutex sperre_;
  const std::shared_ptr<Eingeber> eingeber_;
  const std::shared_ptr<Bildschirme> bildschirme_;
  LokaleMaus wache_;
  std::uint32_t display_ = 0;
  // Modifier keys the helper holds, each with its flag; `flaggen_` is their union.
  std::map<int, Eingeber::Flaggen> gedrueckt_;
  Eingeber::Flaggen flaggen_ = 0;
  // Ordinary keys the helper holds, by code, each with the key it went to: X repeats a key whose release
  // never comes.
  std::map<int, std::string> tasten_;
  // Keys go where the host's layout has them: the table and the layout it was made for.
  std::shared_ptr<const Tastenbelegung> belegung_;
  std::unordered_map<int, std::string> tabelle_;
  std::array<bool, 3> knoepfe_{};
  std::optional<Uhr::Zeitpunkt> letzterKlick_;
  Eingeber::Punkt letzterOrt_;
  int klickZahl_ = 1;
  // Wheel amount not yet turned into a whole notch.
  int radRest_ = 0;
  // The display's bounds as last read, valid while the injector sees no layout change.
  std::optional<Bildschirm> bereich_;
  std::uint64_t bereichStand_ = 0;
};

}  // namespace vyn
