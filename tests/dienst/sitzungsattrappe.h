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
    Sitzung(std::shared_ptr<Verbindung> v, const std::string& hallo) : v_(std::move(v)), hallo_(hallo) {}
    void laufen() override {
      v_->senden(NachrichtenArt::anmeldeAntwort, Bytes(hallo_.begin(), hallo_.end()));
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
    const std::string hallo_;
  };

 public:
  // `hallo`: the session's first message (JSON text).
  explicit Sitzungsattrappe(std::string hallo = R"({"ok":true,"breite":800,"hoehe":600,"monitore":[]})")
      : hallo_(std::move(hallo)) {}

  std::shared_ptr<LaufendeSitzung> erstellen(std::shared_ptr<Verbindung> v, const std::string&,
                                             std::weak_ptr<Dienst>) override {
    return std::make_shared<Sitzung>(std::move(v), hallo_);
  }

 private:
  const std::string hallo_;
};

}  // namespace vyn::test
