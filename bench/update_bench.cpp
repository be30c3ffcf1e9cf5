// The verified download beside the tools a person would use: a 100 MB random archive served over HTTPS
// on loopback is fetched five times by the updater's `holen` (the version check, the record check, the
// download into its folder and the SHA-256 check, from the call to the verified file) and five times by
// `curl --cacert … --connect-to … -o` followed by `sha256sum` of the same file, taken in turn. Both see
// the same server under the same host name and certificate. The figures are medians.
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "messen.h"
#include "ordner.h"
#include "plattform/linux/linux_dienste.h"
#include "plattform/pfade.h"
#include "plattform/test/test_hauptschleife.h"
#include "plattform/vorgaben.h"
#include "update_umgebung.h"
#include "updates/updates.h"
#include "updates/vyn_server.h"
#include "vyn/bau.h"

namespace {

using namespace vyn;
using Uhrzeit = std::chrono::steady_clock;
constexpr std::size_t groesse = 100'000'000;
constexpr int runden = 5;

double sekunden(Uhrzeit::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
  const auto privat = bench::privateOrdner("vyn-update-bench");
  if (!privat) return 2;
  const std::filesystem::path ordner = *privat;
  Uhr::einsetzen(systemuhr());
  auto schleife = std::make_shared<TestHauptschleife>(std::make_shared<TestUhr>());
  Hauptschleife::einsetzen(schleife);

  std::string archiv(groesse, '\0');
  std::mt19937_64 zufall(7);
  for (std::size_t i = 0; i + 8 <= archiv.size(); i += 8) {
    const auto wert = zufall();
    std::memcpy(archiv.data() + i, &wert, 8);
  }
  const std::string pruefsumme = test::sha256Text(archiv);

  {
    test::TestCA ca;
    test::Schluesselpaar paar;
    test::Herstellerserver hersteller(ca);
    Vorgaben::gemeinsam().setzen("serverCA", ca.pemDatei().string());
    VYNServer::schluesselFuerTest(Herstellerschluessel::lesen(paar.pem()));
    Webzugang::einsetzen(curlWebzugang(hersteller.server().verbindenZu()));
    const std::string adresse = "https://" + VYNServer::webHost() + "/archiv.tar.xz";
    hersteller.antwortSetzen(test::Herstellerserver::antwortMit(
        paar, {{"sha256", pruefsumme}, {"downloadUrl", adresse}, {"version", "9.0"}}, "9.0"));
    hersteller.dateiSetzen("/archiv.tar.xz", test::HttpAntwort::text(200, archiv));

    Updates::Einstellungen e;
    e.version = "1.0";
    e.programm = ordner / "baum" / "bin" / "vyn-remote";
    e.ladeOrdner = ordner / "laden";
    e.hoechstgroesse = bau::updateHoechstgroesse;
    e.pause = std::chrono::milliseconds(0);
    Updates updates(e);

    const auto referenzDatei = ordner / "curl.bin";
    const std::string curl = "curl -s -f --cacert '" + ca.pemDatei().string() + "' --connect-to '" +
                             hersteller.server().verbindenZu().front() + "' -o '" + referenzDatei.string() + "' '" +
                             adresse + "' && sha256sum '" + referenzDatei.string() + "' > '" +
                             (ordner / "curl.sha").string() + "'";
    std::vector<double> unsere, ihre;
    for (int runde = 0; runde < runden; ++runde) {
      const auto start = Uhrzeit::now();
      // The result is set before the worker wakes the loop, so the loop sees it when it looks again.
      std::promise<Updates::Geholt> versprechen;
      auto geholt = versprechen.get_future();
      std::thread faden([&] {
        versprechen.set_value(updates.holen());
        schleife->posten([] {});
      });
      schleife->abarbeitenBis([&] { return geholt.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                              std::chrono::minutes(5));
      faden.join();
      const auto ergebnis = geholt.get();
      unsere.push_back(sekunden(Uhrzeit::now() - start));
      schleife->abarbeiten();
      if (!ergebnis.datei) {
        std::fprintf(stderr, "holen failed: %s\n", ergebnis.fehler.c_str());
        return 1;
      }

      const auto referenzStart = Uhrzeit::now();
      if (std::system(curl.c_str()) != 0) {
        std::fprintf(stderr, "curl failed\n");
        return 1;
      }
      ihre.push_back(sekunden(Uhrzeit::now() - referenzStart));
    }
    VYNServer::schluesselFuerTest(nullptr);
    Webzugang::einsetzen(nullptr);

    const double unser = bench::median(unsere);
    const double ihr = bench::median(ihre);
    std::printf("holen (check, record, download, SHA-256): median %.3f s over %d runs\n", unser, runden);
    std::printf("curl -o and sha256sum: median %.3f s over %d runs\n", ihr, runden);
    std::printf("RESULT update_laden_mbs %.1f MB/s\n", groesse / 1e6 / unser);
    std::printf("RESULT curl_sha256sum_mbs %.1f MB/s\n", groesse / 1e6 / ihr);
    std::printf("RESULT update_holen_s %.3f s\n", unser);
    std::printf("RESULT update_laden_verhaeltnis %.2f ratio\n", ihr / unser);
  }
  std::error_code fehler;
  std::filesystem::remove_all(ordner, fehler);
  return 0;
}
