// The viewer's input end to end on two X displays: keys and the mouse are put into the viewer's display
// by XTest, as a person would use them, and what the real host makes of them is read on the host's
// display: the characters a window there receives (German layouts on both sides, AltGr included), the
// host's pointer and buttons, a clipboard text pasted there, and nothing left pressed at the end.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros (None, Status) would clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "betrachter_fixture.h"
#include "hilfsprozess.h"
#include "plattform/linux/x11.h"
#include "x11_hilfen.h"
#include "xclip.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using test::FernerHost;
using test::laufenBis;
using test::seitenwert;
using test::zeigt;

// A window on the host's display that has the keyboard focus there, as an application's would: it
// keeps the key symbols it receives, pastes the clipboard on Control + V, and can own the clipboard.
class HostFenster final {
 public:
  explicit HostFenster(const std::string& anzeige) : d_(x11::oeffnen(anzeige)) {
    if (!d_) return;
    Display* d = d_.get();
    fenster_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 300, 200, 0, 0, 0xffffff);
    XSelectInput(d, fenster_, KeyPressMask | KeyReleaseMask | PropertyChangeMask);
    XMapRaised(d, fenster_);
    XSync(d, False);
    XSetInputFocus(d, fenster_, RevertToParent, CurrentTime);
    ablage_ = XInternAtom(d, "CLIPBOARD", False);
    utf8_ = XInternAtom(d, "UTF8_STRING", False);
    ziele_ = XInternAtom(d, "TARGETS", False);
    eigenschaft_ = XInternAtom(d, "VYN_EINFUEGEN", False);
    XSync(d, False);
  }

  bool offen() const { return static_cast<bool>(d_); }

  // Handles what arrived: keys, pasted text, requests for the clipboard it owns.
  void pumpen() {
    Display* d = d_.get();
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == KeyPress) {
        char puffer[16];
        KeySym sym = 0;
        XLookupString(&e.xkey, puffer, sizeof puffer, &sym, nullptr);
        const char* name = XKeysymToString(sym);
        tasten.emplace_back(name ? name : "?");
        if ((sym == XK_v || sym == XK_V) && (e.xkey.state & ControlMask)) {
          XConvertSelection(d, ablage_, utf8_, eigenschaft_, fenster_, e.xkey.time);
        }
      } else if (e.type == SelectionNotify && e.xselection.property == eigenschaft_) {
        Atom art = 0;
        int format = 0;
        unsigned long anzahl = 0, rest = 0;
        unsigned char* daten = nullptr;
        if (XGetWindowProperty(d, fenster_, eigenschaft_, 0, 1 << 20, True, AnyPropertyType, &art, &format, &anzahl,
                               &rest, &daten) == Success && daten) {
          eingefuegt.emplace_back(reinterpret_cast<char*>(daten), anzahl);
          XFree(daten);
        }
      } else if (e.type == SelectionRequest) {
        beantworten(e.xselectionrequest);
      }
    }
  }

  // Copies `text` here: this window owns the clipboard from now on.
  void kopieren(std::string text) {
    besitz_ = std::move(text);
    XSetSelectionOwner(d_.get(), ablage_, fenster_, CurrentTime);
    XSync(d_.get(), False);
  }

  std::vector<std::string> tasten;
  std::vector<std::string> eingefuegt;

 private:
  void beantworten(const XSelectionRequestEvent& anfrage) {
    Display* d = d_.get();
    XSelectionEvent antwort{};
    antwort.type = SelectionNotify;
    antwort.requestor = anfrage.requestor;
    antwort.selection = anfrage.selection;
    antwort.target = anfrage.target;
    antwort.time = anfrage.time;
    antwort.property = anfrage.property ? anfrage.property : anfrage.target;
    if (anfrage.target == ziele_) {
      const Atom ziele[] = {ziele_, utf8_};
      XChangeProperty(d, anfrage.requestor, antwort.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(ziele), 2);
    } else if (anfrage.target == utf8_) {
      XChangeProperty(d, anfrage.requestor, antwort.property, utf8_, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(besitz_.data()), static_cast<int>(besitz_.size()));
    } else {
      antwort.property = 0;
    }
    XSendEvent(d, anfrage.requestor, False, 0, reinterpret_cast<XEvent*>(&antwort));
    XFlush(d);
  }

  x11::Anzeige d_;
  Window fenster_ = 0;
  Atom ablage_ = 0;
  Atom utf8_ = 0;
  Atom ziele_ = 0;
  Atom eigenschaft_ = 0;
  std::string besitz_;
};

class EingabeEndeZuEnde : public test::BetrachterFixture {
 protected:
  void SetUp() override {
    BetrachterFixture::SetUp();
    if (HasFatalFailure()) return;
    hier.reset(XOpenDisplay(nullptr));
    ASSERT_TRUE(hier);
    // The viewer types with a German layout too.
    ASSERT_TRUE(test::tastaturBelegung(hier.get(), "pc+de+inet(evdev)"));
    hostStarten();
    if (HasFatalFailure()) return;
    auto hd = x11::oeffnen(host->anzeige());
    ASSERT_TRUE(hd);
    test::rechteckFuellen(hd.get(), 0, 0, host->optionen().breite, host->optionen().hoehe, 0x3060a0);
    hostFenster = std::make_unique<HostFenster>(host->anzeige());
    ASSERT_TRUE(hostFenster->offen());
  }

  void TearDown() override {
    if (hier) test::tastaturBelegung(hier.get(), "pc+us+inet(evdev)");
    hostFenster.reset();
    BetrachterFixture::TearDown();
  }

  // Connects, waits for the host's picture and puts the keyboard focus into the viewer's page.
  std::shared_ptr<Sitzungsfenster> verbinden() {
    auto f = BetrachterFixture::verbinden();
    if (!f) return f;
    EXPECT_TRUE(bildDa(*f)) << host->protokoll();
    auto* fenster = static_cast<GtkWidget*>(f->fenster().einheimisch());
    XSetInputFocus(hier.get(), gdk_x11_window_get_xid(gtk_widget_get_window(fenster)), RevertToParent, CurrentTime);
    XSync(hier.get(), False);
    gtk_widget_grab_focus(gtk_bin_get_child(GTK_BIN(fenster)));
    laufenBis([] { return false; }, 300ms);
    return f;
  }

  // The point of this screen that shows the host's pixel (x, y), the picture fitted into its area.
  std::pair<int, int> schirmpunkt(Sitzungsfenster& f, int x, int y) {
    const std::string r = "document.getElementById('bild').getBoundingClientRect()";
    const auto wert = [&](const std::string& ausdruck) { return std::stod(seitenwert(f, ausdruck).value_or("0")); };
    const double links = wert(r + ".left"), oben = wert(r + ".top"), b = wert(r + ".width"), h = wert(r + ".height");
    const double hb = host->optionen().breite, hh = host->optionen().hoehe;
    const double massstab = std::min(b / hb, h / hh);
    const double px = links + (b - hb * massstab) / 2 + (x + 0.5) * massstab;
    const double py = oben + (h - hh * massstab) / 2 + (y + 0.5) * massstab;
    return test::aufDemSchirm(f, static_cast<int>(px), static_cast<int>(py));
  }

  void tippen(const std::vector<std::pair<const char*, bool>>& tasten) {
    for (const auto& [position, runter] : tasten) {
      test::tasteDruecken(hier.get(), position, runter);
      laufenBis([] { return false; }, 20ms);
    }
  }

  // Runs the main loop and the host window until `fertig` holds.
  bool warten(const std::function<bool()>& fertig, std::chrono::milliseconds grenze = 20s) {
    return laufenBis([&] {
      hostFenster->pumpen();
      return fertig();
    }, grenze);
  }

  // The host display's pointer: position and button mask; and whether any key is down there.
  struct Zeiger {
    int x = -1;
    int y = -1;
    unsigned maske = 0;
  };
  Zeiger hostZeiger() {
    auto d = x11::oeffnen(host->anzeige());
    Zeiger z;
    Window w1 = 0, w2 = 0;
    int fx = 0, fy = 0;
    if (d) XQueryPointer(d.get(), DefaultRootWindow(d.get()), &w1, &w2, &z.x, &z.y, &fx, &fy, &z.maske);
    return z;
  }
  bool hostTasteUnten() {
    auto d = x11::oeffnen(host->anzeige());
    char tasten[32] = {};
    if (d) XQueryKeymap(d.get(), tasten);
    return std::any_of(std::begin(tasten), std::end(tasten), [](char c) { return c != 0; });
  }

  struct AnzeigeZu {
    void operator()(Display* d) const { XCloseDisplay(d); }
  };
  std::unique_ptr<Display, AnzeigeZu> hier;
  std::unique_ptr<HostFenster> hostFenster;
};

// A word typed here arrives as that word in the host's window; the characters of AltGr arrive as those
// characters, since the host, with a German layout too, gets its right Alt key.
TEST_F(EingabeEndeZuEnde, ATypedWordAndAltGrCharactersArriveAsThemselves) {
  auto f = verbinden();
  ASSERT_TRUE(f);
  tippen({{"LFSH", true}, {"AD06", true}, {"AD06", false}, {"LFSH", false},  // Z
          {"AD07", true}, {"AD07", false}, {"AC05", true}, {"AC05", false},  // u g
          {"AC10", true}, {"AC10", false},                                   // ö
          {"RALT", true}, {"AD01", true}, {"AD01", false}, {"AD03", true}, {"AD03", false},
          {"AE07", true}, {"AE07", false}, {"AE08", true}, {"AE08", false}, {"LSGT", true}, {"LSGT", false},
          {"AD12", true}, {"AD12", false}, {"AE11", true}, {"AE11", false}, {"RALT", false}});
  const std::vector<std::string> erwartet = {"Z", "u", "g", "odiaeresis", "at", "EuroSign", "braceleft",
                                             "bracketleft", "bar", "asciitilde", "backslash"};
  const auto zeichen = [&] {
    // Shift and AltGr themselves reach the window as keys too; only the characters count here.
    std::vector<std::string> z;
    for (const auto& t : hostFenster->tasten) {
      if (t != "Shift_L" && t != "ISO_Level3_Shift" && t != "Alt_R") z.push_back(t);
    }
    return z;
  };
  EXPECT_TRUE(warten([&] { return zeichen().size() >= erwartet.size(); })) << host->protokoll();
  EXPECT_EQ(zeichen(), erwartet);
}

// What the host's X server delivers for what is typed here, by the layouts of both sides, in one
// session: the same layout on both sides gives every character as typed (AltGr's included), and letters
// and digits arrive as typed whatever the two layouts. Both layouts are changed while the session runs.
TEST_F(EingabeEndeZuEnde, EveryLayoutPairDeliversWhatWasTyped) {
  // One key, with Shift ("S") or AltGr ("G") held or alone ("").
  struct Anschlag {
    const char* mit;
    const char* taste;
  };
  struct Zeile {
    const char* host;
    const char* betrachter;
    std::vector<Anschlag> tippen;
    std::vector<std::string> erwartet;
  };
  const std::vector<Zeile> zeilen = {
      {"us", "us",
       {{"", "AD06"}, {"", "AB01"}, {"", "AE11"}, {"", "AE12"}, {"", "AD11"}, {"", "AD12"}, {"", "AC10"}, {"", "AC11"},
        {"", "TLDE"}, {"", "AB10"}, {"", "BKSL"}, {"S", "AB10"}, {"S", "AC10"}, {"S", "AE02"}, {"", "AE01"}},
       {"y", "z", "minus", "equal", "bracketleft", "bracketright", "semicolon", "apostrophe", "grave", "slash",
        "backslash", "question", "colon", "at", "1"}},
      {"de", "de",
       {{"", "AB01"}, {"", "AD06"}, {"", "AC10"}, {"", "AC11"}, {"", "AD11"}, {"", "AE11"}, {"", "BKSL"}, {"", "AD12"},
        {"", "LSGT"}, {"", "AB10"}, {"S", "AE07"}, {"G", "AD01"}, {"G", "AD03"}, {"G", "AE07"}, {"G", "AE08"},
        {"G", "LSGT"}, {"G", "AD12"}, {"G", "AE11"}},
       {"y", "z", "odiaeresis", "adiaeresis", "udiaeresis", "ssharp", "numbersign", "plus", "less", "minus", "slash",
        "at", "EuroSign", "braceleft", "bracketleft", "bar", "asciitilde", "backslash"}},
      {"fr", "fr",
       {{"", "AD01"}, {"", "AC01"}, {"", "AB01"}, {"", "AD02"}, {"", "AC10"}, {"", "AE01"}, {"", "AE02"}, {"", "AE03"},
        {"S", "AE01"}, {"S", "AE02"}, {"S", "AE10"}, {"", "AB07"}, {"G", "AE10"}},
       {"a", "q", "w", "z", "m", "ampersand", "eacute", "quotedbl", "1", "2", "0", "comma", "at"}},
      {"gb", "gb",
       {{"", "BKSL"}, {"", "LSGT"}, {"", "TLDE"}, {"S", "AE02"}, {"S", "AE03"}, {"S", "AC11"}, {"", "AD06"},
        {"G", "AE04"}},
       {"numbersign", "backslash", "grave", "quotedbl", "sterling", "at", "y", "EuroSign"}},
      {"ch", "ch",
       {{"", "AD06"}, {"", "AB01"}, {"", "AC10"}, {"", "AC11"}, {"", "AD11"}, {"", "AE11"}, {"", "BKSL"},
        {"", "AB10"}, {"", "LSGT"}, {"G", "AE02"}, {"G", "AE07"}},
       {"z", "y", "odiaeresis", "adiaeresis", "udiaeresis", "apostrophe", "dollar", "minus", "less", "at", "bar"}},
      // Letters and digits cross between layouts: a US Y and Z are the German host's Y and Z.
      {"de", "us",
       {{"", "AD06"}, {"", "AB01"}, {"", "AD01"}, {"", "AC01"}, {"S", "AD06"}, {"", "AE01"}, {"", "AE10"},
        {"", "AE05"}},
       {"y", "z", "q", "a", "Y", "1", "0", "5"}},
  };
  auto f = verbinden();
  ASSERT_TRUE(f);
  for (const auto& z : zeilen) {
    const std::string zeile = std::string(z.host) + " host, " + z.betrachter + " viewer";
    ASSERT_EQ(test::ausfuehren({"setxkbmap", "-display", host->anzeige(), z.host}), 0) << zeile;
    ASSERT_EQ(test::ausfuehren({"setxkbmap", "-display", DisplayString(hier.get()), z.betrachter}), 0) << zeile;
    // A window of its own for each layout, which reads the keymap as it is now.
    hostFenster = std::make_unique<HostFenster>(host->anzeige());
    ASSERT_TRUE(hostFenster->offen());
    for (const auto& a : z.tippen) {
      const std::string mit = a.mit;
      const char* halten = mit == "S" ? "LFSH" : mit == "G" ? "RALT" : nullptr;
      if (halten) tippen({{halten, true}});
      tippen({{a.taste, true}, {a.taste, false}});
      if (halten) tippen({{halten, false}});
    }
    const auto zeichen = [&] {
      std::vector<std::string> gesehen;
      for (const auto& t : hostFenster->tasten) {
        if (t != "Shift_L" && t != "ISO_Level3_Shift" && t != "Alt_R") gesehen.push_back(t);
      }
      return gesehen;
    };
    EXPECT_TRUE(warten([&] { return zeichen().size() >= z.erwartet.size(); })) << zeile << "\n" << host->protokoll();
    EXPECT_EQ(zeichen(), z.erwartet) << zeile;
  }
  // The next test's viewer types German again; the host program is its own.
  test::ausfuehren({"setxkbmap", "-display", DisplayString(hier.get()), "de"});
}

// A key held here repeats on the host as the host's display repeats it, not twice as often.
TEST_F(EingabeEndeZuEnde, AHeldKeyIsNotRepeatedTwice) {
  auto f = verbinden();
  ASSERT_TRUE(f);
  test::tasteDruecken(hier.get(), "AC01", true);
  laufenBis([] { return false; }, 1500ms);
  test::tasteDruecken(hier.get(), "AC01", false);
  warten([] { return false; }, 1s);
  const auto a = std::count(hostFenster->tasten.begin(), hostFenster->tasten.end(), "a");
  // The host's display starts repeating after 660 ms, 25 times a second: within 1.5 s at most about
  // 22 presses, twice that if each repeat came from here as well.
  EXPECT_GE(a, 1);
  EXPECT_LE(a, 30);
}

// A drag moves the host's pointer to the pixel shown under this one, its button held all the way.
TEST_F(EingabeEndeZuEnde, ADragMovesTheHostsPointerWithTheButtonHeld) {
  auto f = verbinden();
  ASSERT_TRUE(f);
  const auto a = schirmpunkt(*f, 200, 150);
  const auto b = schirmpunkt(*f, 900, 600);
  test::mausSetzen(hier.get(), a.first, a.second);
  ASSERT_TRUE(warten([&] {
    const auto z = hostZeiger();
    return std::abs(z.x - 200) <= 2 && std::abs(z.y - 150) <= 2;
  })) << hostZeiger().x << "," << hostZeiger().y;
  test::knopfDruecken(hier.get(), 1, true);
  ASSERT_TRUE(warten([&] { return (hostZeiger().maske & Button1Mask) != 0; }));
  test::mausSetzen(hier.get(), (a.first + b.first) / 2, (a.second + b.second) / 2);
  test::mausSetzen(hier.get(), b.first, b.second);
  ASSERT_TRUE(warten([&] {
    const auto z = hostZeiger();
    return std::abs(z.x - 900) <= 2 && std::abs(z.y - 600) <= 2;
  })) << hostZeiger().x << "," << hostZeiger().y;
  EXPECT_NE(hostZeiger().maske & Button1Mask, 0u) << "held on the way";
  test::knopfDruecken(hier.get(), 1, false);
  EXPECT_TRUE(warten([&] { return (hostZeiger().maske & Button1Mask) == 0; }));
}

// A text for the host's clipboard, then Control + V: the host pastes exactly that text, every time.
TEST_F(EingabeEndeZuEnde, ATextThenControlVPastesThatTextTwentyTimesRunning) {
  auto f = verbinden();
  ASSERT_TRUE(f);
  for (int i = 1; i <= 20; ++i) {
    const std::string text = "Einfügen " + std::to_string(i) + " – ä€";
    f->web().skriptAusfuehren("window.vynSitzung.senden('text', {text: " + json(text).dump() + "})");
    tippen({{"LCTL", true}, {"AB04", true}, {"AB04", false}, {"LCTL", false}});
    ASSERT_TRUE(warten([&] { return hostFenster->eingefuegt.size() >= static_cast<std::size_t>(i); })) << i;
    EXPECT_EQ(hostFenster->eingefuegt.back(), text) << i;
  }
}

// With clipboard sharing on, a copy on either display reaches the other.
TEST_F(EingabeEndeZuEnde, WithSharingOnACopyOnEitherDisplayReachesTheOther) {
  daten->setzen("sitzung", json{{"zwischenablage", true}});
  auto f = verbinden();
  ASSERT_TRUE(f);
  // Here → host: the host's clipboard then holds it (read by another client of the host's display).
  {
    int rohr[2];
    ASSERT_EQ(::pipe2(rohr, O_CLOEXEC), 0);
    const std::string text = "von hier";
    ASSERT_EQ(::write(rohr[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(rohr[1]);
    const int nichts = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    test::Xclip kopie({"-selection", "clipboard", "-i"}, rohr[0], nichts);
    ::close(rohr[0]);
    ::close(nichts);
    hostFenster->eingefuegt.clear();
    EXPECT_TRUE(warten([&] {
      // Pastes on the host until the text is there.
      tippen({{"LCTL", true}, {"AB04", true}, {"AB04", false}, {"LCTL", false}});
      warten([] { return false; }, 300ms);
      return !hostFenster->eingefuegt.empty() && hostFenster->eingefuegt.back() == text;
    }, 30s)) << (hostFenster->eingefuegt.empty() ? "" : hostFenster->eingefuegt.back());
  }
  // Host → here.
  hostFenster->kopieren("vom Host");
  EXPECT_TRUE(warten([] { return test::zwischenablageAuslesen() == "vom Host"; }, 30s));
}

// Closing the window while Shift and a button are held here ends the session, and nothing stays
// pressed on the host.
TEST_F(EingabeEndeZuEnde, ClosingWithShiftAndAButtonHeldLeavesNothingPressed) {
  auto f = verbinden();
  ASSERT_TRUE(f);
  const auto mitte = schirmpunkt(*f, 640, 400);
  test::mausSetzen(hier.get(), mitte.first, mitte.second);
  tippen({{"LFSH", true}});
  test::knopfDruecken(hier.get(), 1, true);
  ASSERT_TRUE(warten([&] { return (hostZeiger().maske & (Button1Mask | ShiftMask)) == (Button1Mask | ShiftMask); }))
      << hostZeiger().maske;
  ASSERT_TRUE(hostTasteUnten());

  auto* ziel = dynamic_cast<WebAnsichtZiel*>(f.get());
  f.reset();
  ziel->schliessenAngefragt();
  ASSERT_TRUE(laufenBis([&] { return *geschlossen == 1; }, 20s));
  EXPECT_TRUE(warten([&] { return hostZeiger().maske == 0 && !hostTasteUnten(); }))
      << hostZeiger().maske << host->protokoll();
  test::knopfDruecken(hier.get(), 1, false);
  tippen({{"LFSH", false}});
}

}  // namespace
}  // namespace vyn
