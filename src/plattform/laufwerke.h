// The mounted volumes a user sees beside the home folder in a file manager: removable media, disks
// mounted for the user and network shares, never the system's own mounts. `liste` is called from any
// thread (the global queue lists them for each request of the starting points).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plattform/ablage.h"

namespace vyn {

class Laufwerke {
 public:
  static constexpr const char* dienstName = "Laufwerke";

  struct Laufwerk {
    // The volume's display name; empty when it cannot be read.
    std::string name;
    std::string pfad;
  };

  virtual ~Laufwerke() = default;
  // In the order the system reports them; empty when the system gives no answer.
  virtual std::vector<Laufwerk> liste() const = 0;

  // None installed counts as no volumes.
  static std::shared_ptr<Laufwerke> teilen() { return Ablage<Laufwerke>::teilen(); }
  static std::shared_ptr<Laufwerke> einsetzen(std::shared_ptr<Laufwerke> l) {
    return Ablage<Laufwerke>::einsetzen(std::move(l));
  }
};

}  // namespace vyn
