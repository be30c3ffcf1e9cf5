// HTTPS requests through libcurl: one easy handle per request, so requests on several threads share
// nothing. Every limit of a request is enforced here, in the transfer itself: the idle limit through the
// progress callback (libcurl only knows a byte rate in whole seconds), the total limit and the size
// limit through libcurl's own options and the callbacks.
#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string_view>

#include "plattform/kopfzeile.h"
#include "plattform/linux/linux_dienste.h"

namespace vyn {

namespace {

struct EasyLoeschen {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListeLoeschen {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlLoeschen {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

using Uhrzeit = std::chrono::steady_clock;

// The state of one transfer, shared by libcurl's callbacks on the requesting thread.
struct Lauf {
  const WebAnfrage* anfrage = nullptr;
  const Webzugang::KopfEmpfaenger* kopfEmpfaenger = nullptr;
  const Webzugang::DatenEmpfaenger* datenEmpfaenger = nullptr;
  CURL* easy = nullptr;
  WebKopf kopf;
  bool kopfFertig = false;
  std::uint64_t empfangen = 0;
  Uhrzeit::time_point letzteBytes = Uhrzeit::now();
  WebFehler eigenerFehler = WebFehler::keiner;
  std::string eigeneBeschreibung;

  bool abbrechen(WebFehler fehler, std::string beschreibung) {
    eigenerFehler = fehler;
    eigeneBeschreibung = std::move(beschreibung);
    return false;
  }
};

std::size_t kopfZeile(char* daten, std::size_t groesse, std::size_t anzahl, void* nutzer) {
  auto& lauf = *static_cast<Lauf*>(nutzer);
  const std::size_t laenge = groesse * anzahl;
  lauf.letzteBytes = Uhrzeit::now();
  auto zeile = Kopfzeile::lesen(std::string_view(daten, laenge));
  switch (zeile.art) {
    case Kopfzeile::Art::status:
      // A new head (after an interim 1xx answer) starts afresh.
      lauf.kopf = {};
      return laenge;
    case Kopfzeile::Art::weiter:
      lauf.kopf.weiter = std::move(zeile.wert);
      return laenge;
    case Kopfzeile::Art::andere:
      return laenge;
    case Kopfzeile::Art::ende:
      break;
  }
  long status = 0;
  curl_easy_getinfo(lauf.easy, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status < 200) return laenge;
  lauf.kopf.status = static_cast<int>(status);
  curl_off_t angekuendigt = -1;
  curl_easy_getinfo(lauf.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &angekuendigt);
  if (angekuendigt >= 0) lauf.kopf.laenge = static_cast<std::uint64_t>(angekuendigt);
  lauf.kopfFertig = true;
  if (lauf.kopf.laenge && *lauf.kopf.laenge > lauf.anfrage->hoechstens) {
    lauf.abbrechen(WebFehler::zuGross, "Antwort zu groß");
    return 0;
  }
  if (*lauf.kopfEmpfaenger && !(*lauf.kopfEmpfaenger)(lauf.kopf)) {
    lauf.abbrechen(WebFehler::abgebrochen, "abgebrochen");
    return 0;
  }
  return laenge;
}

std::size_t datenStueck(char* daten, std::size_t groesse, std::size_t anzahl, void* nutzer) {
  auto& lauf = *static_cast<Lauf*>(nutzer);
  const std::size_t laenge = groesse * anzahl;
  lauf.letzteBytes = Uhrzeit::now();
  lauf.empfangen += laenge;
  if (lauf.empfangen > lauf.anfrage->hoechstens) {
    lauf.abbrechen(WebFehler::zuGross, "Antwort zu groß");
    return 0;
  }
  if (*lauf.datenEmpfaenger &&
      !(*lauf.datenEmpfaenger)(std::span(reinterpret_cast<const std::uint8_t*>(daten), laenge))) {
    lauf.abbrechen(WebFehler::abgebrochen, "abgebrochen");
    return 0;
  }
  return laenge;
}

int fortschritt(void* nutzer, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& lauf = *static_cast<Lauf*>(nutzer);
  if (Uhrzeit::now() - lauf.letzteBytes > lauf.anfrage->leerlauf) {
    lauf.abbrechen(WebFehler::zeit, "Zeitüberschreitung");
    return 1;
  }
  return 0;
}

// Adds the extra CA to the trust store libcurl has already filled with the system's.
CURLcode tlsEinrichten(CURL*, void* sslCtx, void* nutzer) {
  const auto& lauf = *static_cast<const Lauf*>(nutzer);
  // A CA file that cannot be read only means its servers fail the check.
  if (lauf.anfrage->zusatzCA &&
      SSL_CTX_load_verify_locations(static_cast<SSL_CTX*>(sslCtx), lauf.anfrage->zusatzCA->c_str(), nullptr) != 1) {
    ERR_clear_error();
  }
  return CURLE_OK;
}

class CurlWebzugang final : public Webzugang {
 public:
  explicit CurlWebzugang(std::vector<std::string> verbindenZu) {
    static std::once_flag einmal;
    std::call_once(einmal, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    for (const auto& eintrag : verbindenZu) {
      if (auto* neu = curl_slist_append(verbindenZu_.get(), eintrag.c_str())) {
        verbindenZu_.release();
        verbindenZu_.reset(neu);
      }
    }
  }

  WebErgebnis senden(const WebAnfrage& anfrage, const KopfEmpfaenger& kopf, const DatenEmpfaenger& daten) override {
    WebErgebnis ergebnis;
    if (anfrage.adresse.schema != "https" || anfrage.adresse.host.empty()) {
      ergebnis.fehler = WebFehler::adresse;
      ergebnis.beschreibung = "keine HTTPS-Adresse";
      return ergebnis;
    }
    std::unique_ptr<CURL, EasyLoeschen> easy(curl_easy_init());
    std::unique_ptr<CURLU, UrlLoeschen> url(curl_url());
    if (!easy || !url) {
      ergebnis.fehler = WebFehler::verbindung;
      ergebnis.beschreibung = "libcurl nicht bereit";
      return ergebnis;
    }
    // The address goes to libcurl in its parts, so libcurl never parses a host of its own from text.
    const std::string port = anfrage.adresse.port ? std::to_string(*anfrage.adresse.port) : "";
    bool teileGut = curl_url_set(url.get(), CURLUPART_SCHEME, "https", 0) == CURLUE_OK &&
                    curl_url_set(url.get(), CURLUPART_HOST, anfrage.adresse.host.c_str(), 0) == CURLUE_OK &&
                    curl_url_set(url.get(), CURLUPART_PATH, anfrage.adresse.pfad.c_str(), 0) == CURLUE_OK;
    if (teileGut && !port.empty()) teileGut = curl_url_set(url.get(), CURLUPART_PORT, port.c_str(), 0) == CURLUE_OK;
    if (teileGut && anfrage.adresse.abfrage) {
      teileGut = curl_url_set(url.get(), CURLUPART_QUERY, anfrage.adresse.abfrage->c_str(), 0) == CURLUE_OK;
    }
    if (!teileGut) {
      ergebnis.fehler = WebFehler::adresse;
      ergebnis.beschreibung = "Adresse unbrauchbar";
      return ergebnis;
    }

    Lauf lauf;
    lauf.anfrage = &anfrage;
    lauf.kopfEmpfaenger = &kopf;
    lauf.datenEmpfaenger = &daten;
    lauf.easy = easy.get();

    std::unique_ptr<curl_slist, ListeLoeschen> kopfzeilen;
    const auto zeileDazu = [&kopfzeilen](const std::string& zeile) {
      if (auto* neu = curl_slist_append(kopfzeilen.get(), zeile.c_str())) {
        kopfzeilen.release();
        kopfzeilen.reset(neu);
      }
    };
    // Only the headers the caller names: no "Accept", no "Expect: 100-continue" pause before a body.
    zeileDazu("Accept:");
    zeileDazu("Expect:");
    for (const auto& zeile : anfrage.kopfzeilen) zeileDazu(zeile);

    char fehlerText[CURL_ERROR_SIZE] = {};
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_CURLU, url.get());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, tlsEinrichten);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &lauf);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, fehlerText);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, kopfzeilen.get());
    if (verbindenZu_) curl_easy_setopt(e, CURLOPT_CONNECT_TO, verbindenZu_.get());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(anfrage.leerlauf.count()));
    if (anfrage.gesamt) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(anfrage.gesamt->count()));
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, fortschritt);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &lauf);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, kopfZeile);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &lauf);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, datenStueck);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &lauf);

    if (anfrage.methode == "GET") {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (anfrage.methode == "POST") {
      curl_easy_setopt(e, CURLOPT_POST, 1L);
    } else {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, anfrage.methode.c_str());
    }
    if (anfrage.koerper) {
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(anfrage.koerper->size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, anfrage.koerper->data());
    } else if (anfrage.methode == "POST") {
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
    }

    const CURLcode code = curl_easy_perform(e);
    ergebnis.kopf = lauf.kopf;
    if (!lauf.kopfFertig) ergebnis.kopf.status = 0;
    if (lauf.eigenerFehler != WebFehler::keiner) {
      ergebnis.fehler = lauf.eigenerFehler;
      ergebnis.beschreibung = lauf.eigeneBeschreibung;
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
      ergebnis.fehler = WebFehler::zeit;
      ergebnis.beschreibung = "Zeitüberschreitung";
    } else if (code != CURLE_OK) {
      ergebnis.fehler = WebFehler::verbindung;
      ergebnis.beschreibung = fehlerText[0] ? fehlerText : curl_easy_strerror(code);
    } else if (!lauf.kopfFertig) {
      ergebnis.fehler = WebFehler::verbindung;
      ergebnis.beschreibung = "keine HTTP-Antwort";
    }
    return ergebnis;
  }

 private:
  std::unique_ptr<curl_slist, ListeLoeschen> verbindenZu_;
};

}  // namespace

std::shared_ptr<Webzugang> curlWebzugang(std::vector<std::string> verbindenZu) {
  return std::make_shared<CurlWebzugang>(std::move(verbindenZu));
}

}  // namespace vyn
