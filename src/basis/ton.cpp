#include "basis/ton.h"

#include <algorithm>
#include <string>
#include <utility>

#include "basis/protokoll.h"

namespace vyn {

Ton::Ton() : Ton(TonSystem::teilen()) {}

Ton::Ton(std::shared_ptr<TonSystem> system) : system_(std::move(system)) {}

Ton::~Ton() { ende(); }

std::vector<float> Ton::alsProben(BytesSicht pcm) {
  std::vector<float> proben(pcm.size() / 2);
  for (std::size_t i = 0; i < proben.size(); ++i) {
    const auto wert = static_cast<std::int16_t>(static_cast<std::uint16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8)));
    proben[i] = static_cast<float>(wert) / 32768.0f;
  }
  return proben;
}

std::int16_t Ton::alsPcmProbe(float x) {
  // Written so that NaN takes the first branch: every comparison with it is false.
  if (!(x < 1.0f)) return 32767;
  return static_cast<std::int16_t>(std::max(x, -1.0f) * 32767.0f);
}

Bytes Ton::alsPcm(std::span<const float> proben) {
  Bytes bytes(proben.size() * 2);
  for (std::size_t i = 0; i < proben.size(); ++i) {
    const auto wert = static_cast<std::uint16_t>(alsPcmProbe(proben[i]));
    bytes[2 * i] = static_cast<std::uint8_t>(wert & 0xFF);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(wert >> 8);
  }
  return bytes;
}

void Ton::abspielen(BytesSicht daten) {
  if (daten.size() < 2) return;
  const std::vector<float> proben = alsProben(daten);
  std::scoped_lock lock(sperre_);
  if (wiedergabe_) {
    if (wiedergabe_->schreiben(proben)) return;
    // The server dropped the stream (it restarted, or the output went away): start a new one.
    wiedergabe_.reset();
  }
  TonSystem::WiedergabeErgebnis start;
  if (system_) {
    start = system_->wiedergabeStarten();
  } else {
    start.fehler = "kein Tonsystem";
  }
  if (!start.strom) {
    Protokoll::schreiben("Ton: Wiedergabe startet nicht (" + start.fehler + ")");
    return;
  }
  wiedergabe_ = std::move(start.strom);
  wiedergabe_->schreiben(proben);
}

void Ton::zugangAnfragen(std::function<void(bool erlaubt)> antwort) {
  if (!system_) return antwort(true);
  system_->mikrofonZugang(std::move(antwort));
}

bool Ton::mikroStarten(Empfaenger rueckruf) {
  std::scoped_lock lock(sperre_);
  stoppenGesperrt();
  if (!system_) return false;
  std::unique_ptr<TonAufnahme> aufnahme = system_->aufnahmeOeffnen();
  if (!aufnahme) return false;
  // The sound system records in the wire's rate; an input it left in another one (none, or a broken
  // promise) would play at the wrong pitch.
  if (aufnahme->rate() != format.rate) return false;
  // The handler runs on the capture thread alone; it never touches `sperre_`.
  auto handler = [rueckruf = std::move(rueckruf)](std::span<const float> block) { rueckruf(alsPcm(block)); };
  if (!aufnahme->starten(blockFrames, std::move(handler))) return false;
  aufnahme_ = std::move(aufnahme);
  return true;
}

void Ton::stoppenGesperrt() {
  // Taking the stream out under the lock is what makes a stop from the user and the stop of the
  // teardown end the capture exactly once.
  if (auto aufnahme = std::exchange(aufnahme_, nullptr)) aufnahme.reset();
}

void Ton::mikroStoppen() {
  std::scoped_lock lock(sperre_);
  stoppenGesperrt();
}

void Ton::ende() {
  std::scoped_lock lock(sperre_);
  stoppenGesperrt();
  wiedergabe_.reset();
}

}  // namespace vyn
