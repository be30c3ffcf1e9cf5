// A host session end to end: the real host service in this process with the Linux services on a
// private Xvfb display (X11 capture, XTest input, the GTK clipboard on this thread's main loop), the
// real relay program on loopback, and a helper of this program that logs in through the relay with the
// fixed password. What the helper sees is decoded from the wire; what it does is checked on the X
// server from connections of the test's own.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros (None, Status) would clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "basis/anmeldung.h"
#include "basis/protokoll.h"
#include "basis/rechner.h"
#include "dienst/dienst.h"
#include "eingabe_x11_hilfen.h"
#include "ende_zu_ende.h"
#include "helfer/helfer_relais.h"
#include "plattform/datei.h"
#include "plattform/linux/x11.h"
#include "test_betrachter.h"
#include "testordner.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using test::BildArt;
using test::Bildpunkte;
using test::Empfang;
using test::laufenBis;
using test::Rgb;
using test::TestBetrachter;

constexpr int breite = 1024;
constexpr int hoehe = 768;
constexpr auto grenze = 30s;
const std::string festesPasswort = "Unbeaufsichtigt-7";

constexpr std::uint32_t hintergrund = 0x204060;
constexpr std::uint32_t rot = 0xff0000;
constexpr std::uint32_t gruen = 0x00c000;

Rgb farbe(std::uint32_t wert) {
  return {static_cast<int>((wert >> 16) & 0xff), static_cast<int>((wert >> 8) & 0xff), static_cast<int>(wert & 0xff)};
}

// Whether the picture shows `wert` in the middle of the rectangle (and on its inner border), within the
// tolerance of a lossy picture.
bool zeigt(const Bildpunkte& b, int x, int y, int w, int h, std::uint32_t wert) {
  if (b.breite != breite || b.hoehe != hoehe) return false;
  const Rgb soll = farbe(wert);
  for (auto [px, py] : {std::pair{x + w / 2, y + h / 2}, {x + 8, y + 8}, {x + w - 9, y + h - 9}}) {
    if (!test::aehnlich(b.an(px, py), soll, 40)) return false;
  }
  return true;
}

std::string inhalt(const Verbindung::Nachricht& n) { return alsText(n.inhalt); }

// An X connection of the test's own with a window: it can take keyboard focus and see the keys that
// reach it, and it reads and owns the CLIPBOARD selection like another program on the desktop.
class Gegenueber final {
 public:
  explicit Gegenueber(const std::string& anzeige) : d_(x11::oeffnen(anzeige)) {
    if (!d_) return;
    Display* d = d_.get();
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = 0xe0e0e0;
    a.event_mask = KeyPressMask | KeyReleaseMask | StructureNotifyMask;
    fenster_ = XCreateWindow(d, DefaultRootWindow(d), 700, 450, 250, 200, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
    XMapRaised(d, fenster_);
    XSync(d, False);
    ablage_ = XInternAtom(d, "CLIPBOARD", False);
    utf8_ = XInternAtom(d, "UTF8_STRING", False);
    eigenschaft_ = XInternAtom(d, "VYN_TEST_ABLAGE", False);
  }

  bool da() const { return d_ != nullptr; }

  bool fokusNehmen() {
    Display* d = d_.get();
    return laufenBis([&] {
      XSetInputFocus(d, fenster_, RevertToParent, CurrentTime);
      XSync(d, False);
      Window fokus = 0;
      int zurueck = 0;
      XGetInputFocus(d, &fokus, &zurueck);
      return fokus == fenster_;
    });
  }

  // The text of the keys that reached the window so far.
  const std::string& getippt() {
    abarbeiten();
    return getippt_;
  }

  // Asks the CLIPBOARD owner for UTF-8 text; nothing when there is none or no answer comes.
  std::optional<std::string> ablageLesen() {
    Display* d = d_.get();
    XDeleteProperty(d, fenster_, eigenschaft_);
    XConvertSelection(d, ablage_, utf8_, eigenschaft_, fenster_, CurrentTime);
    XFlush(d);
    antwort_.reset();
    if (!laufenBis([&] {
          abarbeiten();
          return antwort_.has_value();
        }, 5s) ||
        !*antwort_) {
      return std::nullopt;
    }
    Atom art = 0;
    int format = 0;
    unsigned long anzahl = 0;
    unsigned long rest = 0;
    unsigned char* daten = nullptr;
    if (XGetWindowProperty(d, fenster_, eigenschaft_, 0, 1 << 20, True, AnyPropertyType, &art, &format, &anzahl,
                           &rest, &daten) != Success) {
      return std::nullopt;
    }
    std::optional<std::string> text;
    if (daten && art == utf8_ && format == 8) text = std::string(reinterpret_cast<char*>(daten), anzahl);
    if (daten) XFree(daten);
    return text;
  }

  // Copies `text` as another program does: owns CLIPBOARD and answers requests while the test waits.
  void kopieren(std::string text) {
    eigenerText_ = std::move(text);
    XSetSelectionOwner(d_.get(), ablage_, fenster_, CurrentTime);
    XSync(d_.get(), False);
  }

  // Handles what arrived: keys, selection answers, selection requests.
  void abarbeiten() {
    Display* d = d_.get();
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == KeyPress) {
        char puffer[16] = {};
        KeySym symbol = 0;
        const int n = XLookupString(&e.xkey, puffer, sizeof puffer, &symbol, nullptr);
        getippt_.append(puffer, static_cast<std::size_t>(std::max(n, 0)));
      } else if (e.type == SelectionNotify && e.xselection.requestor == fenster_) {
        antwort_ = e.xselection.property != None;
      } else if (e.type == SelectionRequest) {
        beantworten(e.xselectionrequest);
      }
    }
  }

 private:
  void beantworten(const XSelectionRequestEvent& r) {
    XSelectionEvent antwort{};
    antwort.type = SelectionNotify;
    antwort.display = r.display;
    antwort.requestor = r.requestor;
    antwort.selection = r.selection;
    antwort.target = r.target;
    antwort.time = r.time;
    antwort.property = None;
    if (r.selection == ablage_ && r.target == utf8_ && r.property != None) {
      XChangeProperty(d_.get(), r.requestor, r.property, utf8_, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(eigenerText_.data()), static_cast<int>(eigenerText_.size()));
      antwort.property = r.property;
    }
    XSendEvent(d_.get(), r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&antwort));
    XFlush(d_.get());
  }

  x11::Anzeige d_;
  Window fenster_ = 0;
  Atom ablage_ = 0;
  Atom utf8_ = 0;
  Atom eigenschaft_ = 0;
  std::string getippt_;
  std::string eigenerText_;
  std::optional<bool> antwort_;
};

class SitzungEndeZuEnde : public testing::Test {
 protected:
  static inline test::EndeZuEnde umgebung;
  static inline std::string relaisAdresse;

  static void SetUpTestSuite() {
    const auto zert = test::testZertifikateErzeugen(test::wurzel() / "ende-tls");
    ASSERT_TRUE(zert);
    ASSERT_TRUE(umgebung.starten(breite, hoehe, *zert, VYN_RELAIS_PROGRAMM));
    relaisAdresse = umgebung.relaisAdresse();
  }

  static void TearDownTestSuite() { umgebung.beenden(); }

  void SetUp() override {
    steuerung = x11::oeffnen(umgebung.xvfb().name());
    ASSERT_TRUE(steuerung);
    test::rechteckFuellen(d(), 0, 0, breite, hoehe, hintergrund);
    // The pointer waits in a corner, away from everything the pictures are checked for.
    test::mausSetzen(d(), breite - 10, hoehe - 10);

    dienst = umgebung.dienst();
    dienst->festesPasswortSetzen(festesPasswort);
    test::EndeZuEnde::starten(*dienst);
  }

  void TearDown() override {
    betrachter.reset();
    test::EndeZuEnde::beenden(dienst);
  }

  Display* d() { return steuerung.get(); }

  // Logs in through the relay with the fixed password; the helper's end of the session.
  std::unique_ptr<TestBetrachter> anmelden() {
    auto e = test::neben([id = dienst->id()] {
      return Helfer::ueberServer(relaisAdresse, id, festesPasswort, "Hans", "111222333", "vyn");
    });
    EXPECT_EQ(e.fehler, std::nullopt);
    if (e.fehler || !e.v) return nullptr;
    EXPECT_EQ(e.adresse, "Internet");
    EXPECT_EQ(e.monitore.size(), 1u);
    if (!e.monitore.empty()) {
      EXPECT_EQ(e.monitore[0].value("breite", 0), breite);
      EXPECT_EQ(e.monitore[0].value("hoehe", 0), hoehe);
    }
    return std::make_unique<TestBetrachter>(e.v);
  }

  // Waits for a decoded picture of that kind from position `ab` on that shows all the rectangles.
  std::optional<Empfang> bildMit(std::function<bool(BildArt)> art,
                                 std::vector<std::tuple<int, int, int, int, std::uint32_t>> rechtecke,
                                 std::uint64_t ab = 0) {
    const TestBetrachter::Pruefung pruefung = [&](const Empfang& e, const Bildpunkte& b) {
      if (!art(e.art)) return false;
      for (const auto& [x, y, w, h, wert] : rechtecke) {
        if (!zeigt(b, x, y, w, h, wert)) return false;
      }
      return true;
    };
    std::optional<Empfang> gefunden;
    laufenBis([&] { return (gefunden = betrachter->warteAufBild(pruefung, 20ms, ab)).has_value(); }, grenze);
    return gefunden;
  }

  std::string protokoll() {
    Protokoll::leeren();
    return ganzLesen(Protokoll::datei()).value_or("");
  }

  x11::Anzeige steuerung;
  std::shared_ptr<Dienst> dienst;
  std::unique_ptr<TestBetrachter> betrachter;
};

TEST_F(SitzungEndeZuEnde, TheHelperSeesTheScreenAsJpegAndThenAsH264Video) {
  test::rechteckFuellen(d(), 100, 100, 200, 150, rot);
  betrachter = anmelden();
  ASSERT_TRUE(betrachter);
  TestBetrachter::Einstellungen e;
  e.fps = 15;
  ASSERT_TRUE(betrachter->einstellen(e));

  const auto jpeg = bildMit([](BildArt a) { return a == BildArt::jpeg; }, {{100, 100, 200, 150, rot}});
  ASSERT_TRUE(jpeg) << protokoll();
  EXPECT_EQ(jpeg->breite, breite);
  EXPECT_EQ(jpeg->hoehe, hoehe);
  EXPECT_TRUE(test::aehnlich(jpeg->pixel->an(50, 600), farbe(hintergrund), 24));

  // Video: the next pictures come as H.264, a key frame first, and follow what is drawn from now on.
  e.h264 = true;
  ASSERT_TRUE(betrachter->einstellen(e));
  const auto schluessel = bildMit([](BildArt a) { return a == BildArt::schluessel; }, {{100, 100, 200, 150, rot}});
  ASSERT_TRUE(schluessel) << protokoll();
  test::rechteckFuellen(d(), 400, 400, 200, 150, gruen);
  const auto video = bildMit([](BildArt a) { return a != BildArt::jpeg; },
                             {{100, 100, 200, 150, rot}, {400, 400, 200, 150, gruen}}, schluessel->nr + 1);
  ASSERT_TRUE(video) << protokoll();
  EXPECT_EQ(video->breite, breite);
  EXPECT_EQ(video->hoehe, hoehe);
  EXPECT_TRUE(test::aehnlich(video->pixel->an(50, 600), farbe(hintergrund), 24));
  // Every picture was acknowledged, the stream decoded without a fault, and no JPEG came after the
  // first H.264 packet.
  const auto bilder = betrachter->bilder();
  const auto z = betrachter->zaehler();
  EXPECT_EQ(z.quittungen, static_cast<int>(bilder.size()));
  EXPECT_EQ(z.dekodierFehler, 0);
  EXPECT_EQ(z.schluesselAnfragen, 0) << "the stream begins with a key frame";
  bool videoBegonnen = false;
  for (const auto& b : bilder) {
    videoBegonnen = videoBegonnen || b.art != BildArt::jpeg;
    if (videoBegonnen) {
      EXPECT_NE(b.art, BildArt::jpeg) << "Bild " << b.nr;
    }
  }
  const auto log = protokoll();
  EXPECT_NE(log.find("Aufnahme: Weg H.264 (Videostrom), Bildschirm 1 (1024×768), gesendet 1024×768"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Video: H.264 Software, 4 Mbit/s"), std::string::npos) << log;

  // On a still screen a key frame comes only when the helper asks for one.
  const auto vorAnfrage = betrachter->bilder().size();
  ASSERT_TRUE(betrachter->senden(NachrichtenArt::schluesselbildAnfrage));
  const auto erbeten = bildMit([](BildArt a) { return a == BildArt::schluessel; },
                               {{100, 100, 200, 150, rot}, {400, 400, 200, 150, gruen}}, vorAnfrage);
  ASSERT_TRUE(erbeten) << protokoll();

  // Back to JPEG.
  e.h264 = false;
  ASSERT_TRUE(betrachter->einstellen(e));
  EXPECT_TRUE(bildMit([](BildArt a) { return a == BildArt::jpeg; },
                      {{100, 100, 200, 150, rot}, {400, 400, 200, 150, gruen}}, erbeten->nr + 1));

  ASSERT_TRUE(betrachter->ende());
  EXPECT_TRUE(betrachter->warteAufEnde(grenze));
}

TEST_F(SitzungEndeZuEnde, InputAndClipboardReachTheDesktopAndTheEndReleasesWhatWasHeld) {
  Gegenueber gegenueber(umgebung.xvfb().name());
  ASSERT_TRUE(gegenueber.da());
  ASSERT_TRUE(gegenueber.fokusNehmen());
  betrachter = anmelden();
  ASSERT_TRUE(betrachter);
  TestBetrachter::Einstellungen e;
  e.zwischenablage = true;
  ASSERT_TRUE(betrachter->einstellen(e));
  // The session runs once its first picture arrived.
  ASSERT_TRUE(laufenBis([&] { return !betrachter->bilder().empty(); }, grenze));
  // Meanwhile nobody else gets in.
  const auto zweiter = test::neben([id = dienst->id()] {
    return Helfer::ueberServer(relaisAdresse, id, festesPasswort, "Grete", "444555666", "vyn");
  });
  EXPECT_EQ(zweiter.fehler, std::optional<std::string>("belegt"));
  const auto anzeige = Anmeldung{"Hans", Rechner::name(), false}.anzeige();
  EXPECT_EQ(dienst->sitzungName(), std::optional<std::string>(anzeige));

  // Chat both ways, through the service's published list.
  ASSERT_TRUE(betrachter->senden(NachrichtenArt::chatText, Bytes(alsBytes("Hallo vom Helfer").begin(),
                                                                 alsBytes("Hallo vom Helfer").end())));
  EXPECT_TRUE(laufenBis(
      [&] { return !dienst->chat().empty() && dienst->chat().back().vonHelfer && dienst->chat().back().text == "Hallo vom Helfer"; },
      grenze));
  dienst->chatSenden("  Hallo zurück ");
  EXPECT_TRUE(betrachter->warteAufNachricht(
      NachrichtenArt::chatText, [](const Verbindung::Nachricht& n) { return inhalt(n) == "Hallo zurück"; }, grenze));

  // The pointer lands on the pixel the helper's coordinates stand for.
  ASSERT_TRUE(betrachter->maus(32768, 16384, 0));
  EXPECT_TRUE(laufenBis([&] { return test::zeiger(d()).x == 512 && test::zeiger(d()).y == 192; }, grenze))
      << test::zeiger(d()).x << "," << test::zeiger(d()).y;

  // Keys reach the focused window: A, then Shift+B.
  betrachter->taste('A', true);
  betrachter->taste('A', false);
  betrachter->taste(16, true);
  betrachter->taste('B', true);
  betrachter->taste('B', false);
  betrachter->taste(16, false);
  EXPECT_TRUE(laufenBis([&] { return gegenueber.getippt() == "aB"; }, grenze)) << gegenueber.getippt();

  // The helper's clipboard text stands in the CLIPBOARD selection for every other program.
  const std::string vomHelfer = "Grüße vom Helfer ✓";
  ASSERT_TRUE(betrachter->ablage(vomHelfer));
  std::optional<std::string> gelesen;
  EXPECT_TRUE(laufenBis([&] { return (gelesen = gegenueber.ablageLesen()) == vomHelfer; }, grenze))
      << gelesen.value_or("(nichts)");
  // What another program copies here reaches the helper, and only that: the helper's own text never
  // comes back.
  gegenueber.kopieren("Vom Desktop kopiert");
  EXPECT_TRUE(laufenBis(
      [&] {
        gegenueber.abarbeiten();
        return !betrachter->nachrichten(NachrichtenArt::ablageText).empty();
      },
      grenze));
  const auto texte = betrachter->nachrichten(NachrichtenArt::ablageText);
  ASSERT_EQ(texte.size(), 1u);
  EXPECT_EQ(inhalt(texte[0]), "Vom Desktop kopiert");

  // The helper holds a key and the left button when the session ends.
  betrachter->taste('C', true);
  betrachter->maus(32768, 16384, 1);
  ASSERT_TRUE(laufenBis([&] { return !test::gedrueckt(d()).empty() && (test::zeiger(d()).maske & Button1Mask); },
                        grenze));
  ASSERT_TRUE(betrachter->ende());
  EXPECT_TRUE(betrachter->warteAufEnde(grenze));
  EXPECT_TRUE(laufenBis([&] { return !dienst->sitzung() && !dienst->sitzungName(); }, grenze));
  EXPECT_TRUE(laufenBis([&] { return test::gedrueckt(d()).empty(); }, grenze));
  EXPECT_EQ(test::zeiger(d()).maske & test::alleKnoepfe, 0u);
  EXPECT_TRUE(laufenBis([&] { return protokoll().find("Getrennt von " + anzeige) != std::string::npos; }, grenze))
      << protokoll();

  // The host is free again: the next login gets a session with pictures.
  betrachter.reset();
  betrachter = anmelden();
  ASSERT_TRUE(betrachter);
  ASSERT_TRUE(betrachter->einstellen({}));
  EXPECT_TRUE(laufenBis([&] { return !betrachter->bilder().empty(); }, grenze));
  ASSERT_TRUE(betrachter->ende());
  EXPECT_TRUE(betrachter->warteAufEnde(grenze));
}

}  // namespace
}  // namespace vyn
