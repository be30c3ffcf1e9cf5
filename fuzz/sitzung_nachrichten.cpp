// The payloads a helper sends into a running host session: mouse (20), keys (21), viewing settings
// (22), folder requests (50) and file headers (52), with the file chunks (53) and ends (54) that make
// a header's file grow and finish. The input is a list of messages; each takes its type and its length
// from the input's end and its payload from the front. The session runs with the in-process doubles
// of capture, displays, input, sound and clipboard, in a temporary home folder.
//
// What must hold: no crash, no hang, no allocation far beyond the input; the pointer is only ever
// placed on a display; the settings stay in their ranges; whatever name a header carries, a received
// file lands in the receive folder and nowhere else; at the session's end every file
// left is one the session announced, and none whose transfer it gave up.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "basis/kanal.h"
#include "basis/schlange.h"
#include "dienst/sitzung.h"
#include "gegenstelle.h"
#include "plattform/pfade.h"
#include "plattform/test/test_bildquelle.h"
#include "plattform/test/test_eingabe.h"
#include "plattform/test/test_tonsystem.h"
#include "plattform/test/test_zwischenablage.h"
#include "speicherwache.h"
#include "umgebung.h"

namespace {

using namespace vyn;
using Art = NachrichtenArt;

constexpr std::array arten = {Art::mausEreignis, Art::tastenEreignis, Art::helferEinstellungen,
                              Art::ordnerAnfrage, Art::dateiKopf,     Art::dateiStueck,
                              Art::dateiSchluss};

// The main display is listed second, beside the first.
const std::vector<Bildschirm> anordnung = {{9, 2560, 0, 1280, 1024, false, "B"}, {7, 0, 0, 2560, 1600, true, "A"}};

// Keeps the receive rows: where each transfer's latest file is, and the state it ended in.
struct Besitzer final : SitzungsBesitzer {
  void helferSprechen(bool) override {}
  void hilfefensterBefehl(Hilfefenster) override {}
  void chatEmpfangen(std::string) override {}
  void schwarzbildErkannt() override {}
  void uebertragung(Uebertragung zeile) override {
    std::scoped_lock lock(sperre);
    VYN_FUZZ_PRUEFEN(zeile.ziel.has_value());
    angelegt.insert(*zeile.ziel);
    zeilen[zeile.id] = {*zeile.ziel, zeile.zustand};
  }
  void fortschritt(std::string id, std::int64_t, std::optional<std::string> zustand) override {
    std::scoped_lock lock(sperre);
    if (zustand) zeilen[id].zustand = *zustand;
  }
  struct Zeile {
    std::filesystem::path datei;
    std::string zustand;
  };
  std::mutex sperre;
  std::map<std::string, Zeile> zeilen;
  std::set<std::filesystem::path> angelegt;
};

bool aufEinemBildschirm(const Eingeber::Punkt& p) {
  for (const auto& b : anordnung) {
    if (p.x >= b.x && p.x < b.x + b.breite && p.y >= b.y && p.y < b.y + b.hoehe) return true;
  }
  return false;
}

// Every file below the temporary root, except the session log's folder.
std::vector<std::filesystem::path> dateienAusserhalbDesProtokolls() {
  std::vector<std::filesystem::path> dateien;
  std::error_code fehler;
  const auto protokollOrdner = Pfade::gemeinsam().datenHeim();
  for (std::filesystem::recursive_directory_iterator it(fuzz::wurzel(), fehler), ende; !fehler && it != ende;
       it.increment(fehler)) {
    if (it->path() == protokollOrdner) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_directory(fehler)) dateien.push_back(it->path());
  }
  return dateien;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::umgebungEinrichten();
  Bildquelle::einsetzen(std::make_shared<TestBildquelle>());
  Bildschirme::einsetzen(festeBildschirme(anordnung));
  Zwischenablage::einsetzen(std::make_shared<TestZwischenablage>());
  TonSystem::einsetzen(std::make_shared<TestTonSystem>());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  {
    // Folder listings are as large as the folders the input names, not as the input.
    fuzz::Speicherwache wache((std::size_t{16} << 20) + 64 * groesse);
    FuzzedDataProvider eingabe(daten, groesse);
    auto [transport, gegenstelle] = fuzz::Gegenstelle::paar();
    auto v = Verbindung::erstellen(std::make_unique<Kanal>(std::move(transport)), false);
    auto eingeber = std::make_shared<AufzeichnenderEingeber>();
    auto besitzer = std::make_shared<Besitzer>();
    Sitzung::Teile teile;
    teile.eingabe = std::make_unique<Eingabe>(eingeber, std::make_shared<TestZeigerWache>(), festeBildschirme(anordnung));
    auto sitzung = Sitzung::erstellen(v, "Fuzz", besitzer, std::move(teile));
    VYN_FUZZ_PRUEFEN(sitzung->beginnen());

    while (eingabe.remaining_bytes() > 0) {
      const auto art = arten[eingabe.ConsumeIntegralInRange<std::size_t>(0, arten.size() - 1)];
      const auto inhalt = eingabe.ConsumeBytes<std::uint8_t>(eingabe.ConsumeIntegralInRange<std::size_t>(0, 600));
      sitzung->verarbeiten({art, inhalt});
      const auto e = sitzung->einstellungen();
      VYN_FUZZ_PRUEFEN(e.fps >= 2 && e.fps <= 30);
      VYN_FUZZ_PRUEFEN(e.monitor >= 0 && e.monitor < static_cast<int>(anordnung.size()));
    }
    // The folder listings run on the global queue; they are answered before the session ends.
    Pool::gemeinsam().leeren();
    for (const auto& ereignis : eingeber->ereignisse()) {
      if (ereignis.art == AufzeichnenderEingeber::Ereignis::Art::maus) VYN_FUZZ_PRUEFEN(aufEinemBildschirm(ereignis.ort));
    }

    const auto empfang = Pfade::gemeinsam().downloads() / "VYN Remote";
    for (const auto& datei : dateienAusserhalbDesProtokolls()) VYN_FUZZ_PRUEFEN(datei.parent_path() == empfang);
    sitzung->abbauen();
    // Every file the session left is one it announced, and none whose transfer it gave up.
    std::scoped_lock lock(besitzer->sperre);
    for (const auto& datei : dateienAusserhalbDesProtokolls()) VYN_FUZZ_PRUEFEN(besitzer->angelegt.count(datei) == 1);
    for (const auto& [id, zeile] : besitzer->zeilen) {
      if (zeile.zustand == "abgebrochen" || zeile.zustand == "fehler") {
        VYN_FUZZ_PRUEFEN(!std::filesystem::exists(zeile.datei));
      }
    }
  }
  // What a finished transfer left is the input's result, not the next input's start.
  std::error_code fehler;
  std::filesystem::remove_all(Pfade::gemeinsam().downloads(), fehler);
  return 0;
}
