// The viewer page's commands as the viewer window reads them: the input is the text the page posted.
// Each command's payload is read and carried on to what the host gets: the mouse and key messages as
// the input queue packs them, the texts, the settings message, and the screenshot's picture as it is
// decoded; the pointer field as the window maps the view's pointer by it.
//
// What must hold: no crash, no allocation far beyond the input; every value is the page's when it is
// of the command's kind (whole numbers, 5.0 among them, that 64 bits hold; JSON Booleans; texts) and
// the command's default otherwise; a mouse message is seven bytes holding each value limited to its
// field; a key message carries exactly the codes 1…255; a text command's payload is its text's bytes;
// the volume lies within 50…200; the settings message reads back, as the host reads it, with every
// non-null value the page set, and what is kept of them holds neither display nor steering; and a
// picture is decoded only from the one text its encoding gives.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>

#include "basis/base64.h"
#include "basis/bytes.h"
#include "basis/netz.h"
#include "fenster/betrachter_nutzlast.h"
#include "fenster/bruecken_nachricht.h"
#include "helfer/eingabeschlange.h"
#include "helfer/sitzungs_einstellungen.h"
#include "helfer/zeigerfeld.h"
#include "json_werte.h"
#include "plattform/bildlage.h"
#include "plattform/json_lesen.h"
#include "speicherwache.h"
#include "umgebung.h"

namespace {

using namespace vyn;
using Art = NachrichtenArt;
using B = BetrachterNutzlast;

std::optional<std::int64_t> ganz(const json& p, const char* schluessel) {
  return fuzz::ganzzahlWert(p, schluessel, true);
}

bool schalter(const json& p, const char* schluessel) { return fuzz::schalterWert(p, schluessel) == true; }

std::optional<std::string> text(const json& p, const char* schluessel) { return fuzz::textWert(p, schluessel); }

void maus(const json& p) {
  const auto m = B::maus(p);
  VYN_FUZZ_PRUEFEN(m.x == ganz(p, "x").value_or(0) && m.y == ganz(p, "y").value_or(0));
  VYN_FUZZ_PRUEFEN(m.aktion == ganz(p, "a").value_or(0) && m.rad == ganz(p, "d").value_or(0));
  const auto nachricht = Eingabeschlange::maus(m.x, m.y, m.aktion, m.rad);
  VYN_FUZZ_PRUEFEN(nachricht.size() == 7);
  const auto le16 = [&](std::size_t stelle) { return nachricht[stelle] | nachricht[stelle + 1] << 8; };
  VYN_FUZZ_PRUEFEN(le16(0) == std::clamp<std::int64_t>(m.x, 0, 65535));
  VYN_FUZZ_PRUEFEN(le16(2) == std::clamp<std::int64_t>(m.y, 0, 65535));
  VYN_FUZZ_PRUEFEN(nachricht[4] == std::clamp<std::int64_t>(m.aktion, 0, 255));
  VYN_FUZZ_PRUEFEN(static_cast<std::int16_t>(le16(5)) == std::clamp<std::int64_t>(m.rad, -32768, 32767));
}

void taste(const json& p) {
  const auto t = B::taste(p);
  const auto vk = ganz(p, "vk").value_or(0);
  VYN_FUZZ_PRUEFEN(t.vk == (vk >= 1 && vk <= 0xffff ? vk : 0));
  VYN_FUZZ_PRUEFEN(t.runter == schalter(p, "r"));
  const auto nachricht = Eingabeschlange::taste(t.vk, t.runter);
  if (t.vk < 1 || t.vk > 255) {
    VYN_FUZZ_PRUEFEN(nachricht.empty());
  } else {
    VYN_FUZZ_PRUEFEN(nachricht == (Bytes{static_cast<std::uint8_t>(t.vk), 0, static_cast<std::uint8_t>(t.runter)}));
  }
}

void textBefehl(const std::string& name, const json& p) {
  static const std::map<std::string, std::tuple<Art, const char*, const char*>> befehle = {
      {"text", {Art::ablageText, "text", ""}},
      {"app", {Art::appBefehl, "was", ""}},
      {"chat", {Art::chatText, "text", ""}},
      {"gastFenster", {Art::gastFensterBefehl, "w", "min"}},
  };
  const auto gelesen = B::text(name, p);
  const auto befehl = befehle.find(name);
  VYN_FUZZ_PRUEFEN(gelesen.has_value() == (befehl != befehle.end()));
  if (!gelesen) return;
  const auto& [art, schluessel, standard] = befehl->second;
  VYN_FUZZ_PRUEFEN(gelesen->art == art);
  VYN_FUZZ_PRUEFEN(gelesen->text == text(p, schluessel).value_or(standard));
  VYN_FUZZ_PRUEFEN(alsText(alsNutzlast(gelesen->text)) == gelesen->text);
}

void ausschnitt(const json& p) {
  const auto a = B::ausschnitt(p);
  VYN_FUZZ_PRUEFEN(a.aktion == text(p, "aktion").value_or(""));
  VYN_FUZZ_PRUEFEN(a.png == text(p, "png").value_or(""));
  if (const auto bild = Base64::dekodieren(a.png)) {
    VYN_FUZZ_PRUEFEN(bild->size() <= a.png.size() / 4 * 3);
    VYN_FUZZ_PRUEFEN(Base64::kodieren(*bild) == a.png);
  }
}

// What the host reads from message 22 is what the page set, each non-null value unchanged.
void einstellungen(const json& p) {
  SitzungsEinstellungen einst(json::object(), "mittel");
  einst.uebernehmen(p);
  for (const char* schluessel : SitzungsEinstellungen::seitenSchluessel) {
    const auto it = p.find(schluessel);
    if (it != p.end() && !it->is_null()) VYN_FUZZ_PRUEFEN(einst.werte()[schluessel] == *it);
  }
  auto nachricht = jsonLesen(alsText(einst.nachricht("vyn", false)));
  VYN_FUZZ_PRUEFEN(nachricht.is_object());
  const auto erwartet = [&p](const char* schluessel, json standard) {
    const auto it = p.find(schluessel);
    return it != p.end() && !it->is_null() ? *it : standard;
  };
  VYN_FUZZ_PRUEFEN(nachricht["qualitaet"] == erwartet("qualitaet", "mittel"));
  VYN_FUZZ_PRUEFEN(nachricht["fps"] == erwartet("fps", 15));
  VYN_FUZZ_PRUEFEN(nachricht["monitor"] == erwartet("monitor", 0));
  VYN_FUZZ_PRUEFEN(nachricht["zwischenablage"] == schalter(p, "zwischenablage"));
  VYN_FUZZ_PRUEFEN(einst.steuern() == !(p.contains("steuern") && p.at("steuern") == false));
  // What is kept for the next window: never the display or the steering.
  const auto gemerkt = einst.gemerkt();
  VYN_FUZZ_PRUEFEN(!gemerkt.contains("monitor") && !gemerkt.contains("steuern"));
  VYN_FUZZ_PRUEFEN(gemerkt.at("qualitaet") == erwartet("qualitaet", "mittel"));
  VYN_FUZZ_PRUEFEN(gemerkt.at("anpassen") == erwartet("anpassen", "einpassen"));
}

// The pointer field the page reports: read as it says, and whatever its numbers, a press over the
// picture and its release come out as mouse messages of seven bytes, the release always, also after
// steering went off.
void zeigerFeld(const json& p) {
  const auto feld = B::zeigerFeld(p);
  if (!feld) return;
  VYN_FUZZ_PRUEFEN(feld->bild.b > 0 && feld->bild.h > 0);
  VYN_FUZZ_PRUEFEN(feld->an == schalter(p, "an"));
  Zeigerfeld zeiger;
  zeiger.setzen(feld);
  // The window's own picture is placed by the same report: whatever the page says, a visible part with
  // a finite, positive scale, or nothing.
  const auto alsLage = [](const Zeigerfeld::Rechteck& r) { return Bildlage::Rechteck{r.x, r.y, r.b, r.h}; };
  Bildlage lage{alsLage(feld->bild), alsLage(feld->flaeche), {}};
  for (const auto& l : feld->luecken) lage.luecken.push_back(alsLage(l));
  for (const int skalierung : {1, 2}) {
    if (const auto platz = bildPlatz(lage, 1920, 1080, 1.25, skalierung)) {
      VYN_FUZZ_PRUEFEN(std::isfinite(platz->massX) && platz->massX > 0);
      VYN_FUZZ_PRUEFEN(std::isfinite(platz->massY) && platz->massY > 0);
      VYN_FUZZ_PRUEFEN(platz->sicht.b > 0 && platz->sicht.h > 0);
      VYN_FUZZ_PRUEFEN(platz->luecken.size() <= lage.luecken.size());
    }
  }
  const auto mitte = [](const Zeigerfeld::Rechteck& r) {
    return std::pair{r.x + r.b / 2, r.y + r.h / 2};
  };
  const auto [x, y] = mitte(feld->flaeche);
  std::size_t gesendet = 0;
  for (const auto art : {ZeigerEreignis::Art::bewegt, ZeigerEreignis::Art::runter, ZeigerEreignis::Art::rad}) {
    for (const auto& nachricht : zeiger.ereignis({art, x, y, 1, 1.5})) {
      VYN_FUZZ_PRUEFEN(nachricht.size() == 7);
      ++gesendet;
    }
  }
  const bool gedrueckt = gesendet > 0 && feld->an;
  zeiger.setzen(std::nullopt);
  const auto los = zeiger.ereignis({ZeigerEreignis::Art::hoch, x, y, 1, 0});
  for (const auto& nachricht : los) VYN_FUZZ_PRUEFEN(nachricht.size() == 7 && nachricht[4] == 2);
  if (!gedrueckt) VYN_FUZZ_PRUEFEN(los.empty());
}

void chatOffen(const json& p) {
  const bool an = B::chatOffen(p);
  VYN_FUZZ_PRUEFEN(an == schalter(p, "an"));
  SitzungsEinstellungen einst(json::object(), "mittel");
  einst.setzen("chatOffen", an);
  VYN_FUZZ_PRUEFEN(einst.gemerkt().at("chatOffen") == an);
}

}  // namespace

VYN_FUZZ_NUR_UMGEBUNG()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  fuzz::Speicherwache wache((std::size_t{1} << 20) + 64 * groesse);
  const auto nachricht = BrueckenNachricht::entschluesseln(std::string(reinterpret_cast<const char*>(daten), groesse));
  if (!nachricht) return 0;
  const auto& name = nachricht->name;
  const auto& p = nachricht->parameter;

  textBefehl(name, p);
  if (name == "maus") {
    maus(p);
  } else if (name == "taste") {
    taste(p);
  } else if (name == "kombi") {
    VYN_FUZZ_PRUEFEN(B::kombi(p) == text(p, "k").value_or(""));
  } else if (name == "zeigerFeld") {
    zeigerFeld(p);
  } else if (name == "chatOffen") {
    chatOffen(p);
  } else if (name == "sprechen") {
    VYN_FUZZ_PRUEFEN(B::sprechen(p) == schalter(p, "an"));
  } else if (name == "ausschnitt") {
    ausschnitt(p);
  } else if (name == "ordner" || name == "holen") {
    VYN_FUZZ_PRUEFEN(B::pfad(p) == text(p, "pfad").value_or(""));
  } else if (name == "zeigeDatei") {
    VYN_FUZZ_PRUEFEN(B::zeigePfad(p) == text(p, "pfad"));
  } else if (name == "abbrechen") {
    VYN_FUZZ_PRUEFEN(B::nummer(p) == ganz(p, "nr").value_or(0));
  } else if (name == "tonSetzen") {
    const auto prozent = B::lautstaerke(p);
    VYN_FUZZ_PRUEFEN(prozent >= 50 && prozent <= 200);
    VYN_FUZZ_PRUEFEN(prozent == std::clamp<std::int64_t>(ganz(p, "lautstaerke").value_or(100), 50, 200));
  } else if (name == "einstellungen") {
    einstellungen(p);
  }
  return 0;
}
