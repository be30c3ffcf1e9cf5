// The web window's two paths into a page, on a private Xvfb display in the real engine:
//  - bridge round trips: the page posts, the window answers at once, the page posts again on "antwort";
//    each round timed in C++ between two arrivals;
//  - the scheme: a 50 MB answer from memory fetched by the page, beside reading the same file (warm)
//    and fetching the same bytes from a loopback HTTP server (libsoup) into a page alike;
//  - a 300 KB answer, the size of a viewer's picture, fetched one after another.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fenster/web_fenster.h"
#include "glib_warten.h"
#include "gtk_anzeige.h"
#include "messen.h"
#include "plattform/hauptschleife.h"
#include "plattform/linux/hauptschleife_glib.h"
#include "plattform/linux/web_ansicht_webkit.h"
#include "plattform/ressourcen.h"

namespace {

using namespace vyn;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Uhrzeit = std::chrono::steady_clock;

constexpr int runden = 10'000;
constexpr std::size_t gross = 50u * 1024 * 1024;
constexpr int grossMal = 5;
constexpr std::size_t klein = 300u * 1024;
constexpr int kleinMal = 200;

// The page: answers round trips and fetches a path n times, giving the time of each fetch.
const char* const seite = R"(<!doctype html><meta charset="utf-8"><script>
var bruecke = window.chrome && window.chrome.webview;
if (bruecke) bruecke.addEventListener('message', function (e) {
  var ev = JSON.parse(e.data);
  if (ev.e === 'antwort' && ev.d.r === 'rund') bruecke.postMessage({m: 'rund', p: {}, r: 'rund'});
});
async function holen(pfad, n) {
  var zeiten = [], bytes = 0, anfang = performance.now();
  for (var i = 0; i < n; i++) {
    var t = performance.now();
    var puffer = await (await fetch(pfad + '?' + i)).arrayBuffer();
    bytes += puffer.byteLength;
    zeiten.push(performance.now() - t);
  }
  return JSON.stringify({ms: performance.now() - anfang, bytes: bytes, zeiten: zeiten});
}
window.addEventListener('load', function () { if (bruecke) bruecke.postMessage({m: 'bereit'}); });
</script>)";

class BenchFenster final : public WebFenster {
 public:
  BenchFenster(std::shared_ptr<WebAnsichten> ansichten, GeteilteBytes grosseDaten, GeteilteBytes kleineDaten)
      : WebFenster(std::move(ansichten), {"index.html", "Messung", Design::farbe("#000"), 900, 600, {}}),
        gross_(std::move(grosseDaten)),
        klein_(std::move(kleineDaten)) {}

  bool geladen = false;
  std::vector<Uhrzeit::time_point> ankuenfte;

 protected:
  void behandeln(const std::string& name, const nlohmann::json&, Antworten antwort) override {
    if (name == "bereit") geladen = true;
    if (name == "rund") {
      ankuenfte.push_back(Uhrzeit::now());
      if (ankuenfte.size() > static_cast<std::size_t>(runden)) return;  // the last one ends the chain
    }
    antwort(nullptr);
  }
  bool eigeneDatei(const std::string& pfad, const std::string&, Beantworten antwort) override {
    if (pfad == "gross") antwort({200, "application/octet-stream", gross_, {}});
    else if (pfad == "klein") antwort({200, "image/jpeg", klein_, {}});
    else return false;
    return true;
  }

 private:
  GeteilteBytes gross_;
  GeteilteBytes klein_;
};

WebKitWebView* webAnsichtVon(WebFenster& f) {
  return WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(f.fenster().einheimisch())));
}

// Runs `holen(pfad, n)` in the page and waits for its result.
std::optional<nlohmann::json> holen(WebKitWebView* web, const std::string& pfad, int n) {
  struct Stand {
    bool fertig = false;
    std::string text;
  } stand;
  const std::string koerper = "return await holen(" + nlohmann::json(pfad).dump() + ", " + std::to_string(n) + ");";
  webkit_web_view_call_async_javascript_function(
      web, koerper.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* quelle, GAsyncResult* ergebnis, gpointer s) {
        auto* st = static_cast<Stand*>(s);
        GError* fehler = nullptr;
        JSCValue* wert = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(quelle), ergebnis, &fehler);
        if (wert) {
          gchar* text = jsc_value_to_string(wert);
          st->text = text;
          g_free(text);
          g_object_unref(wert);
        } else {
          std::fprintf(stderr, "Skript: %s\n", fehler ? fehler->message : "?");
          g_clear_error(&fehler);
        }
        st->fertig = true;
      },
      &stand);
  if (!test::laufenBis([&] { return stand.fertig; }, 600s) || stand.text.empty()) return std::nullopt;
  return nlohmann::json::parse(stand.text, nullptr, false);
}

double rate(const nlohmann::json& j) {
  return static_cast<double>(j["bytes"].get<double>()) / (1024.0 * 1024.0) / (j["ms"].get<double>() / 1000.0);
}

// The same file read whole, warm, from the page cache.
double dateiRate(const fs::path& datei, int mal) {
  std::vector<char> puffer(gross);
  std::ifstream(datei, std::ios::binary).read(puffer.data(), static_cast<std::streamsize>(gross));
  const auto anfang = Uhrzeit::now();
  std::size_t bytes = 0;
  for (int i = 0; i < mal; ++i) {
    std::ifstream ein(datei, std::ios::binary);
    ein.read(puffer.data(), static_cast<std::streamsize>(gross));
    bytes += static_cast<std::size_t>(ein.gcount());
  }
  return bench::mbProSekunde(bytes, Uhrzeit::now() - anfang);
}

void httpAntwort(SoupServer*, SoupServerMessage* nachricht, const char* pfad, GHashTable*, gpointer daten) {
  const auto* d = static_cast<const std::vector<std::uint8_t>*>(daten);
  soup_server_message_set_status(nachricht, 200, nullptr);
  if (std::string_view(pfad) == "/gross") {
    soup_server_message_set_response(nachricht, "application/octet-stream", SOUP_MEMORY_STATIC,
                                     reinterpret_cast<const char*>(d->data()), d->size());
  } else {
    soup_server_message_set_response(nachricht, "text/html; charset=utf-8", SOUP_MEMORY_STATIC, seite,
                                     std::strlen(seite));
  }
}

}  // namespace

int main() {
  auto xvfb = test::gtkAufXvfb(1280, 900);
  if (!xvfb) {
    std::fprintf(stderr, "kein Xvfb\n");
    return 1;
  }
  Hauptschleife::einsetzen(glibHauptschleife());
  GtkApplication* anwendung = gtk_application_new("de.vynwerk.remote.webmessung", G_APPLICATION_NON_UNIQUE);
  g_application_register(G_APPLICATION(anwendung), nullptr, nullptr);

  char vorlage[] = "/tmp/vyn-web-bench-XXXXXX";
  const fs::path ordner = ::mkdtemp(vorlage);
  fs::create_directories(ordner / "ui");
  std::ofstream(ordner / "ui" / "index.html") << seite;
  Ressourcen::uiOrdnerSetzen(ordner / "ui");

  auto grosseBytes = std::make_shared<std::vector<std::uint8_t>>(gross);
  for (std::size_t i = 0; i < gross; ++i) (*grosseBytes)[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
  auto kleineBytes = WebAntwort::teilen(std::vector<std::uint8_t>(grosseBytes->begin(), grosseBytes->begin() + klein));
  const auto datei = ordner / "gross.bin";
  std::ofstream(datei, std::ios::binary).write(reinterpret_cast<const char*>(grosseBytes->data()),
                                               static_cast<std::streamsize>(gross));

  auto fenster = WebFenster::oeffnen<BenchFenster>(webkitAnsichten(anwendung), grosseBytes, kleineBytes);
  if (!test::laufenBis([&] { return fenster->geladen; }, 60s)) {
    std::fprintf(stderr, "Seite nicht geladen\n");
    return 1;
  }

  // Bridge round trips.
  fenster->web().skriptAusfuehren("bruecke.postMessage({m: 'rund', p: {}, r: 'rund'})");
  test::laufenBis([&] { return fenster->ankuenfte.size() > static_cast<std::size_t>(runden); }, 600s);
  std::vector<double> rundenUs;
  for (std::size_t i = 1; i < fenster->ankuenfte.size(); ++i) {
    rundenUs.push_back(std::chrono::duration<double, std::micro>(fenster->ankuenfte[i] - fenster->ankuenfte[i - 1]).count());
  }

  // The scheme beside the file and loopback HTTP.
  auto* web = webAnsichtVon(*fenster);
  holen(web, "gross", 1);  // warm-up
  const auto schema = holen(web, "gross", grossMal);
  const auto schemaKlein = holen(web, "klein", kleinMal);
  const double datei_ = dateiRate(datei, grossMal * 4);

  SoupServer* server = soup_server_new(nullptr, nullptr);
  soup_server_add_handler(server, nullptr, httpAntwort, grosseBytes.get(), nullptr);
  GError* fehler = nullptr;
  soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &fehler);
  GSList* adressen = soup_server_get_uris(server);
  const int port = adressen ? g_uri_get_port(static_cast<GUri*>(adressen->data)) : 0;
  g_slist_free_full(adressen, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  GtkWidget* httpFenster = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* httpWeb = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(httpFenster), GTK_WIDGET(httpWeb));
  gtk_widget_show_all(httpFenster);
  bool httpGeladen = false;
  g_signal_connect(httpWeb, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer g) {
                     if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(g) = true;
                   }),
                   &httpGeladen);
  webkit_web_view_load_uri(httpWeb, ("http://127.0.0.1:" + std::to_string(port) + "/").c_str());
  test::laufenBis([&] { return httpGeladen; }, 60s);
  holen(httpWeb, "gross", 1);
  const auto http = holen(httpWeb, "gross", grossMal);

  if (!schema || !schemaKlein || !http || rundenUs.size() < static_cast<std::size_t>(runden)) {
    std::fprintf(stderr, "Messung unvollständig (%zu Runden)\n", rundenUs.size());
    return 1;
  }
  std::vector<double> kleinMs = (*schemaKlein)["zeiten"].get<std::vector<double>>();
  const double schemaRate = rate(*schema);
  const double httpRate = rate(*http);
  std::printf("Schema %.1f MB/s, HTTP %.1f MB/s, Datei %.1f MB/s\n", schemaRate, httpRate, datei_);

  gtk_widget_destroy(httpFenster);
  g_object_unref(server);
  fenster->entfernen();
  fenster.reset();
  g_object_unref(anwendung);
  fs::remove_all(ordner);

  std::printf("RESULT bruecke_rundlauf_median %.1f us\n", bench::median(rundenUs));
  std::printf("RESULT bruecke_rundlauf_p99 %.1f us\n", bench::quantil(rundenUs, 0.99));
  std::printf("RESULT schema_rate %.1f MB/s\n", schemaRate);
  std::printf("RESULT schema_zu_datei %.4f ratio\n", schemaRate / datei_);
  std::printf("RESULT schema_zu_http %.3f ratio\n", schemaRate / httpRate);
  std::printf("RESULT schema_300k_median %.2f ms\n", bench::median(kleinMs));
  return 0;
}
