// The verified download: the archive named by the signed record is streamed into the program's own
// download folder while it is hashed, and kept only when its SHA-256 is the signed one.
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <variant>

#include "basis/protokoll.h"
#include "basis/sprache.h"
#include "plattform/dateigriff.h"
#include "plattform/uhr.h"
#include "plattform/webzugang.h"
#include "updates/ablehnung.h"
#include "updates/updates.h"
#include "updates/vyn_server.h"
#include "vyn/bau.h"

namespace vyn {

namespace {

constexpr std::size_t stueckGroesse = 65536;
constexpr int hoechstUmleitungen = 5;
constexpr auto meldeAbstand = std::chrono::milliseconds(100);
constexpr auto ladeLeerlauf = std::chrono::seconds(60);

Ablehnung fehlgeschlagen(const std::string& beschreibung) {
  return {"Der Download ist fehlgeschlagen: " + beschreibung, "The download failed: " + beschreibung};
}

Ablehnung zuGross() {
  return {"Der Download ist fehlgeschlagen: die Datei ist zu groß", "The download failed: the file is too large"};
}

Ablehnung nichtGeliefert() {
  return {"Der Server hat die Datei nicht geliefert.", "The server did not deliver the file."};
}

// The download folder: made 0700 when missing, and used only when it is a real folder of this user
// that nobody else may enter. A shared folder would let another user swap the verified file.
std::optional<Ablehnung> ladeOrdnerBereiten(const std::filesystem::path& ordner) {
  std::error_code fehler;
  std::filesystem::create_directories(ordner.parent_path(), fehler);
  if (::mkdir(ordner.c_str(), 0700) != 0 && errno != EEXIST) return fehlgeschlagen(std::strerror(errno));
  const int fd = ::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fehlgeschlagen(std::strerror(errno));
  struct stat info{};
  const bool gelesen = ::fstat(fd, &info) == 0;
  bool gut = gelesen && info.st_uid == ::geteuid();
  if (gut && (info.st_mode & 077) != 0) gut = ::fchmod(fd, 0700) == 0;
  ::close(fd);
  if (!gut) return fehlgeschlagen(Sprache::text("der Ordner gehört nicht diesem Benutzer", "the folder is not this user's own"));
  return std::nullopt;
}

// A version fit for a file name; "neu" for anything else.
std::string dateiVersion(const std::string& version) {
  if (version.empty() || version == "." || version == "..") return "neu";
  for (const char z : version) {
    const bool erlaubt = (z >= '0' && z <= '9') || (z >= 'A' && z <= 'Z') || (z >= 'a' && z <= 'z') || z == '.' ||
                         z == '_' || z == '-';
    if (!erlaubt) return "neu";
  }
  return version;
}

std::string hexText(const unsigned char* daten, std::size_t anzahl) {
  static constexpr char ziffern[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < anzahl; ++i) {
    text.push_back(ziffern[daten[i] >> 4]);
    text.push_back(ziffern[daten[i] & 0x0F]);
  }
  return text;
}

// One download run into one file: chunks of 64 KiB written and hashed the moment they are full.
class Ladung final {
 public:
  Ladung(std::filesystem::path ziel, Updates::Melden melden, std::function<void(double)> anteil)
      : ziel_(std::move(ziel)), melden_(std::move(melden)), anteil_(std::move(anteil)) {
    puffer_.reserve(stueckGroesse);
  }
  ~Ladung() { EVP_MD_CTX_free(hash_); }

  // On the head of the 200 answer: the file is made only now.
  std::optional<Ablehnung> beginnen(std::optional<std::uint64_t> laenge) {
    erwartet_ = laenge ? static_cast<std::int64_t>(*laenge) : -1;
    if (Dateigriff::anlegen(ziel_, datei_) != Dateigriff::Anlage::neu) return fehlgeschlagen(std::strerror(EEXIST));
    angelegt_ = true;
    hash_ = EVP_MD_CTX_new();
    if (!hash_ || EVP_DigestInit_ex(hash_, EVP_sha256(), nullptr) != 1) return fehlgeschlagen("SHA-256");
    return std::nullopt;
  }

  bool daten(std::span<const std::uint8_t> stueck) {
    while (!stueck.empty()) {
      const std::size_t passt = std::min(stueck.size(), stueckGroesse - puffer_.size());
      puffer_.insert(puffer_.end(), stueck.begin(), stueck.begin() + static_cast<std::ptrdiff_t>(passt));
      stueck = stueck.subspan(passt);
      if (puffer_.size() == stueckGroesse) {
        if (!schreiben()) return false;
        const auto jetzt = Uhr::gemeinsam().jetzt();
        if (!letzteMeldung_ || jetzt - *letzteMeldung_ > meldeAbstand) {
          letzteMeldung_ = jetzt;
          if (melden_) melden_(gesamt_, erwartet_);
          anteil_(erwartet_ < 1 ? 0.0 : static_cast<double>(gesamt_) / static_cast<double>(erwartet_));
        }
      }
    }
    return true;
  }

  // The rest of the buffer, the file closed, the last report; the digest, or the failure.
  std::variant<std::string, Ablehnung> beenden() {
    if (!schreiben()) return fehlgeschlagen(schreibFehler_);
    if (!datei_.schliessen()) return fehlgeschlagen(std::strerror(errno));
    if (melden_) melden_(gesamt_, erwartet_ < 1 ? gesamt_ : erwartet_);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int laenge = 0;
    if (EVP_DigestFinal_ex(hash_, digest.data(), &laenge) != 1) return fehlgeschlagen("SHA-256");
    return hexText(digest.data(), laenge);
  }

  // After a failure: the partial file goes.
  void verwerfen() {
    datei_.schliessen();
    if (angelegt_) ::unlink(ziel_.c_str());
  }

  const std::string& schreibFehler() const { return schreibFehler_; }

 private:
  bool schreiben() {
    if (!datei_.schreiben(puffer_) || EVP_DigestUpdate(hash_, puffer_.data(), puffer_.size()) != 1) {
      schreibFehler_ = std::strerror(errno ? errno : EIO);
      return false;
    }
    gesamt_ += static_cast<std::int64_t>(puffer_.size());
    puffer_.clear();
    return true;
  }

  std::filesystem::path ziel_;
  Updates::Melden melden_;
  std::function<void(double)> anteil_;
  Dateigriff datei_;
  bool angelegt_ = false;
  EVP_MD_CTX* hash_ = nullptr;
  std::vector<std::uint8_t> puffer_;
  std::int64_t gesamt_ = 0;
  std::int64_t erwartet_ = -1;
  std::optional<Uhr::Zeitpunkt> letzteMeldung_;
  std::string schreibFehler_;
};

}  // namespace

Updates::Geholt Updates::holen(Melden melden) {
  bool schonAmLaufen = false;
  aufHauptWarten([&] {
    if (laeuft()) {
      schonAmLaufen = true;
      return;
    }
    laeuft.setzen(true);
    fehler.setzen("");
    fortschritt.setzen(0.0);
  });
  if (schonAmLaufen) {
    return {std::nullopt,
            Ablehnung{"Der Download läuft schon.", "The download is already running."}.melden()};
  }
  Geholt geholt = laden(std::move(melden));
  Hauptschleife::gemeinsam().posten([this, leben = std::weak_ptr<int>(leben_)] {
    if (leben.expired()) return;
    laeuft.setzen(false);
    fortschritt.setzen(-1.0);
  });
  return geholt;
}

Updates::Geholt Updates::laden(Melden melden) {
  const auto abgelehnt = [](const Ablehnung& a) { return Geholt{std::nullopt, a.melden()}; };
  pruefen();
  if (einstellungen_.pause.count() > 0) Uhr::gemeinsam().schlafen(einstellungen_.pause);
  auto geprueft = planPruefen();
  if (auto* ablehnung = std::get_if<Ablehnung>(&geprueft)) {
    fehlerSetzen(ablehnung->deutsch, ablehnung->englisch);
    return abgelehnt(*ablehnung);
  }
  const Plan& plan = std::get<Plan>(geprueft);

  if (auto fehler = ladeOrdnerBereiten(einstellungen_.ladeOrdner)) return abgelehnt(*fehler);
  const auto ziel =
      einstellungen_.ladeOrdner / (std::string(bau::produkt) + "-" + dateiVersion(plan.version) + ".tar.xz");
  ::unlink(ziel.c_str());
  {
    std::scoped_lock lock(sperre_);
    if (geprueftesDMG_ == ziel) geprueftesDMG_.reset();
  }

  Ladung ladung(ziel, std::move(melden), [this, leben = std::weak_ptr<int>(leben_)](double anteil) {
    Hauptschleife::gemeinsam().posten([this, leben, anteil] {
      if (!leben.expired()) fortschritt.setzen(anteil);
    });
  });
  Webadresse adresse = plan.adresse;
  for (int hop = 0;; ++hop) {
    WebAnfrage anfrage;
    anfrage.adresse = adresse;
    anfrage.kopfzeilen = {"User-Agent: " + VYNServer::nutzerAgent()};
    anfrage.zusatzCA = zusatzCAausVorgaben();
    anfrage.leerlauf = ladeLeerlauf;
    anfrage.hoechstens = einstellungen_.hoechstgroesse;

    std::optional<WebKopf> kopf;
    std::optional<Ablehnung> eigenerFehler;
    const auto ergebnis = Webzugang::gemeinsam().senden(
        anfrage,
        [&](const WebKopf& k) {
          kopf = k;
          if (k.status != 200) return false;
          eigenerFehler = ladung.beginnen(k.laenge);
          return !eigenerFehler;
        },
        [&](std::span<const std::uint8_t> stueck) {
          if (ladung.daten(stueck)) return true;
          eigenerFehler = fehlgeschlagen(ladung.schreibFehler());
          return false;
        });

    if (kopf && kopf->status >= 300 && kopf->status < 400 && kopf->weiter) {
      // Each hop is checked before it is contacted: the address checked is the address fetched.
      auto weiter = Webadresse::aufloesen(adresse, *kopf->weiter);
      if (!VYNServer::eigeneAdresse(weiter)) {
        return abgelehnt({"Die Umleitung führt von " + VYNServer::webHost() + " weg. Abgebrochen.",
                          "The redirect leads away from " + VYNServer::webHost() + ". Cancelled."});
      }
      if (hop + 1 > hoechstUmleitungen) return abgelehnt(nichtGeliefert());
      adresse = std::move(*weiter);
      continue;
    }
    if (eigenerFehler) {
      ladung.verwerfen();
      return abgelehnt(*eigenerFehler);
    }
    if (ergebnis.fehler == WebFehler::zuGross) {
      ladung.verwerfen();
      return abgelehnt(zuGross());
    }
    if (kopf && kopf->status != 200) return abgelehnt(nichtGeliefert());
    if (ergebnis.fehler != WebFehler::keiner) {
      ladung.verwerfen();
      return abgelehnt(fehlgeschlagen(ergebnis.beschreibung));
    }
    break;
  }

  auto ende = ladung.beenden();
  if (auto* fehler = std::get_if<Ablehnung>(&ende)) {
    ladung.verwerfen();
    return abgelehnt(*fehler);
  }
  if (std::get<std::string>(ende) != plan.sha256) {
    ::unlink(ziel.c_str());
    return abgelehnt({"Die geladene Datei stimmt nicht mit der beglaubigten Prüfsumme überein und wurde gelöscht.",
                      "The downloaded file does not match the signed checksum and was deleted."});
  }
  {
    std::scoped_lock lock(sperre_);
    geprueftesDMG_ = ziel;
  }
  return {ziel, {}};
}

}  // namespace vyn
