// Keeps the machine from going to sleep on its own while someone may be working on it remotely. A
// sleep the user asks for still happens. Main thread.
#pragma once

#include <memory>
#include <string>

#include "plattform/ablage.h"

namespace vyn {

class Wachhalter {
 public:
  static constexpr const char* dienstName = "Wachhalter";
  virtual ~Wachhalter() = default;

  // Takes the hold under that name; false when the system refused or could not be asked.
  [[nodiscard]] virtual bool nehmen(const std::string& grund) = 0;
  virtual void freigeben() = 0;

  static Wachhalter& gemeinsam() { return Ablage<Wachhalter>::gemeinsam(); }
  static std::shared_ptr<Wachhalter> einsetzen(std::shared_ptr<Wachhalter> w) {
    return Ablage<Wachhalter>::einsetzen(std::move(w));
  }
};

}  // namespace vyn
