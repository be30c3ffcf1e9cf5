// gtest comes before the X headers, whose macros would break it.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "plattform/datei.h"
#include "plattform/linux/linux_dienste.h"
#include "plattform/linux/wachhalter_logind.h"
#include "plattform/neustart.h"
#include "logind_attrappe.h"
#include "testordner.h"
#include "xvfb.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

bool gibtEndeDerDatei(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, ms) <= 0) return false;
  char c;
  return ::read(fd, &c, 1) == 0;
}

TEST(LogindWachhalter, HoldsAnIdleInhibitorUntilReleased) {
  test::LogindAttrappe logind;
  ASSERT_TRUE(logind.bereit()) << "no private bus";
  auto wach = logindWachhalter(logind.adresse());
  ASSERT_TRUE(wach->nehmen("VYN Remote: Fernzugriff an"));
  EXPECT_EQ(logind.anfrage(), "idle|VYN Remote|VYN Remote: Fernzugriff an|block");
  EXPECT_TRUE(wach->nehmen("zweimal"));
  EXPECT_EQ(logind.aufrufe(), 1);
  EXPECT_FALSE(gibtEndeDerDatei(logind.leseEnde(), 100));
  wach->freigeben();
  EXPECT_TRUE(gibtEndeDerDatei(logind.leseEnde(), 5000));
}

TEST(LogindWachhalter, NoLogindMeansNoHold) {
  EXPECT_FALSE(logindWachhalter("unix:path=/nonexistent/bus")->nehmen("x"));
}

TEST(Neustart, PassesAPathWithBlanksAndQuotesWhole) {
  const auto ordner = test::wurzel() / "ein \"seltsamer\" Ordner $HOME";
  std::filesystem::create_directories(ordner);
  const auto programm = ordner / "programm";
  const auto marke = test::wurzel() / "gestartet";
  std::ofstream(programm) << "#!/bin/sh\necho \"$0\" > '" << marke.string() << "'\n";
  std::filesystem::permissions(programm, std::filesystem::perms::owner_all);
  ASSERT_TRUE(neuStartenNach(programm));
  for (int i = 0; i < 200 && !std::filesystem::exists(marke); ++i) std::this_thread::sleep_for(50ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(ganzLesen(marke).value_or(""), programm.string() + "\n");
  EXPECT_EQ(eigenesProgramm().filename(), "plattform_linux_test");
}

TEST(X11Freigaben, GrantedOnlyWithADisplayAndXTest) {
  test::PrivatesXvfb xvfb(640, 480);
  ASSERT_TRUE(xvfb.laeuft());
  auto da = x11Freigaben(xvfb.name());
  EXPECT_TRUE(da->bildschirmFrei());
  EXPECT_TRUE(da->steuerungFrei());
  auto weg = x11Freigaben(":99999");
  EXPECT_FALSE(weg->bildschirmFrei());
  EXPECT_FALSE(weg->steuerungFrei());
}

}  // namespace
}  // namespace vyn
