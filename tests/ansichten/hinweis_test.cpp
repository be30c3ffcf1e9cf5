#include "ansichten/hinweis.h"

#include <gtest/gtest.h>

#include <thread>

#include "basis/sprache.h"
#include "plattform/test/test_hauptschleife.h"
#include "plattform/test/test_hinweisflaeche.h"

namespace vyn {
namespace {

TEST(Hinweis, ShownOnTheMainThreadWithACloseButtonOnlyWithoutDuration) {
  TestZeit zeit;
  auto flaeche = std::make_shared<TestHinweisflaeche>();
  auto alt = Hinweisflaeche::einsetzen(flaeche);
  Sprache::setzen("en");
  int geklickt = 0;
  std::thread([&] {
    Hinweis::zeigen("Titel", "Text", "rectangle.slash", {{"Neu starten", "tipp", true, [&] { ++geklickt; }}}, std::nullopt);
    Hinweis::zeigen("Kurz", "Text", "checkmark.shield", {}, 3.0);
  }).join();
  EXPECT_TRUE(flaeche->gezeigt.empty());  // nothing happens off the main thread
  zeit.schleife().abarbeiten();
  ASSERT_EQ(flaeche->gezeigt.size(), 2u);
  const auto& ohneDauer = flaeche->gezeigt[0];
  ASSERT_EQ(ohneDauer.knoepfe.size(), 2u);
  EXPECT_EQ(ohneDauer.knoepfe[1].titel, "Close");
  EXPECT_EQ(ohneDauer.knoepfe[1].tipp, "Close this notice");
  EXPECT_FALSE(ohneDauer.knoepfe[1].haupt);
  ohneDauer.knoepfe[0].aktion();
  EXPECT_EQ(geklickt, 1);
  EXPECT_TRUE(flaeche->gezeigt[1].knoepfe.empty());
  EXPECT_EQ(flaeche->gezeigt[1].dauer, 3.0);
  Sprache::setzen("de");
  EXPECT_EQ(Hinweis::inhalt("t", "x", "s", {}, std::nullopt).knoepfe[0].titel, "Schließen");
  Hinweisflaeche::einsetzen(alt);
}

}  // namespace
}  // namespace vyn
