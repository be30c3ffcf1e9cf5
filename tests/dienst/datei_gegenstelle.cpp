#include "datei_gegenstelle.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

#include "basis/kanal.h"
#include "basis/krypto.h"
#include "basis/netz.h"
#include "basis/schluesseltausch.h"

namespace vyn::test {

namespace {

using namespace std::chrono_literals;
using Art = NachrichtenArt;

Bytes nutzlast(const json& j) {
  const auto text = Json::text(j);
  return Bytes(text.begin(), text.end());
}

std::optional<std::int64_t> nummer(const Bytes& inhalt) {
  return Json::ganzzahl(Json::objekt(alsText(inhalt)), "nr").wert;
}

}  // namespace

DateiGegenstelle::DateiGegenstelle(std::shared_ptr<Verbindung> v, std::filesystem::path ordner, bool pingen)
    : v_(std::move(v)), ordner_(std::move(ordner)) {
  std::filesystem::create_directories(ordner_);
  leser_ = std::thread([this] { lesen(); });
  if (pingen) pinger_ = std::thread([this] { this->pingen(); });
}

DateiGegenstelle::~DateiGegenstelle() {
  {
    std::scoped_lock lock(sperre_);
    ende_ = true;
    neu_.notify_all();
  }
  if (pinger_.joinable()) pinger_.join();
  v_->schliessen();
  leser_.join();
}

void DateiGegenstelle::pingen() {
  std::unique_lock lock(sperre_);
  while (!ende_) {
    lock.unlock();
    v_->senden(Art::laufzeitPing, Bytes(8, 0));
    lock.lock();
    neu_.wait_for(lock, 1s, [this] { return ende_; });
  }
}

void DateiGegenstelle::lesen() {
  // Named so a benchmark can tell this thread's CPU time from the others'.
  ::pthread_setname_np(::pthread_self(), "helfer.lesen");
  while (auto n = v_->lesen()) {
    std::unique_lock lock(sperre_);
    if (halt_ && gesamt_ >= *halt_) {
      steht_ = true;
      neu_.notify_all();
      neu_.wait(lock, [this] { return !halt_ || ende_; });
      steht_ = false;
    }
    Eingang eingang{n->art, {}, n->inhalt.size()};
    switch (n->art) {
      case Art::dateiKopf: {
        const auto kopf = Json::objekt(alsText(n->inhalt));
        if (const auto nr = Json::ganzzahl(kopf, "nr").wert) {
          Empfangen e{kopf, ordner_ / std::to_string(*nr), 0, Stand::laeuft};
          Dateigriff griff;
          std::error_code fehler;
          std::filesystem::remove(e.pfad, fehler);
          if (Dateigriff::anlegen(e.pfad, griff) == Dateigriff::Anlage::neu) {
            offen_[*nr] = std::move(griff);
            dateien_[*nr] = std::move(e);
          }
        }
        eingang.inhalt = std::move(n->inhalt);
        break;
      }
      case Art::dateiStueck: {
        const auto nr = Netz::le32(n->inhalt, 0);
        angekommen_[nr] += static_cast<std::int64_t>(n->inhalt.size()) - 4;
        gesamt_ += static_cast<std::int64_t>(n->inhalt.size()) - 4;
        if (auto griff = offen_.find(nr); griff != offen_.end()) {
          // Only what reached the file counts, so a failed write shows in the file's size.
          if (griff->second.schreiben(BytesSicht(n->inhalt).subspan(4))) {
            dateien_[nr].bytes += static_cast<std::int64_t>(n->inhalt.size()) - 4;
          }
        }
        eingang.inhalt.assign(n->inhalt.begin(), n->inhalt.begin() + 4);
        // As a viewer does: the buffer goes back for the next frames, which then land in memory that
        // is there already.
        v_->pufferZurueck(std::move(n->inhalt));
        break;
      }
      case Art::dateiSchluss:
      case Art::dateiStopp: {
        if (const auto nr = nummer(n->inhalt)) {
          if (n->art == Art::dateiStopp) gestoppt_.insert(*nr);
          if (auto griff = offen_.find(*nr); griff != offen_.end()) {
            const bool geschlossen = griff->second.schliessen();
            offen_.erase(griff);
            auto& e = dateien_[*nr];
            e.stand = n->art == Art::dateiSchluss && geschlossen ? Stand::fertig : Stand::abgebrochen;
            std::error_code fehler;
            if (e.stand == Stand::abgebrochen) std::filesystem::remove(e.pfad, fehler);
          }
        }
        eingang.inhalt = std::move(n->inhalt);
        break;
      }
      default:
        eingang.inhalt = std::move(n->inhalt);
        break;
    }
    // Waiters look again at least every 10 ms; waking them for every chunk would only cost the reader.
    const bool stueck = eingang.art == Art::dateiStueck;
    eingaenge_.push_back(std::move(eingang));
    if (!stueck) neu_.notify_all();
  }
  std::scoped_lock lock(sperre_);
  // Like a helper's clean-up at the session's end: nothing half received stays.
  for (auto& [nr, griff] : offen_) {
    std::error_code fehler;
    std::filesystem::remove(dateien_[nr].pfad, fehler);
    dateien_[nr].stand = Stand::abgebrochen;
  }
  offen_.clear();
  zu_ = true;
  neu_.notify_all();
}

bool DateiGegenstelle::warte(const std::function<bool()>& bedingung, std::chrono::milliseconds grenze) {
  const auto ende = std::chrono::steady_clock::now() + grenze;
  for (;;) {
    if (bedingung()) return true;
    std::unique_lock lock(sperre_);
    if (std::chrono::steady_clock::now() >= ende) break;
    // A short slice: a message that came between the look and this wait is not waited for long.
    neu_.wait_for(lock, 10ms);
  }
  return bedingung();
}

bool DateiGegenstelle::warteAufEnde(std::chrono::milliseconds grenze) {
  return warte(
      [this] {
        std::scoped_lock lock(sperre_);
        return zu_;
      },
      grenze);
}

std::vector<DateiGegenstelle::Eingang> DateiGegenstelle::alle() const {
  std::scoped_lock lock(sperre_);
  return eingaenge_;
}

std::vector<DateiGegenstelle::Eingang> DateiGegenstelle::von(NachrichtenArt art) const {
  std::scoped_lock lock(sperre_);
  std::vector<Eingang> treffer;
  for (const auto& e : eingaenge_) {
    if (e.art == art) treffer.push_back(e);
  }
  return treffer;
}

std::optional<DateiGegenstelle::Empfangen> DateiGegenstelle::empfangen(std::int64_t nr) const {
  std::scoped_lock lock(sperre_);
  const auto e = dateien_.find(nr);
  if (e == dateien_.end()) return std::nullopt;
  return e->second;
}

std::int64_t DateiGegenstelle::angekommen(std::int64_t nr) const {
  std::scoped_lock lock(sperre_);
  const auto a = angekommen_.find(nr);
  return a == angekommen_.end() ? 0 : a->second;
}

bool DateiGegenstelle::senden(const std::filesystem::path& datei, int nr, std::size_t stueck,
                              std::optional<std::int64_t> abbrechenNach) {
  auto griff = Dateigriff::oeffnen(datei);
  if (!griff) return false;
  {
    std::scoped_lock lock(sperre_);
    sendet_.insert(nr);
  }
  v_->senden(Art::dateiKopf, nutzlast({{"nr", nr},
                                       {"name", datei.filename().string()},
                                       {"groesse", griff->groesse()},
                                       {"art", nullptr}}));
  std::int64_t gesendet = 0;
  const auto aufhoeren = [&](bool stopp) {
    std::scoped_lock lock(sperre_);
    sendet_.erase(nr);
    if (stopp) v_->senden(Art::dateiStopp, nutzlast({{"nr", nr}}));
    return false;
  };
  for (;;) {
    bool stoppen = abbrechenNach && gesendet >= *abbrechenNach;
    {
      std::scoped_lock lock(sperre_);
      stoppen = stoppen || gestoppt_.contains(nr);
    }
    if (stoppen) return aufhoeren(true);
    // A kept buffer of the connection, as a viewer's file sender takes one; its bytes are overwritten.
    auto daten = v_->puffer();
    daten.resize(4 + stueck);
    for (std::size_t i = 0; i < 4; ++i) daten[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(nr) >> (8 * i));
    const auto n = griff->lesen(std::span(daten).subspan(4));
    if (!n) return aufhoeren(true);
    if (*n == 0) {
      aufhoeren(false);
      return v_->senden(Art::dateiSchluss, nutzlast({{"nr", nr}}));
    }
    daten.resize(4 + *n);
    if (!v_->senden(Art::dateiStueck, std::move(daten))) return aufhoeren(false);
    gesendet += static_cast<std::int64_t>(*n);
  }
}

void DateiGegenstelle::abbrechen(int nr) {
  std::scoped_lock lock(sperre_);
  gestoppt_.insert(nr);
  if (!sendet_.contains(nr)) v_->senden(Art::dateiStopp, nutzlast({{"nr", nr}}));
}

void DateiGegenstelle::anhaltenNach(std::int64_t bytes) {
  std::scoped_lock lock(sperre_);
  halt_ = bytes;
}

void DateiGegenstelle::weiter() {
  std::scoped_lock lock(sperre_);
  halt_.reset();
  neu_.notify_all();
}

bool DateiGegenstelle::angehalten() const {
  std::scoped_lock lock(sperre_);
  return steht_;
}

void DateiGegenstelle::anfordern(const std::string& pfad) {
  v_->senden(Art::dateiAnforderung, Bytes(pfad.begin(), pfad.end()));
}

std::optional<VerschluesseltesPaar> verschluesseltesPaar() {
  auto lauscher = Netzzugang::gemeinsam().lauschen("127.0.0.1", 0);
  if (!lauscher) return std::nullopt;
  auto verbinder = Kanal::tcp("127.0.0.1", lauscher->port());
  if (!verbinder->starten(10s)) return std::nullopt;
  auto angenommen = lauscher->annehmen(Uhr::gemeinsam().jetzt() + 10s);
  if (!angenommen) return std::nullopt;
  auto kanal = std::make_unique<Kanal>(std::move(angenommen));
  if (!kanal->starten(10s)) return std::nullopt;
  VerschluesseltesPaar paar{Verbindung::erstellen(std::move(kanal), false),
                            Verbindung::erstellen(std::move(verbinder), false)};
  const Bytes zufall = Krypto::zufall(16);
  // The host's half on a thread of its own, as a connection thread runs it.
  auto host = std::async(std::launch::async, [&] {
    Schluesseltausch tausch;
    const auto g = tausch.oeffentlich();
    paar.host->senden(Art::begruessung, g);
    const auto antwort = paar.host->lesen(10s);
    if (!antwort || antwort->art != Art::helferSchluessel) return false;
    const auto schluessel = tausch.ableiten(antwort->inhalt, zufall, g, antwort->inhalt);
    if (!schluessel) return false;
    paar.host->verschluesseln(schluessel->hostZuHelfer, schluessel->helferZuHost);
    return true;
  });
  Schluesseltausch tausch;
  const auto h = tausch.oeffentlich();
  const auto gruss = paar.helfer->lesen(10s);
  bool gut = gruss && gruss->art == Art::begruessung && paar.helfer->senden(Art::helferSchluessel, h);
  if (gut) {
    const auto schluessel = tausch.ableiten(gruss->inhalt, zufall, gruss->inhalt, h);
    gut = schluessel.has_value();
    if (gut) paar.helfer->verschluesseln(schluessel->helferZuHost, schluessel->hostZuHelfer);
  }
  if (!gut) paar.helfer->schliessen();
  if (!host.get() || !gut) {
    paar.host->schliessen();
    paar.helfer->schliessen();
    return std::nullopt;
  }
  return paar;
}

bool musterDatei(const std::filesystem::path& pfad, std::size_t groesse, std::uint64_t saat) {
  Dateigriff griff;
  std::error_code fehler;
  std::filesystem::remove(pfad, fehler);
  if (Dateigriff::anlegen(pfad, griff) != Dateigriff::Anlage::neu) return false;
  std::vector<std::uint64_t> block(1 << 17);
  std::uint64_t x = saat | 1;
  for (std::size_t geschrieben = 0; geschrieben < groesse;) {
    for (auto& w : block) {
      // xorshift64: cheap, and no two blocks alike.
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      w = x;
    }
    const auto n = std::min(groesse - geschrieben, block.size() * sizeof(std::uint64_t));
    if (!griff.schreiben({reinterpret_cast<const std::uint8_t*>(block.data()), n})) return false;
    geschrieben += n;
  }
  return griff.schliessen();
}

std::string dateiHash(const std::filesystem::path& pfad) {
  const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat angaben {};
  if (::fstat(fd, &angaben) != 0) {
    ::close(fd);
    return {};
  }
  const auto groesse = static_cast<std::size_t>(angaben.st_size);
  if (groesse == 0) {
    ::close(fd);
    return Krypto::hex(Krypto::sha256({}));
  }
  void* karte = ::mmap(nullptr, groesse, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (karte == MAP_FAILED) return {};
  const auto hash = Krypto::hex(Krypto::sha256({static_cast<const std::uint8_t*>(karte), groesse}));
  ::munmap(karte, groesse);
  return hash;
}

}  // namespace vyn::test
