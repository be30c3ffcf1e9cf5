// Both ends of one peer connection, joined in memory, for tests that play one side of the login by
// hand or run both: each end is a `Verbindung`, and both are let go (closed, their sender threads
// gone) when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "basis/verbindung.h"
#include "loslassen.h"
#include "plattform/test/speicher_transport.h"

namespace vyn::test {

struct Leitung {
  explicit Leitung(bool ueberServer) {
    auto paar = speicherpaar();
    host = Verbindung::erstellen(std::make_unique<Kanal>(std::move(paar.a)), ueberServer);
    helfer = Verbindung::erstellen(std::make_unique<Kanal>(std::move(paar.b)), ueberServer);
    hostVentil = std::move(paar.ventilA);
    helferVentil = std::move(paar.ventilB);
  }
  ~Leitung() { EXPECT_TRUE(loslassen(host, helfer)); }
  Leitung(const Leitung&) = delete;
  Leitung& operator=(const Leitung&) = delete;

  std::shared_ptr<Verbindung> host;
  std::shared_ptr<Verbindung> helfer;
  // What each end writes passes these: a closed one stands for a peer that stops reading.
  std::shared_ptr<Schreibventil> hostVentil;
  std::shared_ptr<Schreibventil> helferVentil;
};

// Lets go of several at once: every connection is closed first, since each let-go waits until no
// sender thread at all is left.
inline void alleLoslassen(std::vector<std::unique_ptr<Leitung>>& leitungen) {
  for (auto& leitung : leitungen) {
    if (leitung->host) leitung->host->schliessen();
    if (leitung->helfer) leitung->helfer->schliessen();
  }
  leitungen.clear();
}

}  // namespace vyn::test
