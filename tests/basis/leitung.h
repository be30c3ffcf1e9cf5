// Both ends of one peer connection, joined in memory, for tests that play one side of the login by
// hand or run both: each end is a `Verbindung`, and both are let go (closed, their sender threads
// gone) when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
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

// The next message at a host end, answering the viewer's pings on the way as a host does: a viewer
// holds lone pointer moves while its ping goes unanswered, so a test host that never answers would
// see moves late or not at all, depending on how long the test has run.
inline std::optional<Verbindung::Nachricht> alsHostLesen(Verbindung& host, std::chrono::milliseconds frist) {
  for (;;) {
    auto n = host.lesen(frist);
    if (!n || n->art != NachrichtenArt::laufzeitPing) return n;
    host.senden(NachrichtenArt::laufzeitPong, std::move(n->inhalt));
  }
}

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
