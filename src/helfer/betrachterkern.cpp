#include "helfer/betrachterkern.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "basis/protokoll.h"
#include "basis/schlange.h"
#include "basis/text.h"
#include "plattform/hauptschleife.h"
#include "plattform/json_lesen.h"
#include "plattform/zwischenablage.h"
#include "plattform/hauptthread.h"

namespace vyn {

namespace {

using Art = NachrichtenArt;

Bytes le64(std::uint64_t wert) {
  Bytes b(8);
  for (int i = 0; i < 8; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(wert >> (8 * i));
  return b;
}

std::uint64_t le64Lesen(BytesSicht b) {
  std::uint64_t wert = 0;
  for (int i = 7; i >= 0; --i) wert = wert << 8 | b[static_cast<std::size_t>(i)];
  return wert;
}

}  // namespace

std::shared_ptr<Betrachterkern> Betrachterkern::erstellen(
    std::shared_ptr<Verbindung> v, Gegenstelle gegenstelle, Anschluss anschluss, float lautstaerke,
    std::function<std::filesystem::path(const std::string&)> vorschauZiel) {
  return std::make_shared<Betrachterkern>(Bau{}, std::move(v), std::move(gegenstelle), std::move(anschluss), lautstaerke,
                                          std::move(vorschauZiel));
}

Betrachterkern::Betrachterkern(Bau, std::shared_ptr<Verbindung> v, Gegenstelle gegenstelle, Anschluss anschluss,
                               float lautstaerke, std::function<std::filesystem::path(const std::string&)> vorschauZiel)
    : v_(std::move(v)),
      gegenstelle_(std::move(gegenstelle)),
      anschluss_(std::move(anschluss)),
      seit_(Uhr::gemeinsam().jetzt()),
      fach_(Bildfach::erstellen([v = v_] { return v->kanal().offen(); })),
      jpegLeser_(tjInitDecompress()),
      vorschau_(gegenstelle_.id, std::move(vorschauZiel)),
      h264_(VideoDekodierer::verfuegbar()),
      lautstaerke_(lautstaerke) {
  // What is on the clipboard when the window opens stays here; only later copies go to the host.
  const auto stand = Zwischenablage::gemeinsam().stand(ablageGrenze);
  ablageZahl_ = stand.zahl;
  letzteAblage_ = stand.text.value_or("");
}

void Betrachterkern::empfangen() {
  while (auto nachricht = v_->lesen()) {
    fach_->datenGekommen();
    verarbeiten(std::move(*nachricht));
  }
  anschluss_.dateienAufraeumen();
  fach_->alleEntlassen();
  // A chunk read after the window's own stop would have started playback again.
  anschluss_.tonEnde();
  Hauptschleife::gemeinsam().posten([kern = weak_from_this()] {
    auto k = kern.lock();
    if (!k) return;
    k->empfangBeendet_ = true;
    if (!k->schliesst_) k->anschluss_.seite("ende", nullptr);
  });
}

void Betrachterkern::verarbeiten(Verbindung::Nachricht nachricht) {
  auto& inhalt = nachricht.inhalt;
  switch (nachricht.art) {
    case Art::bildJpeg:
      // The host paces its pictures by these acknowledgements: they leave before anything else.
      v_->senden(Art::bildQuittung);
      bildVerarbeiten(std::move(inhalt));
      break;
    case Art::videoPaket:
      v_->senden(Art::bildQuittung);
      videoVerarbeiten(inhalt);
      break;
    case Art::gegenstelleStatus:
      statusVerarbeiten(inhalt);
      break;
    case Art::chatText:
      anschluss_.seite("chat", utf8Ersetzen(alsText(inhalt)));
      break;
    case Art::sitzungEnde:
      v_->schliessen();
      break;
    case Art::ordnerAntwort:
      Hauptschleife::gemeinsam().posten(
          [kern = weak_from_this(), liste = jsonLesen(alsText(inhalt))]() mutable {
            if (liste.is_discarded()) liste = nullptr;
            if (auto k = kern.lock()) k->anschluss_.ordnerAntwort(liste);
          });
      break;
    case Art::dateiStueck:
      fach_->dateiStueck(inhalt.size());
      anschluss_.datei(nachricht.art, inhalt);
      // The piece is copied to its file's writer: the buffer takes the next piece without being
      // cleared and allocated anew.
      v_->pufferZurueck(std::move(inhalt));
      break;
    case Art::dateiKopf:
    case Art::dateiSchluss:
    case Art::dateiStopp:
      anschluss_.datei(nachricht.art, inhalt);
      break;
    case Art::mikrofonTon: {
      if (schliesst_) break;
      const float gain = lautstaerke_;
      if (std::fabs(gain - 1.0f) > 0.01f) {
        anschluss_.abspielen(lauter(inhalt, gain));
      } else {
        anschluss_.abspielen(inhalt);
      }
      break;
    }
    case Art::mikrofonZustand:
      anschluss_.seite("gastMikro", Json::schalter(Json::objekt(alsText(inhalt)), "mikro").oder(false));
      break;
    case Art::ablageText:
      Hauptschleife::gemeinsam().posten([kern = weak_from_this(), text = utf8Ersetzen(alsText(inhalt))]() mutable {
        if (auto k = kern.lock()) k->ablageVerarbeiten(std::move(text));
      });
      break;
    case Art::laufzeitPong:
      pongVerarbeiten(inhalt);
      break;
    default:
      break;
  }
}

void Betrachterkern::bildVerarbeiten(Bytes inhalt) {
  // The payload stays the picture's JPEG as it is: answers and preview share this one buffer. A JPEG
  // that cannot be read still answers requests; the window keeps what it shows.
  auto jpeg = std::make_shared<const Bytes>(std::move(inhalt));
  auto raster = std::make_shared<Rasterbild>();
  if (!Fernbild::jpegLesen(*jpeg, *raster, jpegLeser_.get())) raster.reset();
  veroeffentlichen(Fernbild::ausJpeg(std::move(jpeg), std::move(raster)), Bildfach::Herkunft::jpegNachricht);
}

void Betrachterkern::veroeffentlichen(std::shared_ptr<const Fernbild> bild, Bildfach::Herkunft herkunft) {
  fach_->veroeffentlichen(bild, herkunft);
  vorschau_.merken(std::move(bild));
  if (anschluss_.bildDa) anschluss_.bildDa();
}

void Betrachterkern::videoVerarbeiten(const Bytes& inhalt) {
  // After the switch to JPEG, packets still on their way are dropped (they were acknowledged).
  if (!h264_) return;
  {
    std::scoped_lock lock(mitschnittSperre_);
    if (mitschnitt_) mitschnitt_(inhalt);
  }
  fach_->videoPaket(inhalt.size());
  switch (dekodierer_.dekodieren(inhalt)) {
    case VideoDekodierer::Ergebnis::schluesselbildFehlt:
      schluesselAnfordern();
      return;
    case VideoDekodierer::Ergebnis::dekodierFehler:
      if (++videoFehler_ < fehlerGrenze) {
        schluesselAnfordern();
      } else {
        Hauptschleife::gemeinsam().posten([kern = weak_from_this()] {
          if (auto k = kern.lock()) k->zuJpeg("Video: 3 Dekodierfehler, zurück zu JPEG");
        });
      }
      return;
    case VideoDekodierer::Ergebnis::bild:
      break;
  }
  videoFehler_ = 0;
  auto raster = std::make_shared<Rasterbild>();
  if (!dekodierer_.raster(*raster)) return;
  veroeffentlichen(Fernbild::ausRaster(std::move(raster)), Bildfach::Herkunft::video);
}

void Betrachterkern::videoMitschneiden(std::function<void(const Bytes&)> ziel) {
  std::scoped_lock lock(mitschnittSperre_);
  mitschnitt_ = std::move(ziel);
}

void Betrachterkern::schluesselAnfordern() {
  const auto jetzt = Uhr::gemeinsam().jetzt();
  if (letzteKeyAnfrage_ && jetzt - *letzteKeyAnfrage_ < schluesselAbstand) return;
  letzteKeyAnfrage_ = jetzt;
  v_->senden(Art::schluesselbildAnfrage);
}

void Betrachterkern::zuJpeg(const char* grund) {
  nurHauptthread();
  if (!h264_.exchange(false)) return;
  Protokoll::schreiben(grund);
  anschluss_.einstellungSchicken();
}

void Betrachterkern::statusVerarbeiten(const Bytes& inhalt) {
  const auto status = Json::objekt(alsText(inhalt));
  if (Json::schalter(status, "video").wert == false) {
    Protokoll::schreiben("Gegenstelle kann kein H.264, bleibt bei JPEG");
    return;
  }
  if (status.contains("steuerung")) {
    if (!std::exchange(geraetGemeldet_, true)) Protokoll::schreiben("Gerät: " + geraetZeile(inhalt));
    anschluss_.seite("geraet", status);
    return;
  }
  anschluss_.seite("gesperrt", json{{"an", Json::schalter(status, "gesperrt").oder(false)},
                                    {"dienst", status.contains("dienst") ? status["dienst"] : json(nullptr)}});
}

void Betrachterkern::ablageVerarbeiten(std::string text) {
  nurHauptthread();
  // Only a viewer that shares its clipboard takes the host's: an uninvited text must not replace what
  // the user here copied (a command to paste, say).
  if (!anschluss_.ablageAn()) return;
  letzteAblage_ = text;
  if (!text.empty()) ablageZahl_ = Zwischenablage::gemeinsam().setzen(text);
}

void Betrachterkern::pongVerarbeiten(BytesSicht inhalt) {
  if (inhalt.size() < 8) return;
  std::uint64_t erwartet = le64Lesen(inhalt);
  if (erwartet == 0) return;
  // Only the outstanding ping's echo counts, and only once.
  if (!pingGesendet_.compare_exchange_strong(erwartet, 0)) return;
  const std::uint64_t jetzt = Uhr::gemeinsam().msSeit1970();
  // A calendar set back since the ping gives no time at all.
  if (jetzt >= erwartet && jetzt - erwartet <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    rttMs_ = static_cast<std::int64_t>(jetzt - erwartet);
  }
}

void Betrachterkern::sekunde() {
  nurHauptthread();
  const auto stand = fach_->zaehlerNehmen();
  const auto jetzt = Uhr::gemeinsam().jetzt();
  const auto dauer = std::chrono::duration<double>(jetzt - seit_).count();
  const std::int64_t kb = stand.bytes / 1024;
  anschluss_.seite("statistik", json{{"fps", stand.bilder}, {"kb", kb}, {"dauer", dauer}, {"rtt", rttMs_.load()}});

  anpingen(jetzt);

  const auto video = fach_->video();
  if (h264_ && video.erstesPaket && video.letztesPaket > video.letztesBild &&
      jetzt - std::max(video.letztesBild, *video.erstesPaket) > videoWache) {
    zuJpeg("Video: 4 s kein Bild, zurück zu JPEG");
  }

  if (offen() && stand.stille > stilleGrenze) {
    Protokoll::schreiben("Verbindung zu " + gegenstelle_.id + " seit 15 s ohne Antwort, wird getrennt");
    // Closing lets queued messages leave for up to half a second: not on the main thread.
    Pool::gemeinsam().einreihen([v = v_] { v->schliessen(); });
  }

  if (++logTakt_ % logAlle == 0) {
    Protokoll::schreiben("Helfer " + gegenstelle_.id + " " + (v_->ueberServer() ? "Internet" : "Heimnetz") + ": " +
                         std::to_string(stand.bilder) + " Bilder/s, " + std::to_string(kb) + " KB/s, Ping " +
                         std::to_string(rttMs_.load()) + " ms");
  }
}

void Betrachterkern::anpingen(Uhr::Zeitpunkt jetzt) {
  const bool frei = pingGesendet_ == 0 || jetzt - pingZeit_.load() > pingVerfall;
  const bool gerade = std::chrono::duration_cast<std::chrono::seconds>(jetzt - seit_).count() % 2 == 0;
  if (!frei || !(gerade || rttMs_ < 0)) return;
  const std::uint64_t t = Uhr::gemeinsam().msSeit1970();
  pingZeit_ = jetzt;
  pingGesendet_ = t;
  // Queueing never blocks, so pings, clipboard texts and settings leave in the order they were made.
  v_->senden(Art::laufzeitPing, le64(t));
}

void Betrachterkern::ablagePruefen() {
  nurHauptthread();
  if (gegenstelle_.typ == "android" || gegenstelle_.typ == "tv") return;
  if (!anschluss_.ablageAn() || !offen()) return;
  auto& ablage = Zwischenablage::gemeinsam();
  if (ablage.zahl() == ablageZahl_) return;
  const auto stand = ablage.stand(ablageGrenze);
  ablageZahl_ = stand.zahl;
  // No text, or one too long to send: neither sent nor remembered.
  if (!stand.text || *stand.text == letzteAblage_) return;
  letzteAblage_ = *stand.text;
  const auto bytes = alsBytes(letzteAblage_);
  v_->senden(Art::ablageText, Bytes(bytes.begin(), bytes.end()));
}

void Betrachterkern::beenden() {
  nurHauptthread();
  schliesst_ = true;
  fach_->alleEntlassen();
}

bool Betrachterkern::offen() { return v_->kanal().offen(); }

Bytes Betrachterkern::lauter(BytesSicht pcm, float lautstaerke) {
  Bytes aus(pcm.begin(), pcm.end());
  for (std::size_t i = 0; i + 1 < aus.size(); i += 2) {
    const auto probe = static_cast<std::int16_t>(aus[i] | aus[i + 1] << 8);
    const double wert = std::trunc(std::clamp(static_cast<double>(probe) * lautstaerke, -32768.0, 32767.0));
    const auto neu = static_cast<std::uint16_t>(static_cast<std::int16_t>(wert));
    aus[i] = static_cast<std::uint8_t>(neu & 0xff);
    aus[i + 1] = static_cast<std::uint8_t>(neu >> 8);
  }
  return aus;
}

std::string Betrachterkern::geraetZeile(BytesSicht nutzlast) {
  // A character that starts before the limit ends within 4 more bytes; the rest is never read.
  const std::string text = utf8Ersetzen(alsText(nutzlast.first(std::min(nutzlast.size(), geraetGrenze + 4))));
  std::string zeile;
  bool voll = false;
  zeichenweise(text, [&](std::int32_t, std::string_view zeichen) {
    voll = voll || zeile.size() + zeichen.size() > geraetGrenze;
    if (voll) return;
    const bool umbruch = zeichen == "\n" || zeichen == "\r";
    zeile += umbruch ? std::string_view(" ") : zeichen;
  });
  return zeile;
}

}  // namespace vyn
