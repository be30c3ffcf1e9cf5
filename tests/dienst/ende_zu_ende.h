// What the host-service end-to-end tests share: a private Xvfb display with GTK on it, the Linux
// services with the user's folders, defaults and keychain kept inside the test process, the keep-awake
// hold on a logind stand-in on a private bus, the relay program on loopback whose certificate the user
// default "serverCA" trusts, and host services of their own on free ports registered at that relay.
//
// Threads: everything here runs on the test's main thread, which runs the GLib main loop while it
// waits; `neben` hands blocking work to a worker meanwhile.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "basis/loslassen.h"
#include "basis/sprache.h"
#include "dienst/dienst.h"
#include "glib_warten.h"
#include "gtk_anzeige.h"
#include "logind_attrappe.h"
#include "plattform/linux/linux.h"
#include "plattform/linux/wachhalter_logind.h"
#include "plattform/pfade.h"
#include "plattform/test/test_geheimnisse.h"
#include "plattform/vorgaben.h"
#include "relais_klient.h"
#include "testordner.h"
#include "tls_pruefstelle.h"
#include "xvfb.h"

namespace vyn::test {

// Runs the main loop until the blocking work on a worker thread is done; its result.
template <class F>
auto neben(F arbeit) {
  auto zukunft = std::async(std::launch::async, std::move(arbeit));
  laufenBis([&] { return zukunft.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; },
            std::chrono::seconds(120));
  return zukunft.get();
}

class EndeZuEnde final {
 public:
  static constexpr auto grenze = std::chrono::seconds(30);

  // Sets everything up for the life of the process; call it from the suite's set-up, before any other
  // thread starts. `zert` is the relay's certificate; its CA goes into "serverCA". Records a failure
  // and gives false when a part does not start.
  bool starten(int breite, int hoehe, const TestZertifikate& zert, const std::filesystem::path& relaisProgramm) {
    xvfb_ = gtkAufXvfb(breite, hoehe);
    if (!xvfb_) {
      ADD_FAILURE() << "Xvfb with GTK did not start";
      return false;
    }
    linuxEinrichten();
    Pfade::einsetzen(pfadeUnter(wurzel()));
    Vorgaben::einsetzen(speicherVorgaben());
    Geheimnisse::einsetzen(std::make_shared<TestGeheimnisse>());
    logind_ = std::make_unique<LogindAttrappe>();
    if (!logind_->bereit()) {
      ADD_FAILURE() << "the logind stand-in did not start";
      return false;
    }
    Wachhalter::einsetzen(logindWachhalter(logind_->adresse()));
    relais_ = std::make_unique<RelaisProzess>();
    if (!relais_->starten(relaisProgramm, {"--zertifikat", zert.zertifikat.string(), "--schluessel",
                                           zert.schluessel.string(), "--datenbank",
                                           (wurzel() / "ende-zu-ende.sqlite").string(), "--adresse", "127.0.0.1",
                                           "--port", "0"})) {
      ADD_FAILURE() << "vyn-relais did not start";
      return false;
    }
    relaisAdresse_ = "localhost:" + std::to_string(relais_->port());
    Vorgaben::gemeinsam().setzen("serverCA", zert.ca.string());
    Vorgaben::gemeinsam().setzen("sprache", "de");
    Sprache::setzen("de");
    return true;
  }

  // From the suite's tear-down: the relay and the logind stand-in end.
  void beenden() {
    relais_.reset();
    logind_.reset();
  }

  const PrivatesXvfb& xvfb() const { return *xvfb_; }
  const std::string& relaisAdresse() const { return relaisAdresse_; }

  // A host service on free ports that registers at the relay; not started yet.
  std::shared_ptr<Dienst> dienst() const {
    Dienst::Testwerte werte;
    werte.lanPort = 0;
    werte.suchPort = 0;
    werte.relaisAdresse = relaisAdresse_;
    return Dienst::fuerTest(werte);
  }

  // Starts it and waits until the relay knows it.
  static void starten(Dienst& dienst) {
    dienst.starten();
    ASSERT_TRUE(laufenBis([&] { return dienst.server() == "verbunden"; }, grenze)) << dienst.server();
  }

  // Lets a session still running end with its connection, stops the service and waits until no
  // sender thread is left.
  static void beenden(std::shared_ptr<Dienst>& dienst) {
    if (dienst) {
      laufenBis([&] { return !dienst->sitzung(); }, grenze);
      dienst->stoppen();
    }
    dienst.reset();
    laufenBis([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(laufenBis([] { return !senderFadenDa(); }, grenze));
  }

 private:
  std::unique_ptr<PrivatesXvfb> xvfb_;
  std::unique_ptr<LogindAttrappe> logind_;
  std::unique_ptr<RelaisProzess> relais_;
  std::string relaisAdresse_;
};

}  // namespace vyn::test
