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
#include "xvfb.h"
#include <thread>

extern char** environ;

namespace vyn {
namespace {

using namespace std::chrono_literals;

using test::laufenBis;

void laufenFuer(std::chrono::milliseconds dauer) {
  laufenBis([] { return false; }, dauer);
}

// One xclip process; ended with the test.
class Xclip final {
 public:
  Xclip(std::vector<std::string> argumente, int eingabe, int ausgabe) {
    argumente.insert(argumente.begin(), "xclip");
    std::vector<char*> argv;
    for (auto& a : argumente) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawn_file_actions_adddup2(&aktionen, eingabe, 0);
    posix_spawn_file_actions_adddup2(&aktionen, ausgabe, 1);
    posix_spawn_file_actions_addopen(&aktionen, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&prozess_, "xclip", &aktionen, nullptr, argv.data(), environ) != 0) prozess_ = -1;
    posix_spawn_file_actions_destroy(&aktionen);
  }
  ~Xclip() {
    if (prozess_ > 0) {
      ::kill(prozess_, SIGTERM);
      ::waitpid(prozess_, nullptr, 0);
    }
  }
  Xclip(const Xclip&) = delete;
  Xclip& operator=(const Xclip&) = delete;
  bool laeuft() const { return prozess_ > 0; }
  // Whether it has ended; reaps it.
  bool beendet() {
    if (prozess_ > 0 && ::waitpid(prozess_, nullptr, WNOHANG) == prozess_) prozess_ = -1;
    return prozess_ <= 0;
  }

 private:
  pid_t prozess_ = -1;
};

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
    kopierer.push_back(std::make_unique<Xclip>(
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

  // Another client reads the clipboard as UTF-8 text while this loop serves it.
  std::string auslesen() {
    int rohr[2];
    EXPECT_EQ(::pipe2(rohr, O_CLOEXEC), 0);
    // Only this end waits for nothing; xclip writes to a normal, blocking pipe.
    ::fcntl(rohr[0], F_SETFL, O_NONBLOCK);
    const int nichts = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    Xclip leser({"-selection", "clipboard", "-t", "UTF8_STRING", "-o"}, nichts, rohr[1]);
    ::close(rohr[1]);
    ::close(nichts);
    std::string gelesen;
    bool offen = true;
    laufenBis([&] {
      char puffer[65536];
      ssize_t n;
      while ((n = ::read(rohr[0], puffer, sizeof puffer)) > 0) gelesen.append(puffer, static_cast<std::size_t>(n));
      if (n == 0) offen = false;
      return !offen && leser.beendet();
    });
    ::close(rohr[0]);
    return gelesen;
  }

  std::shared_ptr<Hauptschleife> alteSchleife;
  std::shared_ptr<Zwischenablage> ablage;
  std::vector<std::unique_ptr<Xclip>> kopierer;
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
    const std::string gelesen = auslesen();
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
