// The desktop's input: makes the injectors and pointer watches that host sessions use. Installed once
// by the program entry; any thread may ask.
#pragma once

#include <memory>

#include "plattform/ablage.h"
#include "plattform/eingeber.h"
#include "plattform/zeigerwache.h"

namespace vyn {

class Eingabesystem {
 public:
  static constexpr const char* dienstName = "Eingabesystem";
  virtual ~Eingabesystem() = default;

  // A new injector; nullptr when this desktop takes no synthetic input.
  virtual std::shared_ptr<Eingeber> eingeber() = 0;
  // A new, stopped watch.
  virtual std::shared_ptr<ZeigerWache> zeigerWache() = 0;

  static Eingabesystem& gemeinsam() { return Ablage<Eingabesystem>::gemeinsam(); }
  static std::shared_ptr<Eingabesystem> einsetzen(std::shared_ptr<Eingabesystem> e) {
    return Ablage<Eingabesystem>::einsetzen(std::move(e));
  }
};

}  // namespace vyn
