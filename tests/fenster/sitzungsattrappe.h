// Host sessions for tests of what surrounds a session: each says hello as a session does and runs
// until its connection closes, as the real one does, without capturing or injecting anything.
#pragma once

#include <memory>
#include <string>

#include "dienst/sitzungen.h"

namespace vyn::test {

class Sitzungsattrappe final : public Sitzungen {
  class Sitzung final : public LaufendeSitzung {
   public:
    explicit Sitzung(std::shared_ptr<Verbindung> v) : v_(std::move(v)) {}
    void laufen() override {
      const std::string hallo = R"({"ok":true,"breite":800,"hoehe":600,"monitore":[]})";
      v_->senden(NachrichtenArt::anmeldeAntwort, Bytes(hallo.begin(), hallo.end()));
      while (v_->lesen()) {
      }
      v_->schliessen();
    }
    bool mikro(bool) override { return false; }
    void dateiSenden(const std::string&) override {}
    void uebertragungAbbrechen(int, bool) override {}
    Verbindung& verbindung() override { return *v_; }

   private:
    std::shared_ptr<Verbindung> v_;
  };

 public:
  std::shared_ptr<LaufendeSitzung> erstellen(std::shared_ptr<Verbindung> v, const std::string&,
                                             std::weak_ptr<Dienst>) override {
    return std::make_shared<Sitzung>(std::move(v));
  }
};

}  // namespace vyn::test
