#include "plattform/linux/web_ansicht_webkit.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
// After the engine's headers: Xlib's macros (None, Status) would clash with their names.
#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "plattform/linux/xkb_belegung.h"

namespace vyn {

namespace {

constexpr const char* schemaName = "vyn-remote";
constexpr const char* nachrichtenName = "vyn";

struct ObjektFrei {
  void operator()(gpointer objekt) const { g_object_unref(objekt); }
};
template <class T>
using GObjekt = std::unique_ptr<T, ObjektFrei>;


// The body of an answer as the engine reads it: straight from the shared buffer, and at once. The
// engine reads 8 KiB at a time and, with an ordinary stream, waits a main-loop turn for each piece; a
// viewer's picture would then cost dozens of turns and a large answer thousands. This stream completes
// a read before returning, up to `stromTiefe` reads deep, and only then hands the next one to the loop,
// so the stack stays bounded (4 MiB of body per turn) and the loop keeps turning.
constexpr int stromTiefe = 512;

struct VynTeilStrom {
  GInputStream eltern;
  GeteilteBytes* daten;
  gsize stelle;
  int tiefe;
};
struct VynTeilStromClass {
  GInputStreamClass eltern;
};

G_DEFINE_TYPE(VynTeilStrom, vyn_teil_strom, G_TYPE_INPUT_STREAM)

gssize teilStromKopieren(VynTeilStrom* s, void* puffer, gsize anzahl) {
  const auto& bytes = **s->daten;
  const gsize n = std::min(anzahl, bytes.size() - s->stelle);
  std::memcpy(puffer, bytes.data() + s->stelle, n);
  s->stelle += n;
  return static_cast<gssize>(n);
}

gssize teilStromLesen(GInputStream* strom, void* puffer, gsize anzahl, GCancellable*, GError**) {
  return teilStromKopieren(reinterpret_cast<VynTeilStrom*>(strom), puffer, anzahl);
}

// GTask would always defer the answer to the next main-loop turn, which is exactly the cost avoided
// here; the older result object may complete in place.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
void teilStromLesenAsync(GInputStream* strom, void* puffer, gsize anzahl, int, GCancellable*,
                         GAsyncReadyCallback fertig, gpointer daten) {
  auto* s = reinterpret_cast<VynTeilStrom*>(strom);
  GSimpleAsyncResult* ergebnis =
      g_simple_async_result_new(G_OBJECT(strom), fertig, daten, reinterpret_cast<gpointer>(teilStromLesenAsync));
  g_simple_async_result_set_op_res_gssize(ergebnis, teilStromKopieren(s, puffer, anzahl));
  if (s->tiefe < stromTiefe) {
    ++s->tiefe;
    g_simple_async_result_complete(ergebnis);
    --s->tiefe;
  } else {
    g_simple_async_result_complete_in_idle(ergebnis);
  }
  g_object_unref(ergebnis);
}

gssize teilStromLesenFertig(GInputStream*, GAsyncResult* ergebnis, GError**) {
  return g_simple_async_result_get_op_res_gssize(G_SIMPLE_ASYNC_RESULT(ergebnis));
}
G_GNUC_END_IGNORE_DEPRECATIONS

void teilStromEnde(GObject* objekt) {
  auto* s = reinterpret_cast<VynTeilStrom*>(objekt);
  delete s->daten;
  s->daten = nullptr;
  G_OBJECT_CLASS(vyn_teil_strom_parent_class)->finalize(objekt);
}

void vyn_teil_strom_class_init(VynTeilStromClass* klasse) {
  G_OBJECT_CLASS(klasse)->finalize = teilStromEnde;
  auto* strom = G_INPUT_STREAM_CLASS(klasse);
  strom->read_fn = teilStromLesen;
  strom->read_async = teilStromLesenAsync;
  strom->read_finish = teilStromLesenFertig;
}

void vyn_teil_strom_init(VynTeilStrom* s) {
  s->daten = nullptr;
  s->stelle = 0;
  s->tiefe = 0;
}

// A stream over `daten` (not empty) that keeps the buffer alive as long as the engine reads it.
GInputStream* teilStrom(GeteilteBytes daten) {
  auto* s = static_cast<VynTeilStrom*>(g_object_new(vyn_teil_strom_get_type(), nullptr));
  s->daten = new GeteilteBytes(std::move(daten));
  return G_INPUT_STREAM(s);
}

class WebkitAnsicht;

// The layouts keys are typed under, one per XKB group, read when first needed and again once GDK has
// seen the keymap change; the keys that follow the change come after it from the server, so they are
// read under the new layout. Main thread.
class WebTastenbelegungen final {
 public:
  static std::shared_ptr<const Tastenbelegung> fuer(GdkDisplay* anzeige, int gruppe) {
    static WebTastenbelegungen vorrat;
    return vorrat.lesen(anzeige, gruppe);
  }

 private:
  std::shared_ptr<const Tastenbelegung> lesen(GdkDisplay* anzeige, int gruppe) {
    if (anzeige != anzeige_) {
      anzeige_ = anzeige;
      gruppen_.clear();
      g_signal_connect(gdk_keymap_get_for_display(anzeige), "keys-changed", G_CALLBACK(&WebTastenbelegungen::geaendert),
                       this);
    }
    auto& belegung = gruppen_[gruppe];
    if (!belegung) {
      belegung = std::make_shared<const Tastenbelegung>(
          GDK_IS_X11_DISPLAY(anzeige) ? x11::belegungLesen(gdk_x11_display_get_xdisplay(anzeige), gruppe)
                                      : Tastenbelegung{});
    }
    return belegung;
  }

  static void geaendert(GdkKeymap*, gpointer selbst) { static_cast<WebTastenbelegungen*>(selbst)->gruppen_.clear(); }

  GdkDisplay* anzeige_ = nullptr;
  std::map<int, std::shared_ptr<const Tastenbelegung>> gruppen_;
};

// Which window a view belongs to: the scheme is registered once per web context, so its requests are
// routed to the window of the requesting view; a view without one (gone, or not yet connected) gets
// "cancelled". Main thread.
class SchemaWeiche final {
 public:
  static SchemaWeiche& gemeinsam() {
    static SchemaWeiche w;
    return w;
  }
  void eintragen(WebKitWebView* web, WebkitAnsicht* ansicht) { ansichten_[web] = ansicht; }
  void austragen(WebKitWebView* web) { ansichten_.erase(web); }
  WebkitAnsicht* fuer(WebKitWebView* web) const {
    auto it = ansichten_.find(web);
    return it == ansichten_.end() ? nullptr : it->second;
  }

 private:
  std::map<WebKitWebView*, WebkitAnsicht*> ansichten_;
};

void abgebrochenBeenden(WebKitURISchemeRequest* anfrage) {
  GError* fehler = g_error_new_literal(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, "cancelled");
  webkit_uri_scheme_request_finish_error(anfrage, fehler);
  g_error_free(fehler);
}

// One request, answered at most once; one that nobody answered fails when it goes.
class WebkitSchemaAufgabe final : public SchemaAufgabe {
 public:
  explicit WebkitSchemaAufgabe(WebKitURISchemeRequest* anfrage)
      : anfrage_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(anfrage))),
        adresse_(webkit_uri_scheme_request_get_uri(anfrage)) {}
  ~WebkitSchemaAufgabe() override {
    if (!fertig_) abbrechen();
  }

  const std::string& adresse() const override { return adresse_; }

  void antworten(int status, const Kopfzeilen& kopf, GeteilteBytes daten) override {
    if (std::exchange(fertig_, true)) return;
    const bool leer = !daten || daten->empty();
    const auto laenge = leer ? gint64{0} : static_cast<gint64>(daten->size());
    GObjekt<GInputStream> strom(leer ? g_memory_input_stream_new() : teilStrom(std::move(daten)));
    GObjekt<WebKitURISchemeResponse> antwort(webkit_uri_scheme_response_new(strom.get(), laenge));
    webkit_uri_scheme_response_set_status(antwort.get(), static_cast<guint>(status), nullptr);
    SoupMessageHeaders* felder = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, wert] : kopf) {
      soup_message_headers_replace(felder, name.c_str(), wert.c_str());
      // The engine takes the type from here for the page; the header set alone would not reach it.
      if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
        webkit_uri_scheme_response_set_content_type(antwort.get(), wert.c_str());
      }
    }
    webkit_uri_scheme_response_set_http_headers(antwort.get(), felder);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(anfrage_.get(), antwort.get());
  }

  void abbrechen() override {
    if (std::exchange(fertig_, true)) return;
    abgebrochenBeenden(anfrage_.get());
  }

 private:
  GObjekt<WebKitURISchemeRequest> anfrage_;
  std::string adresse_;
  bool fertig_ = false;
};

// The picture over the web view: a drawing area above the view in one overlay, which lets the pointer
// through to the view. A new picture repaints only its own rectangle: the engine paints nothing for it,
// and the toolkit copies the page's last pixels beneath before the picture goes over them. A page made
// clear where the picture is and the picture beneath it would have been simpler, but the engine's
// drawing without compositing replaces what lies under the view rather than blending over it: a clear
// page showed black, never the picture.
class GtkBildflaeche final : public Bildflaeche {
 public:
  explicit GtkBildflaeche(WebKitWebView* web) : web_(web) {
    flaeche_ = gtk_drawing_area_new();
    g_object_ref_sink(flaeche_);
    g_signal_connect(flaeche_, "draw", G_CALLBACK(&GtkBildflaeche::beiZeichnen), this);
    // Without a window of its own: the overlay's window, which lets the pointer through, is all there
    // is, so every pointer event reaches the view beneath as if the picture were not there.
    gtk_widget_set_has_window(flaeche_, FALSE);
  }
  ~GtkBildflaeche() override {
    if (oberflaeche_) cairo_surface_destroy(oberflaeche_);
    g_signal_handlers_disconnect_by_data(flaeche_, this);
    g_object_unref(flaeche_);
  }
  GtkBildflaeche(const GtkBildflaeche&) = delete;
  GtkBildflaeche& operator=(const GtkBildflaeche&) = delete;

  GtkWidget* widget() const { return flaeche_; }

  void zeigen(std::shared_ptr<const Rasterbild> bild, std::int64_t nr) override {
    if (!bild || bild->breite < 1 || bild->hoehe < 1) return;
    const bool gleicheGroesse = bild_ && bild_->breite == bild->breite && bild_->hoehe == bild->hoehe;
    // The surface reads the picture's own buffer, which `bild_` keeps alive as long as the surface.
    cairo_surface_t* neu = cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(bild->pixel.data()),
                                                               CAIRO_FORMAT_RGB24, bild->breite, bild->hoehe,
                                                               bild->zeile);
    if (cairo_surface_status(neu) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(neu);
      return;
    }
    if (oberflaeche_) cairo_surface_destroy(oberflaeche_);
    oberflaeche_ = neu;
    bild_ = std::move(bild);
    nr_ = nr;
    const auto p = platz();
    if (gleicheGroesse && p) {
      // Only what the picture covers: the page above it needs no new pixels.
      const int x = static_cast<int>(std::floor(p->sicht.x));
      const int y = static_cast<int>(std::floor(p->sicht.y));
      gtk_widget_queue_draw_area(flaeche_, x, y, static_cast<int>(std::ceil(p->sicht.x + p->sicht.b)) - x,
                                 static_cast<int>(std::ceil(p->sicht.y + p->sicht.h)) - y);
    } else {
      gtk_widget_queue_draw(flaeche_);
    }
  }

  void lageSetzen(std::optional<Bildlage> lage) override {
    if (lage == lage_) return;
    lage_ = lage;
    gtk_widget_queue_draw(flaeche_);
  }

  std::shared_ptr<const Rasterbild> bild() const override { return bild_; }

  std::vector<std::uint8_t> png(int breite, int hoehe) const override {
    std::vector<std::uint8_t> aus;
    if (!oberflaeche_ || !bild_) return aus;
    cairo_surface_t* quelle = oberflaeche_;
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> skaliert(nullptr, cairo_surface_destroy);
    if (breite > 0 && hoehe > 0 && (breite != bild_->breite || hoehe != bild_->hoehe)) {
      skaliert.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, breite, hoehe));
      if (cairo_surface_status(skaliert.get()) != CAIRO_STATUS_SUCCESS) return aus;
      cairo_t* cr = cairo_create(skaliert.get());
      cairo_scale(cr, static_cast<double>(breite) / bild_->breite, static_cast<double>(hoehe) / bild_->hoehe);
      cairo_set_source_surface(cr, oberflaeche_, 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
      cairo_paint(cr);
      cairo_destroy(cr);
      quelle = skaliert.get();
    }
    const auto schreiben = [](void* ziel, const unsigned char* daten, unsigned int laenge) {
      auto* v = static_cast<std::vector<std::uint8_t>*>(ziel);
      v->insert(v->end(), daten, daten + laenge);
      return CAIRO_STATUS_SUCCESS;
    };
    if (cairo_surface_write_to_png_stream(quelle, schreiben, &aus) != CAIRO_STATUS_SUCCESS) aus.clear();
    return aus;
  }

 private:
  std::optional<Bildplatz> platz() const {
    if (!lage_ || !bild_) return std::nullopt;
    return bildPlatz(*lage_, bild_->breite, bild_->hoehe, webkit_web_view_get_zoom_level(web_),
                     gtk_widget_get_scale_factor(flaeche_));
  }

  static gboolean beiZeichnen(GtkWidget*, cairo_t* cr, gpointer selbst) {
    auto* f = static_cast<GtkBildflaeche*>(selbst);
    const auto p = f->platz();
    if (!p || !f->oberflaeche_) return FALSE;
    // The visible part without the page's own parts over it; even-odd, so each cover is a hole.
    cairo_save(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, p->sicht.x, p->sicht.y, p->sicht.b, p->sicht.h);
    for (const auto& l : p->luecken) cairo_rectangle(cr, l.x, l.y, l.b, l.h);
    cairo_clip(cr);
    cairo_translate(cr, p->x, p->y);
    cairo_scale(cr, p->massX, p->massY);
    cairo_set_source_surface(cr, f->oberflaeche_, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), p->eins ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_restore(cr);
    if (f->nr_ != f->gezeichnetNr_) {
      f->gezeichnetNr_ = f->nr_;
      if (f->gezeichnet) f->gezeichnet(f->nr_);
    }
    return FALSE;
  }

  WebKitWebView* web_;
  GtkWidget* flaeche_ = nullptr;
  std::optional<Bildlage> lage_;
  std::shared_ptr<const Rasterbild> bild_;
  cairo_surface_t* oberflaeche_ = nullptr;
  std::int64_t nr_ = 0;
  std::int64_t gezeichnetNr_ = 0;
};

class WebkitAnsicht final : public WebAnsicht {
 public:
  WebkitAnsicht(GtkApplication* anwendung, WebKitWebContext* kontext, const WebAnsichtAufbau& aufbau) {
    inhalte_.reset(webkit_user_content_manager_new());
    for (const auto& skript : aufbau.skripteAnfang) skriptHinzufuegen(skript, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
    for (const auto& skript : aufbau.skripteEnde) skriptHinzufuegen(skript, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END);
    webkit_user_content_manager_register_script_message_handler(inhalte_.get(), nachrichtenName);
    g_signal_connect(inhalte_.get(), "script-message-received::vyn", G_CALLBACK(&WebkitAnsicht::beiNachricht), this);

    WebKitSettings* einstellungen = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(einstellungen, aufbau.entwickler);
    webkit_settings_set_media_playback_requires_user_gesture(einstellungen, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(einstellungen, FALSE);
    // The pages are flat documents whose one busy part is the viewer's picture. Where OpenGL is Mesa
    // drawing on the CPU (virtual machines, remote and virtual X servers), compositing cost the web
    // process about four times the CPU per picture that plain painting does, and fewer than half as
    // many pictures reached the screen; plain painting of such pages is cheap on any machine.
    webkit_settings_set_hardware_acceleration_policy(einstellungen, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    web_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", kontext, "user-content-manager",
                                        inhalte_.get(), "settings", einstellungen, nullptr));
    g_object_unref(einstellungen);
    g_object_ref_sink(web_);
    hintergrundSetzen(aufbau.hintergrund);
    g_signal_connect(web_, "decide-policy", G_CALLBACK(&WebkitAnsicht::beiEntscheidung), this);
    g_signal_connect(web_, "create", G_CALLBACK(&WebkitAnsicht::beiNeuemFenster), this);
    // Ahead of the engine's own handlers, which still get every event.
    g_signal_connect(web_, "motion-notify-event", G_CALLBACK(&WebkitAnsicht::beiZeiger), this);
    g_signal_connect(web_, "button-press-event", G_CALLBACK(&WebkitAnsicht::beiZeiger), this);
    g_signal_connect(web_, "button-release-event", G_CALLBACK(&WebkitAnsicht::beiZeiger), this);
    g_signal_connect(web_, "scroll-event", G_CALLBACK(&WebkitAnsicht::beiZeiger), this);
    g_signal_connect(web_, "web-process-terminated", G_CALLBACK(&WebkitAnsicht::beiProzessEnde), this);

    fenster_ = GTK_WINDOW(gtk_application_window_new(anwendung));
    g_object_ref_sink(fenster_);
    gtk_window_set_title(fenster_, aufbau.titel.c_str());
    gtk_window_set_default_size(fenster_, aufbau.breite, aufbau.hoehe);
    GdkGeometry grenzen{};
    grenzen.min_width = aufbau.mindestBreite;
    grenzen.min_height = aufbau.mindestHoehe;
    gtk_window_set_geometry_hints(fenster_, nullptr, &grenzen, GDK_HINT_MIN_SIZE);
    if (aufbau.eigenesBild) {
      bildflaeche_ = std::make_unique<GtkBildflaeche>(web_);
      GtkWidget* ueberlagerung = gtk_overlay_new();
      gtk_container_add(GTK_CONTAINER(ueberlagerung), GTK_WIDGET(web_));
      gtk_overlay_add_overlay(GTK_OVERLAY(ueberlagerung), bildflaeche_->widget());
      gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(ueberlagerung), bildflaeche_->widget(), TRUE);
      gtk_widget_show(bildflaeche_->widget());
      gtk_widget_show(ueberlagerung);
      gtk_container_add(GTK_CONTAINER(fenster_), ueberlagerung);
    } else {
      gtk_container_add(GTK_CONTAINER(fenster_), GTK_WIDGET(web_));
    }
    gtk_widget_show(GTK_WIDGET(web_));
    // The window's receiver hears of every key first; what it leaves goes on as before.
    g_signal_connect(fenster_, "key-press-event", G_CALLBACK(&WebkitAnsicht::beiTastenEreignis), this);
    g_signal_connect(fenster_, "key-release-event", G_CALLBACK(&WebkitAnsicht::beiTastenEreignis), this);
    g_signal_connect(fenster_, "key-press-event", G_CALLBACK(&WebkitAnsicht::beiTaste), this);
    // The allocation, not the X configure event: a window realised at its final size gets no configure
    // event, but it is allocated once it is shown.
    g_signal_connect(fenster_, "size-allocate", G_CALLBACK(&WebkitAnsicht::beiGroesse), this);
    g_signal_connect(fenster_, "window-state-event", G_CALLBACK(&WebkitAnsicht::beiZustand), this);
    g_signal_connect(fenster_, "delete-event", G_CALLBACK(&WebkitAnsicht::beiSchliessen), this);
    g_signal_connect(fenster_, "focus-out-event", G_CALLBACK(&WebkitAnsicht::beiFokusVerlust), this);
    SchemaWeiche::gemeinsam().eintragen(web_, this);
  }

  ~WebkitAnsicht() override {
    SchemaWeiche::gemeinsam().austragen(web_);
    g_signal_handlers_disconnect_by_data(inhalte_.get(), this);
    g_signal_handlers_disconnect_by_data(web_, this);
    g_signal_handlers_disconnect_by_data(fenster_, this);
    if (!abgemeldet_) webkit_user_content_manager_unregister_script_message_handler(inhalte_.get(), nachrichtenName);
    gtk_widget_destroy(GTK_WIDGET(fenster_));
    g_object_unref(fenster_);
    g_object_unref(web_);
  }

  // Fenster
  void hintergrundSetzen(FensterFarbe f) override {
    const GdkRGBA farbe{f.rot, f.gruen, f.blau, 1.0};
    webkit_web_view_set_background_color(web_, &farbe);
  }
  void maximiertZeigen() override {
    GdkDisplay* anzeige = gtk_widget_get_display(GTK_WIDGET(fenster_));
    GdkMonitor* monitor = gdk_display_get_primary_monitor(anzeige);
    if (!monitor) monitor = gdk_display_get_monitor(anzeige, 0);
    if (monitor) {
      GdkRectangle flaeche;
      gdk_monitor_get_workarea(monitor, &flaeche);
      gtk_window_move(fenster_, flaeche.x, flaeche.y);
      gtk_window_resize(fenster_, flaeche.width, flaeche.height);
    }
    gtk_widget_show(GTK_WIDGET(fenster_));
    gtk_window_present(fenster_);
  }
  void vornHolen() override {
    if (!gtk_widget_get_visible(GTK_WIDGET(fenster_))) {
      // GTK forgets a hidden window's place and would let the window manager choose a new one.
      if (verborgenBei_) gtk_window_move(fenster_, verborgenBei_->first, verborgenBei_->second);
      gtk_widget_show(GTK_WIDGET(fenster_));
    }
    gtk_window_deiconify(fenster_);
    gtk_window_present(fenster_);
  }
  void minimieren() override { gtk_window_iconify(fenster_); }
  void maximiertUmschalten() override {
    if (maximiert()) {
      gtk_window_unmaximize(fenster_);
    } else {
      gtk_window_maximize(fenster_);
    }
  }
  bool maximiert() const override { return gtk_window_is_maximized(fenster_); }
  bool minimiert() const override { return zustand_ & GDK_WINDOW_STATE_ICONIFIED; }
  void vollbildSetzen(bool an) override {
    if (an) {
      gtk_window_fullscreen(fenster_);
    } else {
      gtk_window_unfullscreen(fenster_);
    }
  }
  bool vollbild() const override { return zustand_ & GDK_WINDOW_STATE_FULLSCREEN; }
  void verbergen() override {
    if (gtk_widget_get_visible(GTK_WIDGET(fenster_))) {
      int x = 0, y = 0;
      gtk_window_get_position(fenster_, &x, &y);
      verborgenBei_ = std::pair{x, y};
    }
    gtk_widget_hide(GTK_WIDGET(fenster_));
  }
  bool sichtbar() const override { return gtk_widget_get_visible(GTK_WIDGET(fenster_)); }
  void* einheimisch() const override { return fenster_; }

  // WebAnsicht
  void verbinden(std::weak_ptr<WebAnsichtZiel> ziel) override { ziel_ = std::move(ziel); }
  void laden(const std::string& adresse) override { webkit_web_view_load_uri(web_, adresse.c_str()); }
  void neuLaden() override { webkit_web_view_reload(web_); }
  void skriptAusfuehren(const std::string& skript) override {
    webkit_web_view_evaluate_javascript(web_, skript.c_str(), static_cast<gssize>(skript.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
  void nachrichtenAbmelden() override {
    if (std::exchange(abgemeldet_, true)) return;
    webkit_user_content_manager_unregister_script_message_handler(inhalte_.get(), nachrichtenName);
  }
  std::string adresse() const override {
    const char* a = webkit_web_view_get_uri(web_);
    return a ? a : "";
  }
  void kuerzelAnSeite(std::function<bool()> frage) override { kuerzel_ = std::move(frage); }
  Bildflaeche* bildflaeche() override { return bildflaeche_.get(); }

  std::shared_ptr<WebAnsichtZiel> ziel() const { return ziel_.lock(); }

 private:
  void skriptHinzufuegen(const std::string& text, WebKitUserScriptInjectionTime wann) {
    WebKitUserScript* skript = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, wann,
                                                      nullptr, nullptr);
    webkit_user_content_manager_add_script(inhalte_.get(), skript);
    webkit_user_script_unref(skript);
  }

  static void beiNachricht(WebKitUserContentManager*, WebKitJavascriptResult* ergebnis, gpointer selbst) {
    auto* a = static_cast<WebkitAnsicht*>(selbst);
    JSCValue* wert = webkit_javascript_result_get_js_value(ergebnis);
    // Only texts count: an object posted past the page's own bridge is not a message.
    if (!jsc_value_is_string(wert)) return;
    auto ziel = a->ziel();
    if (!ziel) return;
    gchar* text = jsc_value_to_string(wert);
    std::string nachricht = text ? text : "";
    g_free(text);
    ziel->seitenNachricht(nachricht, a->adresse());
  }

  static gboolean beiEntscheidung(WebKitWebView*, WebKitPolicyDecision* entscheidung, WebKitPolicyDecisionType art,
                                  gpointer selbst) {
    if (art == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* a = static_cast<WebkitAnsicht*>(selbst);
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(entscheidung);
    WebKitNavigationAction* aktion = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(aktion));
    const auto wohin = art == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? NavigationsArt::neuesFenster
                                                                          : NavigationsArt::ansicht;
    auto ziel = a->ziel();
    if (ziel && ziel->navigation(uri ? uri : "", wohin) && wohin == NavigationsArt::ansicht) {
      webkit_policy_decision_use(entscheidung);
    } else {
      webkit_policy_decision_ignore(entscheidung);
    }
    return TRUE;
  }

  static GtkWidget* beiNeuemFenster(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static void beiProzessEnde(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer selbst) {
    if (auto ziel = static_cast<WebkitAnsicht*>(selbst)->ziel()) ziel->seitenprozessBeendet();
  }

  // Taken here, as the window system delivers the key, rather than when the page gets round to it: a page
  // that lags behind would otherwise decide by where its focus is by then.
  static gboolean beiTastenEreignis(GtkWidget* widget, GdkEventKey* ereignis, gpointer selbst) {
    auto ziel = static_cast<WebkitAnsicht*>(selbst)->ziel();
    if (!ziel) return FALSE;
    TastenEreignis t;
    t.runter = ereignis->type == GDK_KEY_PRESS;
    t.belegung = WebTastenbelegungen::fuer(gtk_widget_get_display(widget), ereignis->group);
    for (const auto& taste : t.belegung->tasten) {
      if (taste.code == ereignis->hardware_keycode) {
        t.name = taste.name;
        break;
      }
    }
    return ziel->taste(t) ? TRUE : FALSE;
  }

  static gboolean beiTaste(GtkWidget* widget, GdkEventKey* ereignis, gpointer selbst) {
    auto* a = static_cast<WebkitAnsicht*>(selbst);
    if (!a->kuerzel_ || !a->kuerzel_()) return FALSE;
    // Straight to the page, past the window's accelerators and mnemonics; a key the page leaves
    // unhandled comes back this way too and ends here.
    gtk_window_propagate_key_event(GTK_WINDOW(widget), ereignis);
    return TRUE;
  }

  static void beiGroesse(GtkWidget*, GdkRectangle* flaeche, gpointer selbst) {
    auto* a = static_cast<WebkitAnsicht*>(selbst);
    if (flaeche->width == a->breite_ && flaeche->height == a->hoehe_) return;
    a->breite_ = flaeche->width;
    a->hoehe_ = flaeche->height;
    if (auto ziel = a->ziel()) ziel->groesseGeaendert();
  }

  static gboolean beiZustand(GtkWidget*, GdkEventWindowState* ereignis, gpointer selbst) {
    auto* a = static_cast<WebkitAnsicht*>(selbst);
    a->zustand_ = ereignis->new_window_state;
    auto ziel = a->ziel();
    if (!ziel) return FALSE;
    if (ereignis->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) {
      ziel->vollbildGeaendert(ereignis->new_window_state & GDK_WINDOW_STATE_FULLSCREEN);
    }
    if (ereignis->changed_mask & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_ICONIFIED)) ziel->groesseGeaendert();
    return FALSE;
  }

  // The engine hands pointer moves to the page only in step with its drawing, a frame or more late
  // while a picture is drawn; a window that steers another screen takes them here, as they come.
  static gboolean beiZeiger(GtkWidget* widget, GdkEvent* ereignis, gpointer selbst) {
    auto ziel = static_cast<WebkitAnsicht*>(selbst)->ziel();
    if (!ziel) return FALSE;
    ZeigerEreignis z;
    double x = 0;
    double y = 0;
    switch (ereignis->type) {
      case GDK_MOTION_NOTIFY:
        z.art = ZeigerEreignis::Art::bewegt;
        break;
      // A double or triple click's extra events (GDK_2BUTTON_PRESS, GDK_3BUTTON_PRESS) follow presses of
      // their own, which are all the host needs.
      case GDK_BUTTON_PRESS:
      case GDK_BUTTON_RELEASE:
        z.art = ereignis->type == GDK_BUTTON_PRESS ? ZeigerEreignis::Art::runter : ZeigerEreignis::Art::hoch;
        z.knopf = static_cast<int>(ereignis->button.button);
        break;
      case GDK_SCROLL:
        z.art = ZeigerEreignis::Art::rad;
        z.rad = radRasten(ereignis->scroll);
        if (z.rad == 0) return FALSE;
        break;
      default:
        return FALSE;
    }
    if (!gdk_event_get_coords(ereignis, &x, &y)) return FALSE;
    // Counted from the view's own window, also for an event of a window inside it; one of any other
    // window is not the view's.
    GdkWindow* eigenes = gtk_widget_get_window(widget);
    GdkWindow* w = ereignis->any.window;
    for (; w && w != eigenes; w = gdk_window_get_parent(w)) gdk_window_coords_to_parent(w, x, y, &x, &y);
    if (!w) return FALSE;
    const double zoom = webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(widget));
    z.x = zoom > 0 ? x / zoom : x;
    z.y = zoom > 0 ? y / zoom : y;
    ziel->zeiger(z);
    return FALSE;
  }

  // Wheel notches up, from the wheel's clicks or a fine-grained wheel's travel (1.0 a notch).
  static double radRasten(const GdkEventScroll& s) {
    switch (s.direction) {
      case GDK_SCROLL_UP:
        return 1;
      case GDK_SCROLL_DOWN:
        return -1;
      case GDK_SCROLL_SMOOTH:
        return -s.delta_y;
      default:
        return 0;
    }
  }

  static gboolean beiFokusVerlust(GtkWidget*, GdkEvent*, gpointer selbst) {
    if (auto ziel = static_cast<WebkitAnsicht*>(selbst)->ziel()) ziel->fokusVerloren();
    return FALSE;
  }

  static gboolean beiSchliessen(GtkWidget*, GdkEvent*, gpointer selbst) {
    if (auto ziel = static_cast<WebkitAnsicht*>(selbst)->ziel()) ziel->schliessenAngefragt();
    return TRUE;  // the window is never destroyed from outside; its owner decides
  }

  GObjekt<WebKitUserContentManager> inhalte_;
  WebKitWebView* web_ = nullptr;
  std::unique_ptr<GtkBildflaeche> bildflaeche_;
  GtkWindow* fenster_ = nullptr;
  std::weak_ptr<WebAnsichtZiel> ziel_;
  std::function<bool()> kuerzel_;
  GdkWindowState zustand_ = GdkWindowState(0);
  int breite_ = 0;
  int hoehe_ = 0;
  bool abgemeldet_ = false;
  std::optional<std::pair<int, int>> verborgenBei_;
};

void beiSchemaAnfrage(WebKitURISchemeRequest* anfrage, gpointer) {
  WebkitAnsicht* ansicht = SchemaWeiche::gemeinsam().fuer(webkit_uri_scheme_request_get_web_view(anfrage));
  auto ziel = ansicht ? ansicht->ziel() : nullptr;
  if (!ziel) {
    abgebrochenBeenden(anfrage);
    return;
  }
  ziel->schemaAnfrage(std::make_shared<WebkitSchemaAufgabe>(anfrage));
}

class WebkitAnsichten final : public WebAnsichten {
 public:
  explicit WebkitAnsichten(GtkApplication* anwendung) : anwendung_(anwendung) {}

  std::unique_ptr<WebAnsicht> erzeugen(const WebAnsichtAufbau& aufbau) override {
    return std::make_unique<WebkitAnsicht>(anwendung_, kontext(), aufbau);
  }

 private:
  // One context for the process; the scheme is registered on it before its first view exists.
  static WebKitWebContext* kontext() {
    static WebKitWebContext* k = [] {
      WebKitWebContext* neu = webkit_web_context_get_default();
      webkit_web_context_register_uri_scheme(neu, schemaName, beiSchemaAnfrage, nullptr, nullptr);
      WebKitSecurityManager* sicherheit = webkit_web_context_get_security_manager(neu);
      webkit_security_manager_register_uri_scheme_as_secure(sicherheit, schemaName);
      webkit_security_manager_register_uri_scheme_as_cors_enabled(sicherheit, schemaName);
      return neu;
    }();
    return k;
  }

  GtkApplication* anwendung_;
};

}  // namespace

std::shared_ptr<WebAnsichten> webkitAnsichten(GtkApplication* anwendung) {
  return std::make_shared<WebkitAnsichten>(anwendung);
}

}  // namespace vyn
