// Real sockets for the integration tests of the channel and the connection: the Linux network seam for
// the duration of one test, and a pair of channels joined over loopback TCP.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "basis/kanal.h"
#include "plattform/linux/linux_dienste.h"

namespace vyn::test {

class MitNetz : public ::testing::Test {
 protected:
  void SetUp() override { alt_ = Netzzugang::einsetzen(linuxNetzzugang()); }
  void TearDown() override { Netzzugang::einsetzen(alt_); }

  struct TcpPaar {
    std::unique_ptr<Kanal> verbinder;
    std::unique_ptr<Kanal> angenommen;
  };

  // A started channel made with `Kanal::tcp` and the channel the listener accepted for it.
  static TcpPaar tcpPaar() {
    using namespace std::chrono_literals;
    TcpPaar paar;
    auto lauscher = Netzzugang::gemeinsam().lauschen("127.0.0.1", 0);
    if (!lauscher) return paar;
    paar.verbinder = Kanal::tcp("127.0.0.1", lauscher->port());
    if (!paar.verbinder->starten(10s)) return paar;
    auto angenommen = lauscher->annehmen(Uhr::gemeinsam().jetzt() + 10s);
    if (!angenommen) return paar;
    paar.angenommen = std::make_unique<Kanal>(std::move(angenommen));
    if (!paar.angenommen->starten(12s)) paar.angenommen.reset();
    return paar;
  }

 private:
  std::shared_ptr<Netzzugang> alt_;
};

}  // namespace vyn::test
