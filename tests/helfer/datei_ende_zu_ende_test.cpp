// Files between the viewer and the host end to end on two X displays: the real host in a program of its
// own with its own folders, this process the viewer with the real window, page and file panel. Files go
// up through the page's send button and the toolkit's file panel, and come down through the page's
// folder browser as the host renders it; either side cancels as its user would.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "betrachter_fixture.h"
#include "datei_gegenstelle.h"
#include "gtk_suche.h"
#include "plattform/linux/linux_dienste.h"
#include "plattform/rueckfrage.h"
#include "protokoll_lesen.h"
#include "testordner.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::namenIn;
using test::laufenBis;
using test::seitenwert;
using test::zaehlen;
using test::zeigt;

constexpr std::size_t gross = 200'000'000;
// The prepared folder in the host's documents, and the entries the browser shows of it, in order:
// folders first, names compared without case and by the value of their digits; hidden ones never.
// A name that is markup ("/" would make a closing tag a folder of its own).
constexpr const char* auszeichnung = "<b>x<b>";
constexpr const char* baum = "Baum";
const std::vector<std::string> baumZeilen = {auszeichnung, "Zebra", "Datei2.txt", "datei10.txt", "gross.bin"};

// A page expression that clicks the first element matching `auswahl` inside the browser's row named
// `name` (the row itself when `auswahl` is empty), and gives whether there was one.
std::string zeileKlicken(const std::string& name, const std::string& auswahl = "") {
  return "(function () { var z = Array.from(document.querySelectorAll('#eintraege .eintrag')).find(function (e) {"
         " return e.querySelector('.name').textContent === " + json(name).dump() + "; });"
         " var k = z && " + (auswahl.empty() ? std::string("z") : "z.querySelector(" + json(auswahl).dump() + ")") +
         "; if (k) k.click(); return !!k; })()";
}

class DateiEndeZuEnde : public test::BetrachterFixture {
 protected:
  void SetUp() override {
    BetrachterFixture::SetUp();
    if (HasFatalFailure()) return;
    alteRueckfrage_ = Rueckfrage::einsetzen(gtkRueckfrage());
    fs::remove_all(empfang);
    fs::remove_all(quelle.parent_path());
    fs::create_directories(quelle.parent_path());
    daten->setzen("dateiOrdner", empfang.string());
    hostStarten();
  }

  void TearDown() override {
    BetrachterFixture::TearDown();
    if (alteRueckfrage_) Rueckfrage::einsetzen(alteRueckfrage_);
    std::error_code fehler;
    fs::remove_all(empfang, fehler);
    fs::remove_all(quelle.parent_path(), fehler);
  }

  fs::path hostEmpfang() const { return host->ordner() / "Downloads" / "VYN Remote"; }
  fs::path hostBaum() const { return host->ordner() / "Dokumente" / baum; }

  // The prepared tree in the host's documents, its big file of `groesse` bytes.
  void baumAnlegen(std::size_t groesse) {
    for (const auto& name : {auszeichnung, "Zebra"}) fs::create_directories(hostBaum() / name);
    for (const auto& name : {"datei10.txt", "Datei2.txt", ".versteckt"}) std::ofstream(hostBaum() / name) << name;
    ASSERT_TRUE(test::musterDatei(hostBaum() / "gross.bin", groesse, 11));
  }

  // Connects and waits until the page has taken its start.
  std::shared_ptr<Sitzungsfenster> verbinden() {
    auto f = BetrachterFixture::verbinden();
    if (f) {
      EXPECT_TRUE(zeigt(*f, "document.getElementById('name').textContent", "Gegenstelle", 30s));
    }
    return f;
  }

  // Opens the files panel and walks from the places through the host's documents into the tree.
  void zumBaum(Sitzungsfenster& f) {
    f.web().skriptAusfuehren("document.getElementById('dateien').hidden && document.getElementById('kDateien').click()");
    for (const auto* schritt : {"Dokumente", baum}) {
      ASSERT_TRUE(laufenBis([&] { return seitenwert(f, zeileKlicken(schritt)) == "true"; }, 30s)) << schritt;
    }
    ASSERT_TRUE(zeigt(f, "document.getElementById('ordnerPfad').textContent", hostBaum().string(), 30s));
    ASSERT_TRUE(laufenBis([&] { return zeilen(f) == baumZeilen; }, 30s)) << testing::PrintToString(zeilen(f));
  }

  // The names of the browser's rows as the page shows them.
  std::vector<std::string> zeilen(Sitzungsfenster& f) {
    const auto text = seitenwert(f, "Array.from(document.querySelectorAll('#eintraege .eintrag .name'))"
                                    ".map(function (e) { return e.textContent; }).join('\\n')");
    std::vector<std::string> aus;
    std::istringstream zeilen(text.value_or(""));
    for (std::string z; std::getline(zeilen, z);) aus.push_back(z);
    return aus;
  }

  // Picks `datei` in the toolkit's file panel that the page's send button opens over the window.
  void hochladen(Sitzungsfenster& f, const fs::path& datei) {
    f.web().skriptAusfuehren("document.getElementById('kHochladen').click()");
    auto* fenster = GTK_WINDOW(f.fenster().einheimisch());
    GtkWindow* panel = nullptr;
    ASSERT_TRUE(laufenBis([&] {
      panel = test::blattUeber(fenster);
      return panel && GTK_IS_FILE_CHOOSER(panel);
    }, 20s));
    auto* waehler = GTK_FILE_CHOOSER(panel);
    gtk_file_chooser_set_current_folder(waehler, datei.parent_path().c_str());
    // The panel loads the folder in the background; the file can be selected once it is listed.
    ASSERT_TRUE(laufenBis([&] {
      gtk_file_chooser_select_filename(waehler, datei.c_str());
      gchar* gewaehlt = gtk_file_chooser_get_filename(waehler);
      const bool da = gewaehlt && datei == gewaehlt;
      g_free(gewaehlt);
      return da;
    }, 20s));
    gtk_dialog_response(GTK_DIALOG(panel), GTK_RESPONSE_ACCEPT);
  }

  // How many transfer rows the page shows.
  int zeilenZahl(Sitzungsfenster& f) {
    return std::stoi(seitenwert(f, "document.querySelectorAll('#transfers li.transfer').length").value_or("-1"));
  }

  // The state of the newest transfer row.
  std::string neuesterZustand(Sitzungsfenster& f) {
    return seitenwert(f, "(function () { var z = document.querySelector('#transfers li.transfer');"
                         " return z ? z.getAttribute('data-zustand') : ''; })()")
        .value_or("?");
  }

  // Whether the transfer whose row came after the first `vorher` rows ends in `zustand`.
  bool endetMit(Sitzungsfenster& f, int vorher, const std::string& zustand) {
    return laufenBis([&] { return zeilenZahl(f) > vorher && neuesterZustand(f) != "laeuft"; }, 120s) &&
           neuesterZustand(f) == zustand;
  }

  const fs::path empfang = test::wurzel() / "Empfang";
  const fs::path quelle = test::wurzel() / "Quelle" / "hoch.bin";

 private:
  std::shared_ptr<Rueckfrage> alteRueckfrage_;
};

TEST_F(DateiEndeZuEnde, TwoHundredMegabytesGoEachWayByteIdentical) {
  baumAnlegen(gross);
  ASSERT_TRUE(test::musterDatei(quelle, gross, 7));
  auto f = verbinden();
  ASSERT_TRUE(f);

  // Up: the page's send button, the file panel, the host's receive folder.
  hochladen(*f, quelle);
  ASSERT_TRUE(endetMit(*f, 0, "fertig"));
  ASSERT_TRUE(hostSchreibt("Datei empfangen: " + (hostEmpfang() / "hoch.bin").string())) << host->protokoll();
  EXPECT_EQ(test::dateiHash(hostEmpfang() / "hoch.bin"), test::dateiHash(quelle));

  // Down: "Holen" in the host's folder as the browser shows it, into the receive folder here.
  zumBaum(*f);
  ASSERT_EQ(seitenwert(*f, zeileKlicken("gross.bin", ".holen")), "true");
  ASSERT_TRUE(endetMit(*f, 1, "fertig"));
  EXPECT_EQ(namenIn(empfang), std::vector<std::string>{"gross.bin"});
  EXPECT_EQ(test::dateiHash(empfang / "gross.bin"), test::dateiHash(hostBaum() / "gross.bin"));
  EXPECT_TRUE(zeigt(*f, "document.querySelector('#transfers li.transfer .zeigen') !== null", "true"));
}

// The host's folder shows in the host's order, hidden entries left out, and a name that looks like
// markup is shown as the text it is.
TEST_F(DateiEndeZuEnde, TheHostsFolderRendersInOrderWithNamesAsText) {
  baumAnlegen(1000);
  auto f = verbinden();
  ASSERT_TRUE(f);
  zumBaum(*f);
  EXPECT_EQ(seitenwert(*f, "document.querySelectorAll('#eintraege b').length"), "0");
  EXPECT_EQ(seitenwert(*f, "document.querySelector('#eintraege .eintrag.ordner .name').childElementCount"), "0");
  // The folder opens by its name as given, markup and all.
  ASSERT_EQ(seitenwert(*f, zeileKlicken(auszeichnung)), "true");
  EXPECT_TRUE(zeigt(*f, "document.getElementById('ordnerPfad').textContent", (hostBaum() / auszeichnung).string()));
}

// A cancel from either side, in either direction, leaves no partial file on either side: the viewer's
// cancel button on the transfer's row, or the host's user cancelling its running transfers.
TEST_F(DateiEndeZuEnde, ACancelFromEitherSideLeavesNoPartialFile) {
  struct Fall {
    const char* name;
    bool hoch;
    bool vomHost;
  };
  const Fall faelle[] = {
      {"up, cancelled here", true, false},
      {"up, cancelled at the host", true, true},
      {"down, cancelled here", false, false},
      {"down, cancelled at the host", false, true},
  };
  baumAnlegen(gross);
  ASSERT_TRUE(test::musterDatei(quelle, gross, 7));
  auto f = verbinden();
  ASSERT_TRUE(f);
  // The page's own cancel button, pressed as soon as the row of a transfer in the asked direction runs.
  f->web().skriptAusfuehren(
      "window.__abbrechen = ''; window.vynSitzung.auf('datei', function (d) {"
      " if (d.zustand !== 'laeuft' || d.richtung !== window.__abbrechen) return;"
      " window.__abbrechen = '';"
      " var k = document.querySelector('#transfers li[data-zustand=laeuft] .abbrechen'); if (k) k.click(); })");
  zumBaum(*f);
  const auto abbrueche = [&](bool vomHelfer) {
    return zaehlen(host->protokoll(), vomHelfer ? " abgebrochen (vom Helfer)\n" : " abgebrochen\n");
  };
  int zeilen = 0;
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    const auto hostVorher = abbrueche(false);
    const auto helferVorher = abbrueche(true);
    if (!fall.vomHost) f->web().skriptAusfuehren(std::string("window.__abbrechen = '") + (fall.hoch ? "raus" : "rein") + "'");
    if (fall.hoch) {
      hochladen(*f, quelle);
    } else {
      ASSERT_EQ(seitenwert(*f, zeileKlicken("gross.bin", ".holen")), "true");
    }
    if (fall.vomHost) {
      // Until the host has a running transfer to cancel.
      ASSERT_TRUE(laufenBis([&] {
        host->uebertragungenAbbrechen();
        laufenBis([] { return false; }, 10ms);
        return abbrueche(false) > hostVorher;
      }, 60s)) << host->protokoll();
    }
    EXPECT_TRUE(endetMit(*f, zeilen, "abgebrochen")) << neuesterZustand(*f);
    ++zeilen;
    // The host has let its side go once it logs the cancel: its own, and the one this side sends for
    // its own cancel and, as a sender, for the host's.
    EXPECT_TRUE(laufenBis([&] {
      return abbrueche(false) >= hostVorher + fall.vomHost && abbrueche(true) >= helferVorher + (!fall.vomHost || fall.hoch);
    }, 30s)) << host->protokoll();
    EXPECT_EQ(namenIn(empfang), std::vector<std::string>{});
    EXPECT_EQ(namenIn(hostEmpfang()), std::vector<std::string>{});
    EXPECT_EQ(fs::file_size(quelle), gross);
    EXPECT_EQ(fs::file_size(hostBaum() / "gross.bin"), gross);
  }
}

}  // namespace
}  // namespace vyn
