// The viewer's audio: this computer's microphone to the host (message 60, its state as message 61 and
// the page's level meter "pegel"), the volume of the host's microphone here and the audio choices the
// page offers. The host's chunks themselves are played by the receive loop through `ton_`.
#include <algorithm>
#include <cmath>

#include "basis/json.h"
#include "basis/sprache.h"
#include "basis/verbindung.h"
#include "fenster/betrachter_nutzlast.h"
#include "fenster/sitzungsfenster.h"
#include "plattform/hauptthread.h"

namespace vyn {

bool Sitzungsfenster::tonBefehl(const std::string& name, const json& parameter, const Antworten& antwort) {
  if (name == "sprechen") {
    sprechen(BetrachterNutzlast::sprechen(parameter), antwort);
  } else if (name == "tonGeraete") {
    // Only the desktop's default devices are offered; the sound server routes them.
    const json standard = json::array({{{"nr", -1}, {"name", Sprache::text("Systemstandard", "System default")}}});
    antwort({{"mikrofone", standard},
             {"lautsprecher", standard},
             {"mikro", -1},
             {"lautsprecherWahl", -1},
             {"lautstaerke", std::lround(kern_->lautstaerke() * 100.0f)}});
  } else if (name == "tonSetzen") {
    const auto prozent = BetrachterNutzlast::lautstaerke(parameter);
    kern_->lautstaerkeSetzen(static_cast<float>(prozent) / 100.0f);
    daten_.setzen("lautstaerke", prozent);
    antwort({{"fehler", nullptr}});
  } else {
    return false;
  }
  return true;
}

void Sitzungsfenster::sprechen(bool an, Antworten antwort) {
  nurHauptthread();
  if (!an) {
    ton_.mikroStoppen();
    mikroAn_ = false;
    mikroMelden();
    antwort({{"an", false}});
    return;
  }
  // The answer may come on any thread and late; the decision is made on the main thread.
  ton_.zugangAnfragen([schwach = std::weak_ptr<Sitzungsfenster>(teilen()), antwort](bool erlaubt) {
    Hauptschleife::gemeinsam().posten([schwach, antwort, erlaubt] {
      const auto f = schwach.lock();
      if (!f) return;
      // The session is over: nothing starts, and the host has seen the end instead of a state.
      if (f->schliesst_) {
        antwort({{"an", false}, {"fehler", nullptr}});
        return;
      }
      json fehler = nullptr;
      if (!erlaubt) {
        // A capture that ran from an earlier "on" stops too, so the state sent is the state that is.
        f->ton_.mikroStoppen();
        f->mikroAn_ = false;
        fehler = Sprache::text(
            "Kein Zugriff auf das Mikrofon. Bitte in Systemeinstellungen › Datenschutz & Sicherheit › Mikrofon "
            "erlauben.",
            "No access to the microphone. Please allow it in System Settings › Privacy & Security › Microphone.");
      } else {
        f->mikroAn_ = f->mikroStarten();
        if (!f->mikroAn_) fehler = Sprache::text("Das Mikrofon startet nicht.", "The microphone does not start.");
      }
      f->mikroMelden();
      antwort({{"an", f->mikroAn_}, {"fehler", fehler}});
    });
  });
}

bool Sitzungsfenster::mikroStarten() {
  nurHauptthread();
  // The callback runs on the sound system's thread: it holds the connection, never the window, and
  // hands the level to the main loop, where the window is looked up (and, if it goes, freed).
  std::optional<Uhr::Zeitpunkt> letzterPegel;
  return ton_.mikroStarten([v = v_, schwach = std::weak_ptr<Sitzungsfenster>(teilen()), letzterPegel](Bytes stueck) mutable {
    const auto jetzt = Uhr::gemeinsam().jetzt();
    std::optional<double> wert;
    if (!letzterPegel || jetzt - *letzterPegel > pegelAbstand) {
      letzterPegel = jetzt;
      wert = pegel(stueck);
    }
    // A closed connection drops the chunk.
    v->senden(NachrichtenArt::mikrofonTon, std::move(stueck));
    if (!wert) return;
    Hauptschleife::gemeinsam().posten([schwach, wert = *wert] {
      if (const auto f = schwach.lock()) f->senden("pegel", wert);
    });
  });
}

void Sitzungsfenster::mikroMelden() {
  nurHauptthread();
  // Only queued, so it leaves in the order the commands came.
  v_->senden(NachrichtenArt::mikrofonZustand, alsNutzlast(Json::text({{"an", mikroAn_}})));
}

double Sitzungsfenster::pegel(BytesSicht pcm) {
  const auto proben = Ton::alsProben(pcm);
  if (proben.empty()) return 0;
  double summe = 0;
  for (const float probe : proben) summe += static_cast<double>(probe) * probe;
  const double stufe = std::min(1.0, 4.0 * std::sqrt(summe / static_cast<double>(proben.size())));
  return std::round(stufe * 100.0) / 100.0;
}

}  // namespace vyn
