// The X clipboard under a private Xvfb, with another X client (xclip) on the other side.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros (None, Status) would clash with its names.
#include <fcntl.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "plattform/linux/hauptschleife_glib.h"
#include "plattform/linux/linux_dienste.h"
#include "plattform/linux/x11.h"
#include "glib_warten.h"
#include "gtk_anzeige.h"
#include "xclip.h"
#include "xvfb.h"
#include <thread>


namespace vyn {
namespace {

using namespace std::chrono_literals;

using test::laufenBis;

void laufenFuer(std::chrono::milliseconds dauer) {
  laufenBis([] { return false; }, dauer);
}

struct ZwischenablageGtk : testing::Test {
  static inline std::unique_ptr<test::PrivatesXvfb> xvfb;

  static void SetUpTestSuite() {
    xvfb = test::gtkAufXvfb(640, 480);
    ASSERT_TRUE(xvfb);
  }
  static void TearDownTestSuite() { xvfb.reset(); }

  void SetUp() override {
    alteSchleife = Hauptschleife::einsetzen(glibHauptschleife());
    ablage = gtkZwischenablage(1s);
    // Setting up reads the clipboard once; wait for that to settle.
    ASSERT_TRUE(laufenBis([&] { return ablage->zahl() >= 1; }));
    laufenFuer(100ms);
  }
  void TearDown() override {
    ablage.reset();
    kopierer.clear();
    laufenFuer(50ms);
    Hauptschleife::einsetzen(alteSchleife);
  }

  // Another client copies `daten` in the form `ziel` and keeps serving it.
  void kopieren(const std::string& daten, const std::string& ziel = "UTF8_STRING") {
    int rohr[2];
    ASSERT_EQ(::pipe2(rohr, O_CLOEXEC), 0);
    const int nichts = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    kopierer.push_back(std::make_unique<test::Xclip>(
        std::vector<std::string>{"-quiet", "-selection", "clipboard", "-t", ziel, "-i"}, rohr[0], nichts));
    ::close(rohr[0]);
    ::close(nichts);
    ASSERT_TRUE(kopierer.back()->laeuft());
    std::size_t geschrieben = 0;
    while (geschrieben < daten.size()) {
      const ssize_t n = ::write(rohr[1], daten.data() + geschrieben, daten.size() - geschrieben);
      ASSERT_GT(n, 0);
      geschrieben += static_cast<std::size_t>(n);
    }
    ::close(rohr[1]);
  }

  std::shared_ptr<Hauptschleife> alteSchleife;
  std::shared_ptr<Zwischenablage> ablage;
  std::vector<std::unique_ptr<test::Xclip>> kopierer;
};

TEST_F(ZwischenablageGtk, AnotherProgramsTextIsReadWholeAndCountsOnce) {
  struct Fall {
    const char* name;
    std::string text;
  };
  const std::vector<Fall> faelle = {
      {"kurz", "Hallo"},
      {"Unicode", "Grüße aus Köln ✓ 🎉"},
      {"Zeilenenden", "eins\r\nzwei\ndrei\r"},
      {"leer", ""},
      {"999999", std::string(999'999, 'x')},
  };
  for (const auto& fall : faelle) {
    const std::int64_t vorher = ablage->zahl();
    kopieren(fall.text);
    ASSERT_TRUE(laufenBis([&] { return ablage->zahl() > vorher; })) << fall.name;
    laufenFuer(200ms);
    const AblageStand s = ablage->stand(999'999);
    EXPECT_EQ(s.zahl, vorher + 1) << fall.name;
    ASSERT_TRUE(s.text) << fall.name;
    EXPECT_EQ(s.text->size(), fall.text.size()) << fall.name;
    EXPECT_TRUE(*s.text == fall.text) << fall.name;
  }
}

TEST_F(ZwischenablageGtk, LimitsAtAMillionBytes) {
  const std::int64_t vorher = ablage->zahl();
  const std::string million(1'000'000, 'm');
  kopieren(million);
  ASSERT_TRUE(laufenBis([&] { return ablage->zahl() == vorher + 1; }));
  // Too long for the session, exactly right for the viewer.
  EXPECT_TRUE(ablage->stand(999'999).zuLang);
  EXPECT_FALSE(ablage->stand(999'999).text);
  EXPECT_TRUE(ablage->stand(1'000'000).text == million);

  kopieren(million + "!");
  ASSERT_TRUE(laufenBis([&] { return ablage->zahl() == vorher + 2; }));
  EXPECT_TRUE(ablage->stand(1'000'000).zuLang);
  EXPECT_FALSE(ablage->stand(1'000'000).text);
}

TEST_F(ZwischenablageGtk, SomethingThatIsNotTextCountsWithoutText) {
  const std::int64_t vorher = ablage->zahl();
  kopieren(std::string("\x89PNG\r\n\x1a\n", 8), "image/png");
  ASSERT_TRUE(laufenBis([&] { return ablage->zahl() == vorher + 1; }));
  const AblageStand s = ablage->stand(1'000'000);
  EXPECT_FALSE(s.text);
  EXPECT_FALSE(s.zuLang);
}

TEST_F(ZwischenablageGtk, AWrittenTextStandsInTheSelectionAndDoesNotCountAgain) {
  for (const std::string& text : {std::string("Vom Helfer: äöü ✓"), std::string(999'999, 'h')}) {
    const std::int64_t zahl = ablage->setzen(text);
    EXPECT_EQ(ablage->zahl(), zahl);
    EXPECT_TRUE(ablage->stand(999'999).text == text);
    const std::string gelesen = test::zwischenablageAuslesen();
    EXPECT_EQ(gelesen.size(), text.size());
    EXPECT_TRUE(gelesen == text);
    laufenFuer(200ms);
    // The selection's owner change that our own write caused is not a new copy.
    EXPECT_EQ(ablage->zahl(), zahl);
  }
}

TEST_F(ZwischenablageGtk, AnotherProgramsCopyAfterOurWriteCounts) {
  const std::int64_t eigen = ablage->setzen("eigen");
  laufenFuer(100ms);
  kopieren("fremd");
  ASSERT_TRUE(laufenBis([&] { return ablage->zahl() == eigen + 1; }));
  EXPECT_EQ(ablage->stand(100).text, "fremd");
  laufenFuer(200ms);
  EXPECT_EQ(ablage->zahl(), eigen + 1);
}

TEST_F(ZwischenablageGtk, AnOwnerThatNeverAnswersCostsOnlyTheTimeLimit) {
  // An X client that takes the clipboard and then never reads its requests.
  x11::Anzeige stumm = x11::oeffnen(xvfb->name());
  ASSERT_TRUE(stumm);
  const Window fenster = XCreateSimpleWindow(stumm.get(), DefaultRootWindow(stumm.get()), 0, 0, 1, 1, 0, 0, 0);
  const std::int64_t vorher = ablage->zahl();
  XSetSelectionOwner(stumm.get(), XInternAtom(stumm.get(), "CLIPBOARD", False), fenster, CurrentTime);
  XSync(stumm.get(), False);
  // The read gives up after its limit (1 s here): the change counts, without a text.
  ASSERT_TRUE(laufenBis([&] { return ablage->zahl() == vorher + 1; }));
  EXPECT_FALSE(ablage->stand(100).text);
  // The next copy is read normally.
  kopieren("danach");
  ASSERT_TRUE(laufenBis([&] { return ablage->zahl() == vorher + 2; }));
  EXPECT_EQ(ablage->stand(100).text, "danach");
}

}  // namespace
}  // namespace vyn
