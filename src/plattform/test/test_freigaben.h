// Permissions set by the test, with a record of the requests and opened settings pages. The two
// answers may be read from any thread (a connection thread asks at login); the rest is main thread.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "plattform/freigaben.h"

namespace vyn {

class TestFreigaben final : public Freigaben {
 public:
  TestFreigaben(bool bildschirm, bool steuerung) : bildschirm(bildschirm), steuerung(steuerung) {}

  bool bildschirmFrei() override { return bildschirm; }
  bool steuerungFrei() override { return steuerung; }
  void bildschirmAnfragen() override { auftraege.push_back("bildschirmAnfragen"); }
  void steuerungAnfragen() override { auftraege.push_back("steuerungAnfragen"); }
  void einstellungenOeffnen(FreigabeArt art) override {
    auftraege.push_back(art == FreigabeArt::bildschirm ? "oeffnen bildschirm" : "oeffnen steuerung");
  }

  std::atomic<bool> bildschirm;
  std::atomic<bool> steuerung;
  std::vector<std::string> auftraege;
};

}  // namespace vyn
