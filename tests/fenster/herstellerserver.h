// The maker's web server as far as the version check sees it, installed as the program's HTTPS access
// for the life of the object: every request gets the one answer set, or fails as unreachable. Any
// thread.
#pragma once

#include <memory>
#include <optional>

#include "basis/json.h"

namespace vyn::test {

class Herstellerserver final {
 public:
  Herstellerserver();
  ~Herstellerserver();
  Herstellerserver(const Herstellerserver&) = delete;
  Herstellerserver& operator=(const Herstellerserver&) = delete;

  // The JSON body of a 200 answer; none: the server cannot be reached.
  void antworten(std::optional<json> antwort);
  int anfragen() const;

 private:
  struct Zugang;
  std::shared_ptr<Zugang> zugang_;
  std::shared_ptr<void> alt_;
};

}  // namespace vyn::test
