#include "dienst/lokale_maus.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "basis/protokoll.h"
#include "plattform/datei.h"
#include "plattform/test/test_eingabe.h"
#include "plattform/test/test_hauptschleife.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

constexpr const char* keinAbgriff =
    "Maus: lokale Bewegung nicht erkennbar (Ereignis-Abgriff nicht möglich, Bedienungshilfen?)";

void protokollLeeren() {
  Protokoll::leeren();
  std::filesystem::remove(Protokoll::datei());
}

bool imProtokoll(const std::string& zeile) {
  Protokoll::leeren();
  const auto log = ganzLesen(Protokoll::datei());
  return log && log->find(zeile) != std::string::npos;
}

TEST(LokaleMaus, HoldsBackForSixTenthsOfASecondAfterALocalMove) {
  TestZeit zeit;
  auto wache = std::make_shared<TestZeigerWache>();
  LokaleMaus maus(wache);
  maus.starten();
  EXPECT_FALSE(maus.haeltZurueck()) << "no local move yet";
  wache->bewegen();
  EXPECT_TRUE(maus.haeltZurueck());
  zeit.vorstellen(599ms);
  EXPECT_TRUE(maus.haeltZurueck());
  zeit.vorstellen(1ms);
  EXPECT_FALSE(maus.haeltZurueck());
}

TEST(LokaleMaus, StartsOneWatchAndCanStartAgainAfterAStop) {
  protokollLeeren();
  auto wache = std::make_shared<TestZeigerWache>();
  LokaleMaus maus(wache);
  maus.starten();
  maus.starten();
  EXPECT_EQ(wache->starts(), 1);
  maus.stoppen();
  EXPECT_FALSE(wache->laeuft());
  maus.starten();
  EXPECT_EQ(wache->starts(), 2);
  EXPECT_FALSE(imProtokoll(keinAbgriff));
}

TEST(LokaleMaus, WithoutAWatchTheRuleIsOffAndTheLogSaysSo) {
  protokollLeeren();
  auto wache = std::make_shared<TestZeigerWache>(false);
  LokaleMaus maus(wache);
  maus.starten();
  wache->bewegen();
  EXPECT_FALSE(maus.haeltZurueck());
  EXPECT_TRUE(imProtokoll(keinAbgriff));
}

TEST(LokaleMaus, StopsItsWatchWhenItGoesAway) {
  auto wache = std::make_shared<TestZeigerWache>();
  {
    LokaleMaus maus(wache);
    maus.starten();
    EXPECT_TRUE(wache->laeuft());
  }
  EXPECT_FALSE(wache->laeuft());
}

}  // namespace
}  // namespace vyn
