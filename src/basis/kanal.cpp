#include "basis/kanal.h"

#include <algorithm>

#include "basis/netz.h"
#include "plattform/vorgaben.h"

namespace vyn {

namespace {

// A read never allocates more than this ahead of the bytes that have come: a peer that announces a
// large frame must send it before it costs memory. Up to this size a frame lands in one buffer.
constexpr std::size_t vorab = std::size_t{1} << 20;

}  // namespace

Kanal::Kanal(std::unique_ptr<Transport> verbindung) : verbindung_(std::move(verbindung)) {}

Kanal::~Kanal() { schliessen(); }

bool Kanal::starten(Dauer zeit) {
  if (!offen_) return false;
  const bool bereit = verbindung_->starten(Uhr::gemeinsam().jetzt() + zeit);
  if (!bereit) schliessen();
  return bereit && offen_;
}

std::optional<Bytes> Kanal::lesen(std::size_t anzahl, std::optional<Dauer> zeit) {
  Bytes daten;
  if (!lesenIn(daten, anzahl, zeit)) return std::nullopt;
  return daten;
}

bool Kanal::lesenIn(Bytes& daten, std::size_t anzahl, std::optional<Dauer> zeit, std::size_t da) {
  if (anzahl == da) {
    daten.resize(anzahl);
    return true;
  }
  if (!offen_) return false;
  std::optional<Uhr::Zeitpunkt> frist;
  if (zeit) frist = Uhr::gemeinsam().jetzt() + *zeit;
  daten.resize(std::max(da, std::min(anzahl, std::max(vorab, daten.capacity()))));
  while (da < anzahl) {
    if (!offen_) return false;
    if (da == daten.size()) daten.resize(std::min(anzahl, daten.size() * 2));
    const auto n = verbindung_->lesen(std::span(daten).subspan(da), frist);
    if (n == 0) {
      schliessen();
      return false;
    }
    da += n;
  }
  return true;
}

std::size_t Kanal::lesenMindestens(std::span<std::uint8_t> ziel, std::size_t mindestens, std::optional<Dauer> zeit) {
  if (!offen_ || ziel.empty()) return 0;
  std::optional<Uhr::Zeitpunkt> frist;
  if (zeit) frist = Uhr::gemeinsam().jetzt() + *zeit;
  std::size_t da = 0;
  while (da < mindestens) {
    if (!offen_) return 0;
    const auto n = verbindung_->lesen(ziel.subspan(da), frist);
    if (n == 0) {
      schliessen();
      return 0;
    }
    da += n;
  }
  return da;
}

bool Kanal::schreiben(BytesSicht daten) { return schreiben(std::span(&daten, 1)); }

bool Kanal::schreiben(std::span<const BytesSicht> teile) {
  if (!offen_) return false;
  const bool geschrieben = verbindung_->schreibenAlle(teile, Uhr::gemeinsam().jetzt() + schreibFrist);
  if (!geschrieben) schliessen();
  return geschrieben;
}

void Kanal::schliessen() {
  offen_ = false;
  verbindung_->schliessen();
}

std::unique_ptr<Kanal> Kanal::tcp(const std::string& host, std::uint16_t port) {
  return std::make_unique<Kanal>(Netzzugang::gemeinsam().tcp(host, port));
}

std::unique_ptr<Kanal> Kanal::zumServer(std::string_view adresse) {
  const auto [host, port] = Netz::teilen(adresse);
  std::optional<std::filesystem::path> zusatzCA;
  if (auto vorgaben = Ablage<Vorgaben>::teilen()) {
    if (auto datei = vorgaben->text("serverCA"); datei && !datei->empty()) zusatzCA = *datei;
  }
  auto kanal = std::make_unique<Kanal>(Netzzugang::gemeinsam().tls(host, port, zusatzCA));
  if (!kanal->starten(serverStartFrist) || !kanal->schreiben(alsBytes(serverGruss))) {
    kanal->schliessen();
    return nullptr;
  }
  return kanal;
}

}  // namespace vyn
