#include "skript_relais.h"

#include <future>

namespace vyn::test {

using namespace std::chrono_literals;

namespace {

constexpr auto testFrist = 10s;

// A connection that nobody answers.
class Abgewiesen final : public Transport {
 public:
  bool starten(Zeitpunkt) override { return false; }
  std::size_t lesen(std::span<std::uint8_t>, std::optional<Zeitpunkt>) override { return 0; }
  bool schreiben(std::span<const std::uint8_t>, Zeitpunkt) override { return false; }
  void schliessen() override {}
};

}  // namespace

std::string laengenfeld(std::uint32_t n) {
  return {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF), static_cast<char>((n >> 16) & 0xFF),
          static_cast<char>(n >> 24)};
}

std::string rahmenBytes(const json& nachricht) {
  const auto text = nachricht.dump();
  return laengenfeld(static_cast<std::uint32_t>(text.size())) + text;
}

Gegenstelle::Gegenstelle(std::unique_ptr<Transport> transport, std::shared_ptr<Schreibventil> ventilKlient)
    : kanal_(std::make_unique<Kanal>(std::move(transport))), ventil_(std::move(ventilKlient)) {}

std::optional<std::string> Gegenstelle::bytes(std::size_t anzahl) {
  // Without a limit of its own (that would run on the test clock); the real-time guard closes the
  // channel, which wakes the read.
  auto leser = std::async(std::launch::async, [this, anzahl] { return kanal_->lesen(anzahl); });
  if (leser.wait_for(testFrist) != std::future_status::ready) kanal_->schliessen();
  const auto daten = leser.get();
  if (!daten) return std::nullopt;
  return alsText(*daten);
}

bool Gegenstelle::gruss() { return bytes(4) == std::optional<std::string>("VYNR"); }

std::optional<json> Gegenstelle::rahmen() {
  const auto kopf = bytes(4);
  if (!kopf) return std::nullopt;
  const auto* b = reinterpret_cast<const unsigned char*>(kopf->data());
  const std::uint32_t laenge = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  const auto koerper = bytes(laenge);
  if (!koerper) return std::nullopt;
  return json::parse(*koerper, nullptr, false);
}

bool Gegenstelle::senden(const json& nachricht) { return roh(rahmenBytes(nachricht)); }

bool Gegenstelle::roh(const std::string& bytes) { return kanal_->schreiben(alsBytes(bytes)); }

bool Gegenstelle::endet() {
  auto leser = std::async(std::launch::async, [this] {
    while (kanal_->lesen(1)) {
    }
  });
  if (leser.wait_for(testFrist) == std::future_status::ready) return true;
  kanal_->schliessen();
  leser.get();
  return false;
}

void Gegenstelle::schliessen() { kanal_->schliessen(); }

std::unique_ptr<Transport> SkriptRelais::tcp(const std::string&, std::uint16_t) {
  return std::make_unique<Abgewiesen>();
}

std::unique_ptr<Transport> SkriptRelais::tls(const std::string& host, std::uint16_t port,
                                             const std::optional<std::filesystem::path>&) {
  std::scoped_lock lock(sperre_);
  versuche_.push_back({Uhr::gemeinsam().jetzt(), host, port});
  neu_.notify_all();
  if (!erreichbar_) return std::make_unique<Abgewiesen>();
  auto paar = speicherpaar();
  warten_.push_back(std::make_unique<Gegenstelle>(std::move(paar.b), paar.ventilA));
  return std::move(paar.a);
}

std::unique_ptr<Lauscher> SkriptRelais::lauschen(const std::string&, std::uint16_t) { return nullptr; }

void SkriptRelais::erreichbarSetzen(bool erreichbar) {
  std::scoped_lock lock(sperre_);
  erreichbar_ = erreichbar;
}

std::unique_ptr<Gegenstelle> SkriptRelais::annehmen() {
  std::unique_lock lock(sperre_);
  if (!neu_.wait_for(lock, testFrist, [&] { return !warten_.empty(); })) return nullptr;
  auto gegenstelle = std::move(warten_.front());
  warten_.pop_front();
  return gegenstelle;
}

std::vector<SkriptRelais::Versuch> SkriptRelais::versuche() const {
  std::scoped_lock lock(sperre_);
  return versuche_;
}

bool SkriptRelais::warteAufVersuche(std::size_t anzahl) const {
  std::unique_lock lock(sperre_);
  return neu_.wait_for(lock, testFrist, [&] { return versuche_.size() >= anzahl; });
}

}  // namespace vyn::test
