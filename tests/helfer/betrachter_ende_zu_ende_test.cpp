// The viewer end to end on two X displays: the real host service in a program of its own on the host's
// display, this process the viewer on its own display, connected through the real connect flow, with
// the real viewer window and page in WebKitGTK. What the host's screen shows is drawn there and looked
// for on the viewer's screen.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros (None, Status) would clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <chrono>
#include <string>

#include "betrachter_fixture.h"
#include "plattform/linux/x11.h"
#include "protokoll_lesen.h"
#include "x11_hilfen.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using test::farbeAm;
using test::FernerHost;
using test::flaechenMitte;
using test::laufenBis;
using test::zeigt;
using test::zaehlen;
using test::zeigtFarbe;

constexpr std::uint32_t rot = 0xe61414;
constexpr std::uint32_t gruen = 0x14c828;
constexpr std::uint32_t blau = 0x1e3cdc;

// The requests to put a window into full screen that reach the root window of this process's display,
// as a window manager would get them.
class VollbildAnfragen final {
 public:
  VollbildAnfragen() : d_(x11::oeffnen("")) {
    if (!d_) return;
    XSelectInput(d_.get(), DefaultRootWindow(d_.get()), SubstructureNotifyMask);
    zustand_ = XInternAtom(d_.get(), "_NET_WM_STATE", False);
    vollbild_ = XInternAtom(d_.get(), "_NET_WM_STATE_FULLSCREEN", False);
    XSync(d_.get(), False);
  }

  // How many requests for `fenster` arrived so far.
  int zahl(Window fenster) {
    if (!d_) return -1;
    while (XPending(d_.get()) > 0) {
      XEvent e;
      XNextEvent(d_.get(), &e);
      if (e.type != ClientMessage || e.xclient.message_type != zustand_ || e.xclient.window != fenster) continue;
      // data.l: the action (0 remove, 1 add, 2 toggle), then the one or two states it concerns.
      const auto& l = e.xclient.data.l;
      if (l[0] != 0 && (static_cast<Atom>(l[1]) == vollbild_ || static_cast<Atom>(l[2]) == vollbild_)) ++zahl_;
    }
    return zahl_;
  }

 private:
  x11::Anzeige d_;
  Atom zustand_ = 0;
  Atom vollbild_ = 0;
  int zahl_ = 0;
};

class BetrachterEndeZuEnde : public test::BetrachterFixture {
 protected:
  // Starts the host and fills its screen with one colour.
  void hostStarten(FernerHost::Optionen optionen, std::uint32_t farbe) {
    BetrachterFixture::hostStarten(std::move(optionen));
    if (HasFatalFailure()) return;
    malen(farbe);
  }

  // Fills the host's screen; its pointer, which the pictures show, waits in a corner.
  void malen(std::uint32_t farbe) {
    auto d = x11::oeffnen(host->anzeige());
    ASSERT_TRUE(d);
    const auto& o = host->optionen();
    test::rechteckFuellen(d.get(), 0, 0, o.breite, o.hoehe, farbe);
    test::mausSetzen(d.get(), o.breite - 10, o.hoehe - 10);
  }
};

TEST_F(BetrachterEndeZuEnde, TheHostsDrawingAppearsHereAsVideo) {
  hostStarten({}, rot);
  auto f = verbinden();
  ASSERT_TRUE(f);
  ASSERT_TRUE(bildDa(*f)) << host->protokoll();
  const auto mitte = flaechenMitte(*f);
  EXPECT_TRUE(zeigtFarbe(mitte, rot, 20s)) << std::hex << farbeAm(mitte.first, mitte.second);

  // The screen keeps following the host's.
  malen(gruen);
  EXPECT_TRUE(zeigtFarbe(mitte, gruen, 20s)) << std::hex << farbeAm(mitte.first, mitte.second);

  // It came as video: the host captured for the video stream, and this side decoded its packets.
  EXPECT_TRUE(hostSchreibt("Aufnahme: Weg H.264 (Videostrom)")) << host->protokoll();
  EXPECT_TRUE(f->kern().h264());
  EXPECT_TRUE(f->kern().fach().video().erstesPaket.has_value());
  EXPECT_GT(f->kern().fach().video().letztesBild, *f->kern().fach().video().erstesPaket);
  EXPECT_EQ(protokoll().find("zurück zu JPEG"), std::string::npos);
}

TEST_F(BetrachterEndeZuEnde, WithoutAnEncoderAtTheHostTheDrawingComesAsJpeg) {
  FernerHost::Optionen optionen;
  optionen.ohneKodierer = true;
  hostStarten(optionen, blau);
  auto f = verbinden();
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->kern().h264()) << "the viewer asks for video";
  ASSERT_TRUE(bildDa(*f)) << host->protokoll();
  const auto mitte = flaechenMitte(*f);
  EXPECT_TRUE(zeigtFarbe(mitte, blau, 20s)) << std::hex << farbeAm(mitte.first, mitte.second);

  EXPECT_TRUE(hostSchreibt("Video: H.264 nicht möglich, weiter mit JPEG")) << host->protokoll();
  const std::string umstieg = "  Gegenstelle kann kein H.264, bleibt bei JPEG\n";
  EXPECT_TRUE(laufenBis([&] { return protokoll().find(umstieg) != std::string::npos; }, 10s)) << protokoll();
  EXPECT_FALSE(f->kern().fach().video().erstesPaket.has_value()) << "no video packet came";
  malen(gruen);
  EXPECT_TRUE(zeigtFarbe(mitte, gruen, 20s)) << std::hex << farbeAm(mitte.first, mitte.second);
}

TEST_F(BetrachterEndeZuEnde, ClosingWhileConnectedEndsTheSessionOnceAndTheHostIsFreeAgain) {
  hostStarten({}, rot);
  auto f = verbinden();
  ASSERT_TRUE(f);
  ASSERT_TRUE(zeigt(*f, "document.getElementById('name').textContent", "Gegenstelle"));
  const std::string id = f->info().id;
  std::weak_ptr<Sitzungsfenster> schwach = f;
  // The toolkit window's close button; the page's disconnect button does the rest.
  auto* ziel = dynamic_cast<WebAnsichtZiel*>(f.get());
  f.reset();
  ziel->schliessenAngefragt();
  ASSERT_TRUE(laufenBis([&] { return *geschlossen == 1; }, 20s));
  EXPECT_TRUE(WebFenster::alle().empty());
  EXPECT_TRUE(laufenBis([&] { return schwach.expired(); }, 10s));
  EXPECT_EQ(zaehlen(protokoll(), "Sitzung mit " + id + " beendet nach "), 1u) << protokoll();
  ASSERT_TRUE(hostSchreibt("Getrennt von ")) << host->protokoll();

  // The host ended that session: a new one is taken, not refused as busy (the host logs the end just
  // before it lets the session go, so a helper coming at that moment may still find it busy once).
  json antwort;
  std::shared_ptr<Sitzungsfenster> wieder;
  laufenBis(
      [&] {
        auto v = umgebung->oeffnen(ansichten, *daten, *host);
        antwort = v.antwort;
        wieder = v.fenster;
        return !(antwort.is_object() && antwort.value("fehler", "") == "belegt");
      },
      30s);
  ASSERT_TRUE(wieder) << antwort;
  EXPECT_EQ(zaehlen(host->protokoll(), "Getrennt von "), 1u) << host->protokoll();
}

// "sitzungVollbild" asks the window manager for full screen half a second after the window shows, unless
// the window has ended by then.
TEST_F(BetrachterEndeZuEnde, FullScreenIsAskedForAfterHalfASecondUnlessTheWindowEndedBefore) {
  daten->setzen("sitzungVollbild", true);
  struct Fall {
    bool vorherBeendet;
    bool vollbildAngefragt;
  };
  for (const Fall fall : {Fall{false, true}, Fall{true, false}}) {
    SCOPED_TRACE(fall.vorherBeendet ? "ended at once" : "left open");
    hostStarten({}, rot);
    VollbildAnfragen anfragen;
    auto f = verbinden([&](Sitzungsfenster& fenster) {
      if (!fall.vorherBeendet) return;
      // The connection drops and the user closes the window, before the main loop runs again: the
      // close ends the window at once, well within the half second.
      fenster.kern().verbindung().schliessen();
      dynamic_cast<WebAnsichtZiel&>(fenster).schliessenAngefragt();
    });
    ASSERT_TRUE(f);
    EXPECT_EQ(f->schliesst(), fall.vorherBeendet);
    const Window xid = gdk_x11_window_get_xid(gtk_widget_get_window(static_cast<GtkWidget*>(f->fenster().einheimisch())));
    // Four times the delay is time enough to see that nothing comes.
    laufenBis([&] { return anfragen.zahl(xid) > 0; }, fall.vollbildAngefragt ? 20s : 2s);
    EXPECT_EQ(anfragen.zahl(xid) > 0, fall.vollbildAngefragt);
    // A hidden window takes full screen at once, without a window manager: an ended one must not.
    if (fall.vorherBeendet) {
      EXPECT_FALSE(f->fenster().vollbild());
    }
    EXPECT_EQ(*geschlossen, fall.vorherBeendet ? 1 : 0);
  }
}

}  // namespace
}  // namespace vyn
