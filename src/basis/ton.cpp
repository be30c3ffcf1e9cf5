#include "basis/ton.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "basis/protokoll.h"

namespace vyn {

namespace {

constexpr std::int64_t zielRate = Ton::format.rate;
// Zero crossings of the kernel on each side, counted at the output rate.
constexpr int nullstellen = 16;
// Pass band edge as a share of the output's Nyquist frequency (7.2 kHz at 16 kHz).
constexpr double durchlass = 0.9;
constexpr int tabellenFeinheit = 256;

}  // namespace

TonUmrechner::TonUmrechner(std::uint32_t eingangsRate) : rate_(eingangsRate) {
  if (rate_ == zielRate) return;
  // Below the output rate the input's own Nyquist frequency limits the band, above it the output's.
  const double verhaeltnis = std::min(1.0, static_cast<double>(zielRate) / rate_);
  const double grenze = 0.5 * durchlass * verhaeltnis;  // cycles per input sample
  halb_ = static_cast<int>(std::ceil(nullstellen / verhaeltnis));
  schritt_ = tabellenFeinheit;
  tabelle_.resize(static_cast<std::size_t>(halb_ * tabellenFeinheit) + 2);
  for (std::size_t i = 0; i < tabelle_.size(); ++i) {
    const double d = static_cast<double>(i) / schritt_;
    const double u = std::min(d / halb_, 1.0);
    const double fenster = 0.42 + 0.5 * std::cos(std::numbers::pi * u) + 0.08 * std::cos(2 * std::numbers::pi * u);
    const double x = 2 * grenze * d;
    const double sinc = x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    tabelle_[i] = static_cast<float>(sinc * fenster);
  }
  // Silence before the first sample, so the first output has the history it needs.
  puffer_.assign(static_cast<std::size_t>(halb_), 0.0f);
  anfang_ = -halb_;
}

std::optional<TonUmrechner> TonUmrechner::machen(std::uint32_t eingangsRate) {
  if (eingangsRate == 0 || eingangsRate > 768'000) return std::nullopt;
  return TonUmrechner(eingangsRate);
}

float TonUmrechner::kern(double abstand) const {
  const double stelle = std::abs(abstand) * schritt_;
  const auto i = static_cast<std::size_t>(stelle);
  if (i + 1 >= tabelle_.size()) return 0.0f;
  const double anteil = stelle - static_cast<double>(i);
  return static_cast<float>(tabelle_[i] + anteil * (tabelle_[i + 1] - tabelle_[i]));
}

std::size_t TonUmrechner::umrechnen(std::span<const float> ein, std::span<float> aus) {
  if (rate_ == zielRate) {
    // Same rate: the samples pass unchanged, so a NaN stays in its own sample.
    puffer_.insert(puffer_.end(), ein.begin(), ein.end());
    const std::size_t n = std::min(puffer_.size(), aus.size());
    std::copy_n(puffer_.begin(), n, aus.begin());
    puffer_.erase(puffer_.begin(), puffer_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  }
  puffer_.insert(puffer_.end(), ein.begin(), ein.end());
  const std::int64_t ende = anfang_ + static_cast<std::int64_t>(puffer_.size());
  std::size_t n = 0;
  while (n < aus.size()) {
    // Output sample k lies at input time k × rate ÷ 16,000; integer arithmetic keeps it exact.
    const std::int64_t zaehler = ausgegeben_ * rate_;
    const std::int64_t mitte = zaehler / zielRate;
    const double bruch = static_cast<double>(zaehler % zielRate) / zielRate;
    if (mitte + halb_ >= ende) break;
    double summe = 0;
    double gewichte = 0;
    for (std::int64_t k = mitte - halb_ + 1; k <= mitte + halb_; ++k) {
      const float g = kern(static_cast<double>(k - mitte) - bruch);
      summe += static_cast<double>(g) * puffer_[static_cast<std::size_t>(k - anfang_)];
      gewichte += g;
    }
    // Dividing by the weights keeps the gain at exactly 1 for every position between two samples.
    aus[n++] = static_cast<float>(gewichte != 0 ? summe / gewichte : 0.0);
    ++ausgegeben_;
  }
  // Keep only what the next output sample still needs.
  const std::int64_t naechste = ausgegeben_ * rate_ / zielRate - halb_ + 1;
  if (naechste > anfang_) {
    const auto weg = static_cast<std::size_t>(std::min<std::int64_t>(naechste - anfang_, static_cast<std::int64_t>(puffer_.size())));
    puffer_.erase(puffer_.begin(), puffer_.begin() + static_cast<std::ptrdiff_t>(weg));
    anfang_ += static_cast<std::int64_t>(weg);
  }
  return n;
}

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

std::size_t Ton::kapazitaet(std::size_t frames, std::uint32_t eingangsRate) {
  if (eingangsRate == 0) return 32;
  return frames * static_cast<std::size_t>(zielRate) / eingangsRate + 32;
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
  const std::uint32_t rate = aufnahme->rate();
  std::optional<TonUmrechner> umrechner = TonUmrechner::machen(rate);
  if (!umrechner) return false;
  // The handler owns the converter and runs on the capture thread alone; it never touches `sperre_`.
  auto handler = [umrechner = std::move(*umrechner), rueckruf = std::move(rueckruf),
                  rate](std::span<const float> block) mutable {
    std::vector<float> aus(kapazitaet(block.size(), rate));
    const std::size_t n = umrechner.umrechnen(block, aus);
    if (n == 0) return;
    rueckruf(alsPcm(std::span<const float>(aus.data(), n)));
  };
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
