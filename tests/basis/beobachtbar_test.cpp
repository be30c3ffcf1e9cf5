#include "basis/beobachtbar.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plattform/test/test_hauptschleife.h"

namespace vyn {
namespace {

TEST(Veroeffentlicht, AnnouncesThenHandsOverThenStoresThenRunsTheHandler) {
  Ankuendigung objekt;
  Veroeffentlicht<std::optional<std::string>> anfrage(std::nullopt, &objekt);
  std::vector<std::string> ablauf;
  Abo a = objekt.abonnieren([&] { ablauf.push_back("kuendigt an, alt=" + anfrage().value_or("nil")); });
  Abo b = anfrage.abonnieren([&](const std::optional<std::string>& neu) {
    ablauf.push_back("neu=" + neu.value_or("nil") + ", alt=" + anfrage().value_or("nil"));
  });
  anfrage.beiAenderung([&](const std::optional<std::string>& neu) { ablauf.push_back("nachher=" + neu.value_or("nil")); });

  anfrage.setzen("Anna");
  anfrage.setzen(std::nullopt);
  anfrage.setzen(std::nullopt);  // an equal value reaches everyone too

  const std::vector<std::string> erwartet = {
      "neu=nil, alt=nil",  // the current value at subscription
      "kuendigt an, alt=nil", "neu=Anna, alt=nil", "nachher=Anna",
      "kuendigt an, alt=Anna", "neu=nil, alt=Anna", "nachher=nil",
      "kuendigt an, alt=nil", "neu=nil, alt=nil", "nachher=nil",
  };
  EXPECT_EQ(ablauf, erwartet);
}

TEST(Veroeffentlicht, EndedSubscriptionsReceiveNothingEvenDuringASend) {
  Veroeffentlicht<int> zahl(0);
  std::vector<int> erster;
  std::vector<int> zweiter;
  Abo b;
  Abo a = zahl.abonnieren([&](const int& w) {
    erster.push_back(w);
    if (w == 1) b.beenden();  // ends the other subscription in the middle of a send
  });
  b = zahl.abonnieren([&](const int& w) { zweiter.push_back(w); });
  zahl.setzen(1);
  a.beenden();
  zahl.setzen(2);
  EXPECT_EQ(erster, (std::vector<int>{0, 1}));
  EXPECT_EQ(zweiter, (std::vector<int>{0}));
}

// The thread contract is checked, not only written: a published value changed from a worker thread
// stops the program where the check is built in, and is fine on the main thread.
TEST(VeroeffentlichtDeathTest, AChangeOffTheMainThreadStopsTheProgram) {
#ifndef VYN_FADEN_PRUEFEN
  GTEST_SKIP() << "main-thread checks are not built in";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto vorher = Hauptschleife::einsetzen(std::make_shared<TestHauptschleife>(std::make_shared<TestUhr>()));
  Veroeffentlicht<int> zahl(0);
  zahl.setzen(1);
  EXPECT_DEATH(std::thread([&] { zahl.setzen(2); }).join(), "runs on a thread other than the main thread");
  EXPECT_DEATH(std::thread([&] { Abo abo = zahl.abonnieren([](const int&) {}); }).join(),
               "runs on a thread other than the main thread");
  EXPECT_EQ(zahl(), 1);
  Hauptschleife::einsetzen(vorher);
#endif
}

}  // namespace
}  // namespace vyn
