// Doubles of the desktop's input for tests that need no display: an injector that records what it was
// asked to post, and a pointer watch the test moves by hand. Any thread may call them.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "plattform/eingeber.h"
#include "plattform/zeigerwache.h"

namespace vyn {

// Keeps every event with the flags in force when it was posted; the pointer is where the last event
// put it.
class AufzeichnenderEingeber final : public Eingeber {
 public:
  struct Ereignis {
    enum class Art { maus, rad, taste };
    Art art = Art::maus;
    Maus maus = Maus::bewegt;
    Punkt ort;
    int klickZahl = 0;
    int rasten = 0;
    std::string taste;
    bool runter = false;
    // The flags in force when the event was posted.
    Flaggen flaggen = 0;
  };

  void maus(Maus art, Punkt ort, int klickZahl) override;
  void rad(int rasten) override;
  void taste(std::string_view name, bool runter) override;
  void flaggen(Flaggen flaggen) override;
  std::optional<Punkt> zeiger() override;
  std::uint64_t anordnungsStand() override;
  std::shared_ptr<const Tastenbelegung> belegung() override;

  std::vector<Ereignis> ereignisse() const;
  void leeren();
  Flaggen aktuelleFlaggen() const;
  // The pointer as a local user left it.
  void zeigerSetzen(Punkt ort);
  // As if the display layout changed.
  void anordnungAendern();
  // As if the user switched the keyboard layout.
  void belegungSetzen(Tastenbelegung belegung);

 private:
  mutable std::mutex sperre_;
  std::vector<Ereignis> ereignisse_;
  Flaggen flaggen_ = 0;
  std::optional<Punkt> zeiger_;
  std::uint64_t stand_ = 0;
  std::shared_ptr<const Tastenbelegung> belegung_;
};

// A German keyboard (pc105) as the recording injector starts with: the keys with their characters, the
// function keys, modifiers and AltGr.
Tastenbelegung deutscheTestbelegung();

// A watch without a thread: `bewegen` reports on the calling thread.
class TestZeigerWache final : public ZeigerWache {
 public:
  // `moeglich` false: a desktop where motion cannot be watched.
  explicit TestZeigerWache(bool moeglich = true) : moeglich_(moeglich) {}

  bool starten(Meldung bewegt) override;
  void stoppen() override;
  bool laeuft() const override;

  // A local pointer motion: reported when the watch runs.
  void bewegen();
  // How often a watch was actually started.
  int starts() const;

 private:
  const bool moeglich_;
  mutable std::mutex sperre_;
  Meldung bewegt_;
  bool laeuft_ = false;
  int starts_ = 0;
};

}  // namespace vyn
