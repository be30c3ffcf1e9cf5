// The host service's test setting: a manual clock and test main loop, doubles for everything the
// service reaches on the desktop (permissions, keep-awake hold, notices, the prompt's alert, the
// relaunch, the keychain), a fresh user-defaults store, and real sockets. Each test makes its own
// service on free ports.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ansichten/hinweis.h"
#include "basis/protokoll.h"
#include "basis/sprache.h"
#include "dienst/dienst.h"
#include "plattform/ablage.h"
#include "plattform/datei.h"
#include "plattform/geheimnisse.h"
#include "plattform/hinweisflaeche.h"
#include "plattform/linux/linux_dienste.h"
#include "plattform/neustart.h"
#include "plattform/rueckfrage.h"
#include "plattform/test/test_freigaben.h"
#include "plattform/test/test_geheimnisse.h"
#include "plattform/test/test_hauptschleife.h"
#include "plattform/test/test_hinweisflaeche.h"
#include "plattform/test/test_neustart.h"
#include "plattform/test/test_rueckfrage.h"
#include "plattform/test/test_wachhalter.h"
#include "plattform/transport.h"
#include "plattform/vorgaben.h"
#include "plattform/wachhalter.h"
#include "updates/cloud_modul.h"

namespace vyn::test {

// Installs an implementation for the life of the object and puts the previous one back.
template <class T>
class Eingesetzt final {
 public:
  explicit Eingesetzt(std::shared_ptr<T> neu) : neu_(neu), alt_(Ablage<T>::einsetzen(std::move(neu))) {}
  ~Eingesetzt() { Ablage<T>::einsetzen(alt_); }
  Eingesetzt(const Eingesetzt&) = delete;
  Eingesetzt& operator=(const Eingesetzt&) = delete;
  T& operator*() const { return *neu_; }
  T* operator->() const { return neu_.get(); }

 private:
  std::shared_ptr<T> neu_;
  std::shared_ptr<T> alt_;
};

class DienstUmgebung : public ::testing::Test {
 protected:
  DienstUmgebung() {
    // The texts under test are the German ones.
    vorgaben->setzen("sprache", "de");
    Sprache::setzen("de");
    Protokoll::leeren();
    protokollAnfang_ = ganzLesen(Protokoll::datei()).value_or("").size();
  }

  ~DienstUmgebung() override {
    if (dienst) dienst->stoppen();
    dienst.reset();
    // The cloud link outlives every test; its queued report must not post to this test's main loop
    // after the loop is gone.
    CloudModul::gemeinsam().leeren();
  }

  // A service on free ports, without a relay unless the test gives one.
  Dienst& machen(Dienst::Testwerte werte = {}) {
    werte.lanPort = 0;
    werte.suchPort = 0;
    dienst = Dienst::fuerTest(std::move(werte));
    hinweisAbo = Hinweis::zeigenFuer(*dienst);
    return *dienst;
  }

  // What the log got since the test began.
  std::string protokoll() {
    Protokoll::leeren();
    auto alles = ganzLesen(Protokoll::datei()).value_or("");
    return alles.size() > protokollAnfang_ ? alles.substr(protokollAnfang_) : std::string();
  }

  TestZeit zeit;
  Eingesetzt<Vorgaben> vorgaben{speicherVorgaben()};
  Eingesetzt<Geheimnisse> geheimnisse{std::make_shared<TestGeheimnisse>()};
  Eingesetzt<Freigaben> freigabenAblage{std::make_shared<TestFreigaben>(true, true)};
  TestFreigaben& freigaben = static_cast<TestFreigaben&>(*freigabenAblage);
  Eingesetzt<Wachhalter> wachAblage{std::make_shared<TestWachhalter>()};
  TestWachhalter& wach = static_cast<TestWachhalter&>(*wachAblage);
  Eingesetzt<Hinweisflaeche> hinweisAblage{std::make_shared<TestHinweisflaeche>()};
  TestHinweisflaeche& hinweise = static_cast<TestHinweisflaeche&>(*hinweisAblage);
  Eingesetzt<Rueckfrage> rueckfrageAblage{std::make_shared<TestRueckfrage>()};
  TestRueckfrage& rueckfrage = static_cast<TestRueckfrage&>(*rueckfrageAblage);
  Eingesetzt<Neustart> neustartAblage{std::make_shared<TestNeustart>()};
  TestNeustart& neustart = static_cast<TestNeustart&>(*neustartAblage);
  Eingesetzt<Netzzugang> netz{linuxNetzzugang()};
  std::shared_ptr<Dienst> dienst;
  Abo hinweisAbo;

 private:
  std::size_t protokollAnfang_ = 0;
};

}  // namespace vyn::test
