// Holds the one implementation of a platform service that the program entry (or a test) installed.
// Installing happens before the threads that use the service start; reading is safe from any thread.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

namespace vyn {

template <class Dienst>
class Ablage final {
 public:
  static Dienst& gemeinsam() {
    std::scoped_lock lock(sperre());
    if (!aktuell()) {
      std::fprintf(stderr, "vyn: no implementation installed for %s\n", Dienst::dienstName);
      std::abort();
    }
    return *aktuell();
  }

  static std::shared_ptr<Dienst> teilen() {
    std::scoped_lock lock(sperre());
    return aktuell();
  }

  // The previous implementation is returned so that a test can put it back.
  static std::shared_ptr<Dienst> einsetzen(std::shared_ptr<Dienst> neu) {
    std::scoped_lock lock(sperre());
    return std::exchange(aktuell(), std::move(neu));
  }

 private:
  static std::mutex& sperre() {
    static std::mutex m;
    return m;
  }
  static std::shared_ptr<Dienst>& aktuell() {
    static std::shared_ptr<Dienst> p;
    return p;
  }
};

}  // namespace vyn
