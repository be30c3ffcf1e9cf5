#include "relais/relais.h"

#include <fcntl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <chrono>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "basis/json.h"
#include "basis/krypto.h"
#include "plattform/json_lesen.h"
#include "relais/bindungen.h"
#include "relais/tls_strom.h"

namespace vyn {

namespace {

using Tcp = asio::ip::tcp;
using Takt = std::chrono::steady_clock;

// What readers of a control frame accept as its length.
constexpr std::uint32_t maxRahmen = 16'384;
// An "online" question is answered for at most this many of its first entries.
constexpr std::size_t maxOnline = 500;
// Device IDs are ASCII digits; the length bound only keeps outside input small.
constexpr std::size_t maxIdLaenge = 32;
constexpr std::size_t maxGeheimLaenge = 1'024;
// One TLS record's worth per read of a relayed connection.
constexpr std::size_t kopierGroesse = 16 * 1024;
constexpr std::array<std::uint8_t, 4> oeffnung = {'V', 'Y', 'N', 'R'};

bool istId(const std::string& text) {
  return !text.empty() && text.size() <= maxIdLaenge &&
         std::all_of(text.begin(), text.end(), [](char z) { return z >= '0' && z <= '9'; });
}

std::string rahmen(const json& nachricht) {
  const std::string text = Json::text(nachricht);
  const auto n = static_cast<std::uint32_t>(text.size());
  std::string bytes;
  bytes.reserve(4 + text.size());
  for (int verschiebung = 0; verschiebung < 32; verschiebung += 8)
    bytes.push_back(static_cast<char>((n >> verschiebung) & 0xFF));
  return bytes + text;
}

Bytes hashVon(const std::string& geheim) { return Krypto::sha256(alsBytes(geheim)); }

// The client's address as the per-address limit counts it: an IPv4 client of a dual-stack socket
// counts under its IPv4 address.
std::string adresseVon(const Tcp::socket& socket) {
  asio::error_code fehler;
  const auto gegenueber = socket.remote_endpoint(fehler);
  if (fehler) return "?";
  auto adresse = gegenueber.address();
  if (adresse.is_v6() && adresse.to_v6().is_v4_mapped())
    adresse = asio::ip::make_address_v4(asio::ip::v4_mapped, adresse.to_v6());
  return adresse.to_string();
}

void schliessenBeimExec(int fd) { ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }

class Anschluss;

// A helper's call waiting for its host's "annehmen".
struct Ruf {
  std::string id;
  std::shared_ptr<Anschluss> helfer;
  std::unique_ptr<asio::steady_timer> frist;
};

}  // namespace

// The relay's state: the listening socket, the TLS context, the database and the tables of
// registrations, waiting calls and connection counts. Touched only on the loop thread (and by the
// relay's destructor once the loop has stopped).
struct Relais::Kern {
  Kern(const RelaisEinstellungen& einstellungen, Protokoll protokoll)
      : e(einstellungen), protokoll(std::move(protokoll)) {}

  // The io_context comes first so that it outlives every socket and timer below.
  asio::io_context io{1};
  RelaisEinstellungen e;
  Protokoll protokoll;
  struct KontextFrei {
    void operator()(SSL_CTX* k) const { SSL_CTX_free(k); }
  };
  std::unique_ptr<SSL_CTX, KontextFrei> tls{SSL_CTX_new(TLS_server_method())};
  Tcp::acceptor lauscher{io};
  asio::steady_timer pause{io};
  std::uint16_t port = 0;
  std::unique_ptr<Bindungen> bindungen;

  std::unordered_map<std::string, std::weak_ptr<Anschluss>> angemeldet;  // ID -> its registration
  std::unordered_map<std::string, Ruf> rufe;                              // call token -> call
  std::unordered_map<std::string, std::size_t> rufeProId;
  std::unordered_map<std::string, std::size_t> proAdresse;
  std::unordered_set<Anschluss*> alle;  // every open connection; each removes itself when it closes
  bool endet = false;

  void log(const std::string& zeile) {
    if (protokoll) protokoll(zeile);
  }
  void annehmen();
  void beenden();
  void vergessen(Anschluss& anschluss);
  std::shared_ptr<Anschluss> host(const std::string& id);
  void rufAbgelaufen(const std::string& token);
  void rufEntfernen(std::unordered_map<std::string, Ruf>::iterator ruf);
};

namespace {

// One accepted connection through all its roles: new (TLS, opening bytes, first frame), registered
// host, helper waiting for its call to be accepted, or one half of a relayed pair. Lives in
// shared_ptrs held by its pending operations (and, while it waits, by its call); the relay's tables
// hold it weakly or by address. Every operation runs on the relay's loop thread.
class Anschluss final : public std::enable_shared_from_this<Anschluss> {
 public:
  enum class Rolle { neu, host, wartend, gepaart };

  Anschluss(Relais::Kern& kern, Tcp::socket socket, std::string adresse)
      : kern(kern), strom(std::move(socket), kern.tls.get()), frist(kern.io), adresse(std::move(adresse)) {}
  ~Anschluss() { schliessen(); }

  void beginnen();
  void senden(std::string bytes, std::function<void()> danach = {});
  // Sends a last frame, says goodbye on the TLS level and closes.
  void antwortenUndSchliessen(const json& antwort);
  void schliessen();

  Relais::Kern& kern;
  TlsStrom strom;
  asio::steady_timer frist;
  const std::string adresse;
  Rolle rolle = Rolle::neu;
  std::string id;  // of a registered host
  bool zu = false;

 private:
  using Weiter = void (Anschluss::*)(const json&);

  void fristSetzen(std::chrono::milliseconds dauer);
  void fristAus();
  void fristWarten();
  void fristPruefen();

  void oeffnungLesen();
  void rahmenLesen(Weiter weiter);
  void ersterRahmen(const json& nachricht);
  void da(const json& nachricht);
  void hostRahmen(const json& nachricht);
  void zuAnfrage(const json& nachricht);
  void annahme(const json& nachricht);
  void online(const json& nachricht);
  void kopieren();
  void schreibenWeiter();
  void abschied();

  std::array<std::uint8_t, 4> kopf{};
  std::string koerper;
  std::deque<std::pair<std::string, std::function<void()>>> ausgang;
  bool schreibt = false;
  bool letzteAntwort = false;
  std::weak_ptr<Anschluss> partner;
  std::vector<std::uint8_t> puffer;
  // The deadline moves without touching the timer; the timer re-arms itself when it fires early, so an
  // idle registration's pings and a busy pair's reads cost no timer work.
  Takt::time_point fristEnde = Takt::time_point::max();
  bool fristLaeuft = false;
};

void Anschluss::beginnen() {
  asio::error_code egal;
  strom.socket().set_option(Tcp::no_delay(true), egal);
  strom.socket().set_option(asio::socket_base::keep_alive(true), egal);
  fristSetzen(kern.e.anfang);
  strom.handschlag([self = shared_from_this()](bool ok, std::size_t) {
    if (!ok) return self->schliessen();
    self->oeffnungLesen();
  });
}

void Anschluss::fristSetzen(std::chrono::milliseconds dauer) {
  fristEnde = Takt::now() + dauer;
  // A timer that fires no later than the new deadline re-arms itself when it finds time left.
  if (fristLaeuft && frist.expiry() <= fristEnde) return;
  fristWarten();
}

void Anschluss::fristAus() {
  fristEnde = Takt::time_point::max();
  fristLaeuft = false;
  frist.cancel();
}

void Anschluss::fristWarten() {
  fristLaeuft = true;
  frist.expires_at(fristEnde);
  frist.async_wait([schwach = weak_from_this()](const asio::error_code& fehler) {
    if (fehler) return;  // cancelled or moved: a newer wait is in charge
    if (auto self = schwach.lock()) {
      self->fristLaeuft = false;
      self->fristPruefen();
    }
  });
}

void Anschluss::fristPruefen() {
  if (zu || fristEnde == Takt::time_point::max()) return;
  if (Takt::now() >= fristEnde) return schliessen();
  fristWarten();
}

void Anschluss::oeffnungLesen() {
  strom.lesen(kopf.data(), kopf.size(), true, [self = shared_from_this()](bool ok, std::size_t) {
    if (!ok) return self->schliessen();
    if (self->kopf != oeffnung) {
      self->kern.log("Verbindung von " + self->adresse + " ohne Kennung getrennt");
      return self->schliessen();
    }
    self->fristSetzen(self->kern.e.anfang);
    self->rahmenLesen(&Anschluss::ersterRahmen);
  });
}

// Reads exactly one frame and nothing beyond it: after a pairing the next bytes belong to the peer.
void Anschluss::rahmenLesen(Weiter weiter) {
  strom.lesen(kopf.data(), kopf.size(), true, [self = shared_from_this(), weiter](bool ok, std::size_t) {
    if (!ok) return self->schliessen();
    const auto& k = self->kopf;
    const std::uint32_t laenge = k[0] | (k[1] << 8) | (k[2] << 16) | (static_cast<std::uint32_t>(k[3]) << 24);
    if (laenge < 1 || laenge > maxRahmen) {
      self->kern.log("Rahmen mit Länge " + std::to_string(laenge) + " von " + self->adresse + ": getrennt");
      return self->schliessen();
    }
    self->koerper.resize(laenge);
    self->strom.lesen(self->koerper.data(), self->koerper.size(), true,
                     [self, weiter](bool ok, std::size_t) {
                       if (!ok) return self->schliessen();
                       auto nachricht = jsonLesen(self->koerper);
                       // An idle registration keeps no body buffer.
                       std::string().swap(self->koerper);
                       if (!nachricht.is_object()) {
                         self->kern.log("Rahmen ohne JSON-Objekt von " + self->adresse + ": getrennt");
                         return self->schliessen();
                       }
                       ((*self).*weiter)(nachricht);
                     });
  });
}

void Anschluss::ersterRahmen(const json& nachricht) {
  static const std::unordered_map<std::string, Weiter> anfragen = {
      {"da", &Anschluss::da},
      {"zu", &Anschluss::zuAnfrage},
      {"annehmen", &Anschluss::annahme},
      {"online", &Anschluss::online},
  };
  const auto art = anfragen.find(Json::zeichen(nachricht, "t").oder(""));
  if (art == anfragen.end()) {
    kern.log("Unbekannte Anfrage von " + adresse + ": getrennt");
    return schliessen();
  }
  (this->*(art->second))(nachricht);
}

void Anschluss::da(const json& nachricht) {
  const auto neueId = Json::zeichen(nachricht, "id").oder("");
  const auto geheim = Json::zeichen(nachricht, "geheim").oder("");
  if (!istId(neueId) || geheim.empty() || geheim.size() > maxGeheimLaenge) {
    kern.log("Anmeldung von " + adresse + " abgelehnt: ungültige Angaben");
    return antwortenUndSchliessen({{"ok", false}, {"grund", "eingabe"}});
  }
  const auto bindung = kern.bindungen->binden(neueId, hashVon(geheim));
  if (bindung == Bindungen::Ergebnis::fremd) {
    kern.log("Anmeldung " + neueId + " von " + adresse + " abgelehnt: ID gehört einem anderen Gerät");
    return antwortenUndSchliessen({{"ok", false}, {"grund", "id"}});
  }
  if (bindung == Bindungen::Ergebnis::fehler) {
    kern.log("Anmeldung " + neueId + " von " + adresse + " abgelehnt: Datenbank antwortet nicht");
    return antwortenUndSchliessen({{"ok", false}, {"grund", "server"}});
  }
  // The table points here before the older registration closes, so its close does not unregister the ID.
  auto& eintrag = kern.angemeldet[neueId];
  auto alt = eintrag.lock();
  eintrag = weak_from_this();
  rolle = Rolle::host;
  id = neueId;
  std::string zusatz = bindung == Bindungen::Ergebnis::neu ? " (neu gebunden)" : "";
  if (alt && alt.get() != this) {
    zusatz += " (löst die Anmeldung von " + alt->adresse + " ab)";
    alt->schliessen();
  }
  kern.log("Anmeldung " + id + " von " + adresse + zusatz);
  senden(rahmen({{"ok", true}}));
  fristSetzen(kern.e.stille);
  rahmenLesen(&Anschluss::hostRahmen);
}

void Anschluss::hostRahmen(const json& nachricht) {
  fristSetzen(kern.e.stille);
  // The answer is the frame that tells the host within its silence limit that the relay is there.
  if (Json::zeichen(nachricht, "t").oder("") == "ping") senden(rahmen({{"t", "pong"}}));
  rahmenLesen(&Anschluss::hostRahmen);
}

void Anschluss::zuAnfrage(const json& nachricht) {
  const auto ziel = Json::zeichen(nachricht, "id").oder("");
  if (!istId(ziel)) {
    kern.log("Ruf mit ungültiger ID von " + adresse + ": getrennt");
    return schliessen();
  }
  auto host = kern.host(ziel);
  if (!host) {
    kern.log("Ruf an " + ziel + " von " + adresse + ": offline");
    return antwortenUndSchliessen({{"ok", false}, {"grund", "offline"}});
  }
  const auto proId = kern.rufeProId.find(ziel);
  if (kern.rufe.size() >= kern.e.maxRufe ||
      (proId != kern.rufeProId.end() && proId->second >= kern.e.maxRufeProId)) {
    kern.log("Ruf an " + ziel + " von " + adresse + ": voll");
    return antwortenUndSchliessen({{"ok", false}, {"grund", "voll"}});
  }
  std::string token;
  do token = Krypto::hex(Krypto::zufall(16));
  while (kern.rufe.contains(token));
  auto uhr = std::make_unique<asio::steady_timer>(kern.io, kern.e.annahme);
  uhr->async_wait([&k = kern, token](const asio::error_code& fehler) {
    if (!fehler) k.rufAbgelaufen(token);
  });
  kern.rufe.emplace(token, Ruf{ziel, shared_from_this(), std::move(uhr)});
  ++kern.rufeProId[ziel];
  // Nothing is read from a waiting helper: its first bytes after "ok" belong to the host.
  rolle = Rolle::wartend;
  fristAus();
  host->senden(rahmen({{"t", "ruf"}, {"sitzung", token}}));
  kern.log("Ruf an " + ziel + " von " + adresse);
}

void Anschluss::annahme(const json& nachricht) {
  const auto token = Json::zeichen(nachricht, "sitzung").oder("");
  const auto hostId = Json::zeichen(nachricht, "id").oder("");
  const auto geheim = Json::zeichen(nachricht, "geheim").oder("");
  const auto ruf = kern.rufe.find(token);
  // A token fits only with the ID it was made for and that ID's credential; a foreign or wrong
  // attempt leaves the call waiting for its real host.
  const bool passt = ruf != kern.rufe.end() && ruf->second.id == hostId && !geheim.empty() &&
                     geheim.size() <= maxGeheimLaenge && kern.bindungen->gehoert(hostId, hashVon(geheim));
  if (!passt) {
    kern.log("Annahme für " + (istId(hostId) ? hostId : std::string("?")) + " von " + adresse + " abgelehnt");
    return antwortenUndSchliessen({{"ok", false}});
  }
  auto helfer = std::move(ruf->second.helfer);
  kern.rufEntfernen(ruf);
  if (helfer->zu) {
    kern.log("Ruf an " + hostId + ": der Helfer ist nicht mehr da");
    return antwortenUndSchliessen({{"ok", false}});
  }
  rolle = Rolle::gepaart;
  helfer->rolle = Rolle::gepaart;
  partner = helfer;
  helfer->partner = weak_from_this();
  fristAus();
  // Bytes flow only once both sides have their whole "ok": no peer byte can precede or split it.
  auto bereit = std::make_shared<int>(0);
  auto beideBereit = [a = shared_from_this(), b = helfer, bereit] {
    if (++*bereit < 2) return;
    a->kopieren();
    b->kopieren();
  };
  const auto ok = rahmen({{"ok", true}});
  senden(ok, beideBereit);
  helfer->senden(ok, beideBereit);
  kern.log("Ruf an " + hostId + " verbunden (Helfer " + helfer->adresse + ", Host " + adresse + ")");
}

void Anschluss::online(const json& nachricht) {
  const auto ids = Json::liste(nachricht, "ids");
  if (!ids.wert) {
    kern.log("Online-Abfrage ohne Liste von " + adresse + ": getrennt");
    return schliessen();
  }
  json antwort = json::array();
  std::unordered_set<std::string> gesehen;
  std::size_t angesehen = 0;
  for (const auto& eintrag : *ids.wert) {
    if (angesehen++ >= maxOnline) break;
    if (!eintrag.is_string()) continue;
    const auto& kandidat = eintrag.get_ref<const std::string&>();
    if (istId(kandidat) && gesehen.insert(kandidat).second && kern.host(kandidat)) antwort.push_back(kandidat);
  }
  senden(rahmen({{"ok", true}, {"online", std::move(antwort)}}));
  // The same connection may ask again or go on with another request.
  fristSetzen(kern.e.anfang);
  rahmenLesen(&Anschluss::ersterRahmen);
}

void Anschluss::kopieren() {
  if (zu) return;
  if (puffer.empty()) puffer.resize(kopierGroesse);
  fristSetzen(kern.e.leerlauf);
  strom.lesen(puffer.data(), puffer.size(), false, [self = shared_from_this()](bool ok, std::size_t n) {
    if (!ok) return self->schliessen();
    auto gegenueber = self->partner.lock();
    if (!gegenueber || gegenueber->zu) return self->schliessen();
    self->fristSetzen(self->kern.e.leerlauf);
    // The next read starts only when the partner has taken these bytes: a slow side slows the other.
    gegenueber->strom.schreiben(self->puffer.data(), n,
                      [self, gegenueber](bool ok, std::size_t) {
                        if (!ok) return self->schliessen();
                        self->kopieren();
                      });
  });
}

void Anschluss::senden(std::string bytes, std::function<void()> danach) {
  if (zu || letzteAntwort) return;
  ausgang.emplace_back(std::move(bytes), std::move(danach));
  if (!schreibt) schreibenWeiter();
}

void Anschluss::schreibenWeiter() {
  schreibt = true;
  const auto& naechstes = ausgang.front().first;
  strom.schreiben(naechstes.data(), naechstes.size(),
                    [self = shared_from_this()](bool ok, std::size_t) {
                      self->schreibt = false;
                      if (!ok) {
                        self->ausgang.clear();
                        return self->schliessen();
                      }
                      auto danach = std::move(self->ausgang.front().second);
                      self->ausgang.pop_front();
                      if (danach) danach();
                      if (!self->zu && !self->schreibt && !self->ausgang.empty()) self->schreibenWeiter();
                    });
}

void Anschluss::antwortenUndSchliessen(const json& antwort) {
  if (zu || letzteAntwort) return;
  senden(rahmen(antwort), [self = shared_from_this()] { self->abschied(); });
  letzteAntwort = true;
  fristSetzen(kern.e.anfang);
}

void Anschluss::abschied() {
  if (zu) return;
  fristSetzen(kern.e.abschied);
  strom.abschied([self = shared_from_this()](bool, std::size_t) { self->schliessen(); });
}

void Anschluss::schliessen() {
  if (zu) return;
  zu = true;
  fristEnde = Takt::time_point::max();
  frist.cancel();
  strom.schliessen();
  kern.vergessen(*this);
  if (auto gegenueber = partner.lock()) {
    partner.reset();
    gegenueber->schliessen();
  }
}

}  // namespace

void Relais::Kern::annehmen() {
  lauscher.async_accept([this](const asio::error_code& fehler, Tcp::socket socket) {
    if (endet) return;
    if (fehler) {
      if (fehler == asio::error::operation_aborted) return;
      // Out of descriptors or memory: wait a little instead of spinning on the same error.
      log("Annehmen gescheitert: " + fehler.message());
      pause.expires_after(std::chrono::milliseconds(100));
      pause.async_wait([this](const asio::error_code& f) {
        if (!f) annehmen();
      });
      return;
    }
    schliessenBeimExec(socket.native_handle());
    const auto adresse = adresseVon(socket);
    auto& zahl = proAdresse[adresse];
    if (alle.size() >= e.maxVerbindungen || zahl >= e.maxProAdresse) {
      log("Verbindung von " + adresse + " abgewiesen: zu viele Verbindungen");
      if (zahl == 0) proAdresse.erase(adresse);
      asio::error_code egal;
      socket.close(egal);
    } else {
      ++zahl;
      auto anschluss = std::make_shared<Anschluss>(*this, std::move(socket), adresse);
      alle.insert(anschluss.get());
      anschluss->beginnen();
    }
    annehmen();
  });
}

void Relais::Kern::vergessen(Anschluss& anschluss) {
  alle.erase(&anschluss);
  if (auto zahl = proAdresse.find(anschluss.adresse); zahl != proAdresse.end() && --zahl->second == 0)
    proAdresse.erase(zahl);
  if (anschluss.rolle != Anschluss::Rolle::host) return;
  const auto eintrag = angemeldet.find(anschluss.id);
  if (eintrag == angemeldet.end()) return;
  const auto aktuell = eintrag->second.lock();
  if (aktuell && aktuell.get() != &anschluss) return;  // a newer registration took over
  angemeldet.erase(eintrag);
  log("Abmeldung " + anschluss.id + " (" + anschluss.adresse + ")");
}

std::shared_ptr<Anschluss> Relais::Kern::host(const std::string& id) {
  const auto eintrag = angemeldet.find(id);
  if (eintrag == angemeldet.end()) return nullptr;
  auto anschluss = eintrag->second.lock();
  return anschluss && !anschluss->zu ? anschluss : nullptr;
}

void Relais::Kern::rufAbgelaufen(const std::string& token) {
  const auto ruf = rufe.find(token);
  if (ruf == rufe.end()) return;
  auto helfer = std::move(ruf->second.helfer);
  const auto id = ruf->second.id;
  rufEntfernen(ruf);
  log("Ruf an " + id + " von " + helfer->adresse + ": keine Antwort");
  helfer->antwortenUndSchliessen({{"ok", false}, {"grund", "keineAntwort"}});
}

void Relais::Kern::rufEntfernen(std::unordered_map<std::string, Ruf>::iterator ruf) {
  if (auto zahl = rufeProId.find(ruf->second.id); zahl != rufeProId.end() && --zahl->second == 0)
    rufeProId.erase(zahl);
  rufe.erase(ruf);
}

void Relais::Kern::beenden() {
  if (endet) return;
  endet = true;
  asio::error_code egal;
  lauscher.close(egal);
  pause.cancel();
  auto wartend = std::move(rufe);
  rufe.clear();
  rufeProId.clear();
  const std::vector<Anschluss*> offen(alle.begin(), alle.end());
  // Each stays alive meanwhile: its pending operations (or `wartend`) hold it.
  for (auto* anschluss : offen) anschluss->schliessen();
}

Relais::Relais(Zugang, std::unique_ptr<Kern> k) : kern(std::move(k)) {}

Relais::~Relais() {
  // Closed connections finish their cancelled operations here, while the tables they touch still exist.
  kern->beenden();
  kern->io.restart();
  kern->io.run();
}

std::unique_ptr<Relais> Relais::erstellen(const RelaisEinstellungen& einstellungen, Protokoll protokoll,
                                          std::string& fehler) {
  auto kern = std::make_unique<Kern>(einstellungen, std::move(protokoll));
  const auto& e = kern->e;

  SSL_CTX* ctx = kern->tls.get();
  if (!ctx) {
    fehler = "TLS lässt sich nicht einrichten";
    return nullptr;
  }
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // Idle registrations are most of the connections: their TLS buffers go back while nothing moves.
  SSL_CTX_set_mode(ctx, SSL_MODE_RELEASE_BUFFERS);
  // Clients never resume, so neither a session cache nor tickets are worth their memory.
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_num_tickets(ctx, 0);
  SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
  if (SSL_CTX_use_certificate_chain_file(ctx, e.zertifikat.c_str()) != 1) {
    fehler = "Zertifikat " + e.zertifikat.string() + " lässt sich nicht laden";
    return nullptr;
  }
  if (SSL_CTX_use_PrivateKey_file(ctx, e.schluessel.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(ctx) != 1) {
    fehler = "Schlüssel " + e.schluessel.string() + " lässt sich nicht laden oder passt nicht zum Zertifikat";
    return nullptr;
  }

  kern->bindungen = Bindungen::oeffnen(e.datenbank, fehler);
  if (!kern->bindungen) return nullptr;

  asio::error_code f;
  const auto adresse = asio::ip::make_address(e.adresse, f);
  if (f) {
    fehler = "Ungültige Adresse: " + e.adresse;
    return nullptr;
  }
  const Tcp::endpoint endpunkt(adresse, e.port);
  auto& lauscher = kern->lauscher;
  lauscher.open(endpunkt.protocol(), f);
  if (!f) schliessenBeimExec(lauscher.native_handle());
  if (!f) lauscher.set_option(asio::socket_base::reuse_address(true), f);
  if (!f && adresse.is_v6() && adresse.to_v6().is_unspecified()) lauscher.set_option(asio::ip::v6_only(false), f);
  if (!f) lauscher.bind(endpunkt, f);
  if (!f) lauscher.listen(asio::socket_base::max_listen_connections, f);
  if (f) {
    fehler = "Lauschen auf " + e.adresse + ":" + std::to_string(e.port) + " scheitert: " + f.message();
    return nullptr;
  }
  kern->port = lauscher.local_endpoint(f).port();
  kern->annehmen();
  return std::make_unique<Relais>(Zugang(), std::move(kern));
}

std::uint16_t Relais::port() const { return kern->port; }

void Relais::laufen() { kern->io.run(); }

void Relais::stoppen() {
  asio::post(kern->io, [k = kern.get()] { k->beenden(); });
}

}  // namespace vyn
