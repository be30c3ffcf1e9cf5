#include "plattform/linux/ansichtsfenster_gtk.h"

#include <gtkmm.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <optional>
#include <utility>

#include "plattform/hauptschleife.h"
#include "plattform/linux/gtk_bausteine.h"
#include "plattform/ressourcen.h"
#include "vyn/bau.h"

namespace vyn {

namespace {

using gtk::farbe;
using gtk::symbolSetzen;
using gtk::textSetzen;

// A filled dot, with its text centred.
class PunktFlaeche final : public Gtk::DrawingArea {
 public:
  explicit PunktFlaeche(Punkt p) { setzen(std::move(p)); }

  void setzen(Punkt p) {
    punkt_ = std::move(p);
    const int g = static_cast<int>(std::lround(punkt_.groesse));
    set_size_request(g, g);
    set_valign(punkt_.text.empty() ? Gtk::ALIGN_CENTER : Gtk::ALIGN_START);
    queue_draw();
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double r = punkt_.groesse / 2;
    const auto f = farbe(*this, punkt_.farbe);
    cr->set_source_rgba(f.get_red(), f.get_green(), f.get_blue(), f.get_alpha());
    cr->arc(get_allocated_width() / 2.0, get_allocated_height() / 2.0, r, 0, 2 * M_PI);
    cr->fill();
    if (!punkt_.text.empty()) {
      auto layout = create_pango_layout(punkt_.text);
      Pango::FontDescription schrift;
      schrift.set_absolute_size(12 * PANGO_SCALE);
      schrift.set_weight(Pango::WEIGHT_BOLD);
      layout->set_font_description(schrift);
      int b = 0, h = 0;
      layout->get_pixel_size(b, h);
      const auto t = farbe(*this, punkt_.textFarbe);
      cr->set_source_rgba(t.get_red(), t.get_green(), t.get_blue(), 1);
      cr->move_to((get_allocated_width() - b) / 2.0, (get_allocated_height() - h) / 2.0);
      layout->show_in_cairo_context(cr);
    }
    return true;
  }

 private:
  Punkt punkt_;
};

// One described element and the widget that shows it, with the parts that change in place. The
// handlers read the node's current actions, so a node brought up to date needs no new handlers.
struct Knoten {
  Element stand;
  Gtk::Widget* widget = nullptr;
  std::vector<std::unique_ptr<Knoten>> kinder;
  Gtk::Label* label = nullptr;
  Gtk::Image* bild = nullptr;
  PunktFlaeche* punkt = nullptr;
  Gtk::Switch* schalter = nullptr;
  Gtk::ComboBoxText* liste = nullptr;
  std::vector<Gtk::ToggleButton*> segmente;
  Gtk::Entry* eingabe = nullptr;
  Gtk::ProgressBar* balken = nullptr;
  Gtk::ScrolledWindow* rolle = nullptr;
  Gtk::Box* zeilen = nullptr;
  // The list is to show its end once its new height is known.
  bool nachUnten = false;
};

// A card: its title, then its content, one below the other.
Element alsStapel(const Karte& k) {
  Stapel s{.abstand = 10};
  // A title may carry a peer's long name: it is shortened rather than widen the window.
  s.glieder.push_back({Text{.text = k.titel, .groesse = 14, .fett = true, .symbol = k.symbol, .mitteKuerzen = true}});
  s.glieder.insert(s.glieder.end(), k.inhalt.begin(), k.inhalt.end());
  return {s};
}

Element alsStapel(const std::vector<Element>& glieder, double abstand) {
  return {Stapel{.abstand = abstand, .glieder = glieder}};
}

// The actions that Return and Escape fire in one window, from the description.
struct Tasten {
  std::optional<Aktion> eingabe;
  std::optional<Aktion> escape;

  void sammeln(const Element& e) {
    if (auto* k = std::get_if<Knopf>(&e.teil)) {
      if (k->taste == Tastenrolle::eingabe) eingabe = k->aktion;
      if (k->taste == Tastenrolle::escape) escape = k->aktion;
    } else if (auto* s = std::get_if<Stapel>(&e.teil)) {
      for (const auto& g : s->glieder) sammeln(g);
    }
  }
};

class GtkAnsichtsfenster final : public Ansichtsfenster {
 public:
  explicit GtkAnsichtsfenster(std::string titel) {
    fenster_.set_resizable(false);
    leiste_.set_show_close_button(true);
    leiste_.set_decoration_layout(":minimize,close");
    leiste_.set_custom_title(leererTitel_);
    leiste_.get_style_context()->add_class("vyn-leiste");
    fenster_.set_titlebar(leiste_);
    // After the bar: taking a header bar copies its (empty) title to the window. The bar's own title
    // stays hidden behind the empty custom title.
    fenster_.set_title(titel);
    // The window moves by its empty background too.
    hintergrund_.add_events(Gdk::BUTTON_PRESS_MASK);
    hintergrund_.signal_button_press_event().connect([this](GdkEventButton* e) {
      if (e->type == GDK_BUTTON_PRESS && e->button == 1) {
        fenster_.begin_move_drag(static_cast<int>(e->button), static_cast<int>(e->x_root),
                                 static_cast<int>(e->y_root), e->time);
      }
      return false;
    });
    fenster_.add(hintergrund_);
    fenster_.signal_delete_event().connect([this](GdkEventAny*) {
      int x = 0, y = 0;
      fenster_.get_position(x, y);
      platz_ = std::pair{x, y};
      fenster_.hide();
      return true;
    });
    fenster_.signal_window_state_event().connect([this](GdkEventWindowState* e) {
      verkleinert_ = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
      return false;
    });
    // Each show after a hide maps the window again; iconifying and restoring do not.
    fenster_.signal_map().connect([this] {
      if (beiErscheinen) beiErscheinen();
    });
    fenster_.signal_key_press_event().connect([this](GdkEventKey* e) { return taste(e, tastenFenster_, fenster_); },
                                              false);
    blattFenster_.set_modal(true);
    blattFenster_.set_transient_for(fenster_);
    blattFenster_.set_resizable(false);
    blattFenster_.set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
    blattFenster_.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
    blattFenster_.signal_delete_event().connect([this](GdkEventAny*) {
      ausloesen(tastenBlatt_.escape);
      return true;
    });
    blattFenster_.signal_key_press_event().connect(
        [this](GdkEventKey* e) { return taste(e, tastenBlatt_, blattFenster_); }, false);
  }

  ~GtkAnsichtsfenster() override {
    beiAktion = nullptr;
    beiErscheinen = nullptr;
  }

  void bild(const Fensterbild& b, bool ganz) override {
    assert(Hauptschleife::gemeinsam().istHauptthread());
    if (!b.titel.empty() && fenster_.get_title() != b.titel) fenster_.set_title(b.titel);
    // Widgets set from the model must not report back as if the user had changed them.
    setzend_ = true;
    if (ganz || !inhalt_ || spalten_.size() != b.spalten.size()) {
      inhaltBauen(b);
    } else {
      angleichenOderErsetzen(kopf_, alsStapel(b.kopf, 14), *inhalt_, 0);
      for (std::size_t i = 0; i < b.spalten.size(); ++i) spalteAngleichen(spalten_[i], b.spalten[i]);
    }
    tastenFenster_ = {};
    for (const auto& e : b.kopf) tastenFenster_.sammeln(e);
    for (const auto& spalte : b.spalten) {
      for (const auto& karte : spalte) tastenFenster_.sammeln(alsStapel(karte));
    }
    blattZeigen(b.blatt, ganz);
    setzend_ = false;
    if (fenster_.get_visible()) drinHalten();
  }

  void vorholen() override {
    if (!fenster_.get_visible()) {
      if (platz_) {
        // GTK forgets a hidden window's place.
        fenster_.move(platz_->first, platz_->second);
      } else {
        mittigSetzen();
      }
    }
    fenster_.deiconify();
    fenster_.present(gtk_get_current_event_time());
  }
  void verkleinern() override { fenster_.iconify(); }
  bool sichtbar() const override { return fenster_.get_visible(); }
  bool verkleinert() const override { return fenster_.get_visible() && verkleinert_; }
  void* einheimisch() const override { return const_cast<GtkWindow*>(fenster_.gobj()); }

 private:
  // A column: its box and its cards, each known by its symbol so that a card that comes or goes
  // leaves the others in place.
  struct Spalte {
    Gtk::Box* box = nullptr;
    std::vector<std::pair<std::string, std::unique_ptr<Knoten>>> karten;
  };

  // The work area of the monitor with the pointer (else the window's, else the first).
  GdkRectangle arbeitsflaeche(bool amZeiger) const {
    auto* fenster = const_cast<GtkWindow*>(fenster_.gobj());
    GdkDisplay* anzeige = gtk_widget_get_display(GTK_WIDGET(fenster));
    GdkMonitor* monitor = nullptr;
    if (amZeiger) {
      GdkSeat* sitz = gdk_display_get_default_seat(anzeige);
      if (GdkDevice* zeiger = sitz ? gdk_seat_get_pointer(sitz) : nullptr) {
        int x = 0, y = 0;
        gdk_device_get_position(zeiger, nullptr, &x, &y);
        monitor = gdk_display_get_monitor_at_point(anzeige, x, y);
      }
    } else if (GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(fenster))) {
      monitor = gdk_display_get_monitor_at_window(anzeige, g);
    }
    if (!monitor) monitor = gdk_display_get_monitor(anzeige, 0);
    GdkRectangle flaeche{};
    if (monitor) gdk_monitor_get_workarea(monitor, &flaeche);
    return flaeche;
  }

  // The size the window will take for its content now.
  std::pair<int, int> wunschGroesse() {
    Gtk::Requisition kleinste, natuerlich;
    fenster_.get_preferred_size(kleinste, natuerlich);
    return {std::max(kleinste.width, natuerlich.width), std::max(kleinste.height, natuerlich.height)};
  }

  // The place of a window of size `groesse` at (x, y) moved just enough to lie inside `flaeche`; the
  // top left corner wins where it cannot.
  static std::pair<int, int> hineinSchieben(int x, int y, std::pair<int, int> groesse, const GdkRectangle& flaeche) {
    x = std::max(flaeche.x, std::min(x, flaeche.x + flaeche.width - groesse.first));
    y = std::max(flaeche.y, std::min(y, flaeche.y + flaeche.height - groesse.second));
    return {x, y};
  }

  void mittigSetzen() {
    const auto flaeche = arbeitsflaeche(true);
    const auto groesse = wunschGroesse();
    const auto [x, y] = hineinSchieben(flaeche.x + (flaeche.width - groesse.first) / 2,
                                       flaeche.y + (flaeche.height - groesse.second) / 2, groesse, flaeche);
    fenster_.set_position(Gtk::WIN_POS_NONE);
    fenster_.move(x, y);
  }

  // A card that comes may make the window taller than the room below it.
  void drinHalten() {
    int x = 0, y = 0;
    fenster_.get_position(x, y);
    const auto groesse = wunschGroesse();
    const auto ziel = hineinSchieben(x, y, groesse, arbeitsflaeche(false));
    if (ziel != std::pair{x, y}) fenster_.move(ziel.first, ziel.second);
  }

  void inhaltBauen(const Fensterbild& b) {
    spalten_.clear();
    inhalt_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
    inhalt_->set_margin_start(18);
    inhalt_->set_margin_end(18);
    inhalt_->set_margin_bottom(18);
    kopf_ = bauen(alsStapel(b.kopf, 14));
    inhalt_->pack_start(*kopf_->widget, Gtk::PACK_SHRINK);
    auto* spalten = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
    for (const auto& karten : b.spalten) {
      Spalte spalte;
      spalte.box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
      spalte.box->set_size_request(static_cast<int>(b.spaltenBreite), -1);
      spalte.box->set_valign(Gtk::ALIGN_START);
      spalten->pack_start(*spalte.box, Gtk::PACK_SHRINK);
      spalteAngleichen(spalte, karten);
      spalten_.push_back(std::move(spalte));
    }
    inhalt_->pack_start(*spalten, Gtk::PACK_SHRINK);
    inhalt_->set_size_request(static_cast<int>(b.breite) - 36, -1);
    hintergrund_.remove();
    hintergrund_.add(*inhalt_);
    hintergrund_.show_all();
  }

  void spalteAngleichen(Spalte& spalte, const std::vector<Karte>& karten) {
    std::vector<std::pair<std::string, std::unique_ptr<Knoten>>> neu;
    for (const auto& karte : karten) {
      const auto beschreibung = alsStapel(karte);
      auto alt = std::find_if(spalte.karten.begin(), spalte.karten.end(),
                              [&](const auto& k) { return k.second && k.first == karte.symbol; });
      std::unique_ptr<Knoten> knoten;
      if (alt != spalte.karten.end() && angleichen(*alt->second, beschreibung)) knoten = std::move(alt->second);
      if (!knoten) {
        knoten = bauen(beschreibung);
        knoten->widget->get_style_context()->add_class("karte");
        spalte.box->pack_start(*knoten->widget, Gtk::PACK_SHRINK);
        knoten->widget->show_all();
      }
      neu.emplace_back(karte.symbol, std::move(knoten));
    }
    for (auto& [symbol, knoten] : spalte.karten) {
      if (knoten) spalte.box->remove(*knoten->widget);
    }
    for (std::size_t i = 0; i < neu.size(); ++i) spalte.box->reorder_child(*neu[i].second->widget, static_cast<int>(i));
    spalte.karten = std::move(neu);
  }

  void blattZeigen(const std::optional<Blatt>& blatt, bool ganz) {
    tastenBlatt_ = {};
    if (!blatt) {
      blattFenster_.hide();
      blatt_.reset();
      return;
    }
    const auto beschreibung = alsStapel(blatt->inhalt, 14);
    tastenBlatt_.sammeln(beschreibung);
    if (ganz || !blatt_ || !angleichen(*blatt_, beschreibung)) {
      blatt_ = bauen(beschreibung);
      blatt_->widget->get_style_context()->add_class("blatt");
      blattFenster_.remove();
      blattFenster_.add(*blatt_->widget);
    }
    blatt_->widget->set_size_request(static_cast<int>(blatt->breite), -1);
    blattFenster_.show_all();
    if (fenster_.get_visible()) blattFenster_.present();
  }

  void ausloesen(const std::optional<Aktion>& a) {
    if (a && beiAktion) beiAktion(*a);
  }

  bool taste(GdkEventKey* e, const Tasten& tasten, Gtk::Window& fenster) {
    if (e->keyval == GDK_KEY_Escape && tasten.escape) {
      ausloesen(tasten.escape);
      return true;
    }
    const bool eingabe = e->keyval == GDK_KEY_Return || e->keyval == GDK_KEY_KP_Enter;
    // An entry keeps its own Return.
    if (eingabe && tasten.eingabe && !dynamic_cast<Gtk::Entry*>(fenster.get_focus())) {
      ausloesen(tasten.eingabe);
      return true;
    }
    return false;
  }

  void senden(Aktion a) {
    if (setzend_) return;
    // The handler may change the picture, which destroys this widget: run it after the signal.
    Glib::signal_idle().connect_once([this, a = std::move(a)] {
      if (beiAktion) beiAktion(a);
    });
  }

  // --- Building and bringing up to date, one kind of element each.

  std::unique_ptr<Knoten> bauen(const Element& e) {
    auto k = std::make_unique<Knoten>();
    k->stand = e;
    std::visit([&](const auto& teil) { bauen(*k, teil); }, e.teil);
    return k;
  }

  // Brings `k` to `e` without new widgets where their kind and layout stay; false when it cannot.
  bool angleichen(Knoten& k, const Element& e) {
    if (k.stand.teil.index() != e.teil.index()) return false;
    // A text field's widget holds what the user typed, which its description may not: a draft emptied
    // after sending describes the same empty field as before the typing.
    if (k.stand == e && !haeltTextfeld(e)) return true;
    const bool gelungen = std::visit(
        [&](const auto& teil) {
          using T = std::decay_t<decltype(teil)>;
          return angleichen(k, std::get<T>(k.stand.teil), teil);
        },
        e.teil);
    if (gelungen) k.stand = e;
    return gelungen;
  }

  static bool haeltTextfeld(const Element& e) {
    if (std::holds_alternative<Textfeld>(e.teil)) return true;
    const auto* stapel = std::get_if<Stapel>(&e.teil);
    return stapel && std::any_of(stapel->glieder.begin(), stapel->glieder.end(), haeltTextfeld);
  }

  // In place where it can; otherwise a new widget in the same place of `box`.
  void angleichenOderErsetzen(std::unique_ptr<Knoten>& k, const Element& e, Gtk::Box& box, int platz) {
    if (angleichen(*k, e)) return;
    box.remove(*k->widget);
    k = bauen(e);
    packen(box, *k);
    box.reorder_child(*k->widget, platz);
    k->widget->show_all();
  }

  // Filling always: a member that asks for the room left over (a gap, a wrapping or shortened text, a
  // text field) then takes it whole rather than sit centred in it.
  static void packen(Gtk::Box& box, const Knoten& k) {
    box.pack_start(*k.widget, std::holds_alternative<Luecke>(k.stand.teil), true);
  }

  // The label `rest` after the symbol's image, or alone without a symbol.
  static Gtk::Widget* mitSymbol(Knoten& k, const std::string& symbol, Gtk::Label* rest, Farbrolle rolle, double groesse) {
    k.label = rest;
    if (symbol.empty()) return rest;
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    k.bild = Gtk::make_managed<Gtk::Image>();
    symbolSetzen(*k.bild, symbol, rolle, groesse);
    box->pack_start(*k.bild, Gtk::PACK_SHRINK);
    if (rest) box->pack_start(*rest, false, true);
    return box;
  }

  void bauen(Knoten& k, const Text& t) {
    Gtk::Label* label = nullptr;
    if (!t.text.empty()) {
      label = Gtk::make_managed<Gtk::Label>();
      textSetzen(*label, t);
    }
    k.widget = mitSymbol(k, t.symbol, label, t.farbe, t.groesse);
  }
  bool angleichen(Knoten& k, const Text& alt, const Text& t) {
    if (alt.symbol.empty() != t.symbol.empty() || alt.text.empty() != t.text.empty()) return false;
    if (k.label) textSetzen(*k.label, t);
    if (k.bild) symbolSetzen(*k.bild, t.symbol, t.farbe, t.groesse);
    return true;
  }

  static Farbrolle knopfFarbe(const Knopf& knopf) {
    return knopf.art == Knopfart::haupt ? Farbrolle::akzentText : Farbrolle::text;
  }
  static void knopfSetzen(Knoten& k, const Knopf& knopf) {
    auto& w = *k.widget;
    k.label->set_text(knopf.titel);
    if (k.bild) symbolSetzen(*k.bild, knopf.symbol, knopfFarbe(knopf), 14);
    gtk::knopfart(w, knopf.art);
    w.set_tooltip_text(knopf.tipp);
    w.set_sensitive(knopf.aktiv);
  }
  void bauen(Knoten& k, const Knopf& knopf) {
    auto* w = Gtk::make_managed<Gtk::Button>();
    w->add(*mitSymbol(k, knopf.symbol, Gtk::make_managed<Gtk::Label>(), knopfFarbe(knopf), 14));
    w->set_valign(Gtk::ALIGN_CENTER);
    k.widget = w;
    knopfSetzen(k, knopf);
    w->signal_clicked().connect([this, knoten = &k] { senden(std::get<Knopf>(knoten->stand.teil).aktion); });
  }
  bool angleichen(Knoten& k, const Knopf& alt, const Knopf& knopf) {
    if (alt.symbol.empty() != knopf.symbol.empty()) return false;
    knopfSetzen(k, knopf);
    return true;
  }

  void bauen(Knoten& k, const Punkt& p) {
    k.punkt = Gtk::make_managed<PunktFlaeche>(p);
    k.widget = k.punkt;
  }
  bool angleichen(Knoten& k, const Punkt&, const Punkt& p) {
    k.punkt->setzen(p);
    return true;
  }

  void bauen(Knoten& k, const Schalter& s) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    k.schalter = Gtk::make_managed<Gtk::Switch>();
    k.schalter->set_active(s.an);
    k.schalter->property_active().signal_changed().connect([this, knoten = &k] {
      auto aktion = std::get<Schalter>(knoten->stand.teil).aktion;
      aktion.wert = std::string(1, knoten->schalter->get_active() ? '1' : '0');
      senden(aktion);
    });
    box->pack_start(*k.schalter, Gtk::PACK_SHRINK);
    k.label = Gtk::make_managed<Gtk::Label>();
    textSetzen(*k.label, Text{.text = s.titel});
    box->pack_start(*k.label, Gtk::PACK_SHRINK);
    box->set_tooltip_text(s.tipp);
    k.widget = box;
  }
  bool angleichen(Knoten& k, const Schalter&, const Schalter& s) {
    if (k.schalter->get_active() != s.an) k.schalter->set_active(s.an);
    k.label->set_text(s.titel);
    k.widget->set_tooltip_text(s.tipp);
    return true;
  }

  void bauen(Knoten& k, const Auswahl& a) {
    if (a.segmente) {
      auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
      box->get_style_context()->add_class("linked");
      box->set_homogeneous(true);
      for (const auto& e : a.eintraege) {
        auto* knopf = Gtk::make_managed<Gtk::ToggleButton>(e.titel);
        knopf->get_style_context()->add_class("vyn-segment");
        knopf->set_active(e.schluessel == a.gewaehlt);
        // One segment is chosen at any time, and it is the one that looks chosen: a click on it keeps
        // it, a click on another one releases it at once.
        knopf->signal_toggled().connect([this, knopf, knoten = &k, schluessel = e.schluessel] {
          if (setzend_) return;
          setzend_ = true;
          if (!knopf->get_active()) {
            const bool keiner = std::none_of(knoten->segmente.begin(), knoten->segmente.end(),
                                             [](Gtk::ToggleButton* b) { return b->get_active(); });
            if (keiner) knopf->set_active(true);
            setzend_ = false;
            return;
          }
          for (auto* anderer : knoten->segmente) {
            if (anderer != knopf) anderer->set_active(false);
          }
          setzend_ = false;
          auto aktion = std::get<Auswahl>(knoten->stand.teil).aktion;
          aktion.wert = schluessel;
          senden(aktion);
        });
        box->pack_start(*knopf);
        k.segmente.push_back(knopf);
      }
      k.widget = box;
    } else {
      k.liste = Gtk::make_managed<Gtk::ComboBoxText>();
      for (const auto& e : a.eintraege) k.liste->append(e.schluessel, e.titel);
      k.liste->set_active_id(a.gewaehlt);
      k.liste->signal_changed().connect([this, knoten = &k] {
        auto aktion = std::get<Auswahl>(knoten->stand.teil).aktion;
        aktion.wert = knoten->liste->get_active_id();
        senden(aktion);
      });
      k.widget = k.liste;
    }
    k.widget->set_size_request(static_cast<int>(a.breite), -1);
    k.widget->set_tooltip_text(a.tipp);
  }
  bool angleichen(Knoten& k, const Auswahl& alt, const Auswahl& a) {
    if (alt.segmente != a.segmente || alt.eintraege != a.eintraege) return false;
    if (k.liste && k.liste->get_active_id() != a.gewaehlt) k.liste->set_active_id(a.gewaehlt);
    for (std::size_t i = 0; i < k.segmente.size(); ++i) {
      const bool an = a.eintraege[i].schluessel == a.gewaehlt;
      if (k.segmente[i]->get_active() != an) k.segmente[i]->set_active(an);
    }
    k.widget->set_size_request(static_cast<int>(a.breite), -1);
    k.widget->set_tooltip_text(a.tipp);
    return true;
  }

  void bauen(Knoten& k, const Luecke&) {
    auto* luecke = Gtk::make_managed<Gtk::Box>();
    luecke->set_hexpand(true);
    k.widget = luecke;
  }
  bool angleichen(Knoten&, const Luecke&, const Luecke&) { return true; }

  void bauen(Knoten& k, const Stapel& s) {
    auto* box = Gtk::make_managed<Gtk::Box>(s.reihe ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL,
                                            static_cast<int>(std::lround(s.abstand)));
    for (const auto& g : s.glieder) {
      k.kinder.push_back(bauen(g));
      packen(*box, *k.kinder.back());
    }
    box->set_tooltip_text(s.tipp);
    k.widget = box;
  }
  bool angleichen(Knoten& k, const Stapel& alt, const Stapel& s) {
    if (alt.reihe != s.reihe) return false;
    auto& box = static_cast<Gtk::Box&>(*k.widget);
    box.set_spacing(static_cast<int>(std::lround(s.abstand)));
    box.set_tooltip_text(s.tipp);
    // A member that comes or goes (a label shown only sometimes) leaves the members before and after it
    // in place: those of the same kind at the start and at the end are brought up to date, the ones
    // between them made anew.
    auto& alte = k.kinder;
    const auto gleich = [](const Knoten& a, const Element& b) { return a.stand.teil.index() == b.teil.index(); };
    std::size_t vorn = 0;
    while (vorn < alte.size() && vorn < s.glieder.size() && gleich(*alte[vorn], s.glieder[vorn])) ++vorn;
    std::size_t hinten = 0;
    while (hinten < alte.size() - vorn && hinten < s.glieder.size() - vorn &&
           gleich(*alte[alte.size() - 1 - hinten], s.glieder[s.glieder.size() - 1 - hinten])) {
      ++hinten;
    }
    std::vector<std::unique_ptr<Knoten>> neu(s.glieder.size());
    for (std::size_t i = 0; i < vorn; ++i) neu[i] = std::move(alte[i]);
    for (std::size_t i = 0; i < hinten; ++i) neu[s.glieder.size() - 1 - i] = std::move(alte[alte.size() - 1 - i]);
    for (auto& uebrig : alte) {
      if (uebrig) box.remove(*uebrig->widget);
    }
    for (std::size_t i = 0; i < neu.size(); ++i) {
      if (neu[i]) {
        angleichenOderErsetzen(neu[i], s.glieder[i], box, static_cast<int>(i));
      } else {
        neu[i] = bauen(s.glieder[i]);
        packen(box, *neu[i]);
        neu[i]->widget->show_all();
      }
      box.reorder_child(*neu[i]->widget, static_cast<int>(i));
    }
    alte = std::move(neu);
    return true;
  }

  void bauen(Knoten& k, const Textfeld& e) {
    k.eingabe = Gtk::make_managed<Gtk::Entry>();
    k.eingabe->set_text(e.text);
    k.eingabe->set_placeholder_text(e.platzhalter);
    k.eingabe->set_tooltip_text(e.tipp);
    // Narrow by itself, so the row's room decides its width.
    k.eingabe->set_width_chars(1);
    k.eingabe->set_hexpand(true);
    k.eingabe->set_activates_default(false);
    // At once, not after the signal: a picture drawn in between would describe the older text and put
    // it back into the field. Reporting an edit never rebuilds the field.
    k.eingabe->signal_changed().connect([this, knoten = &k] {
      auto aktion = std::get<Textfeld>(knoten->stand.teil).aendern;
      aktion.wert = knoten->eingabe->get_text();
      if (!setzend_ && beiAktion) beiAktion(aktion);
    });
    k.eingabe->signal_activate().connect([this, knoten = &k] { senden(std::get<Textfeld>(knoten->stand.teil).senden); });
    k.widget = k.eingabe;
  }
  bool angleichen(Knoten& k, const Textfeld&, const Textfeld& e) {
    // Equal text stays untouched, so the caret stays where the user put it.
    if (k.eingabe->get_text() != e.text) k.eingabe->set_text(e.text);
    k.eingabe->set_placeholder_text(e.platzhalter);
    k.eingabe->set_tooltip_text(e.tipp);
    return true;
  }

  void bauen(Knoten& k, const Fortschritt& f) {
    k.balken = Gtk::make_managed<Gtk::ProgressBar>();
    k.balken->get_style_context()->add_class("vyn-balken");
    k.balken->set_fraction(std::clamp(f.anteil, 0.0, 1.0));
    k.widget = k.balken;
  }
  bool angleichen(Knoten& k, const Fortschritt&, const Fortschritt& f) {
    k.balken->set_fraction(std::clamp(f.anteil, 0.0, 1.0));
    return true;
  }

  static Gtk::Widget* blase(const Verlauf::Zeile& z) {
    auto* reihe = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    auto* label = Gtk::make_managed<Gtk::Label>();
    // Peers' words are plain text, never markup.
    label->set_text(z.text);
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label->set_max_width_chars(36);
    label->set_xalign(0);
    label->set_selectable(false);
    auto stil = label->get_style_context();
    stil->add_class("vyn-blase");
    stil->add_class(z.eigen ? "eigen" : "helfer");
    auto* luecke = Gtk::make_managed<Gtk::Box>();
    if (z.eigen) reihe->pack_start(*luecke, Gtk::PACK_EXPAND_WIDGET);
    reihe->pack_start(*label, Gtk::PACK_SHRINK);
    if (!z.eigen) reihe->pack_start(*luecke, Gtk::PACK_EXPAND_WIDGET);
    return reihe;
  }
  void zeilenSetzen(Knoten& k, const std::vector<Verlauf::Zeile>& alt, const Verlauf& v) {
    const bool fortgesetzt =
        alt.size() <= v.zeilen.size() && std::equal(alt.begin(), alt.end(), v.zeilen.begin());
    if (!fortgesetzt) {
      for (auto* kind : k.zeilen->get_children()) k.zeilen->remove(*kind);
    }
    for (std::size_t i = fortgesetzt ? alt.size() : 0; i < v.zeilen.size(); ++i) {
      auto* w = blase(v.zeilen[i]);
      k.zeilen->pack_start(*w, Gtk::PACK_SHRINK);
      w->show_all();
    }
    if (alt.size() != v.zeilen.size() && !v.zeilen.empty()) k.nachUnten = true;
  }
  void bauen(Knoten& k, const Verlauf& v) {
    k.rolle = Gtk::make_managed<Gtk::ScrolledWindow>();
    // Scrollable, but without visible bars.
    k.rolle->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_EXTERNAL);
    k.rolle->set_size_request(-1, static_cast<int>(std::lround(v.hoehe)));
    k.zeilen = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    k.rolle->add(*k.zeilen);
    // The adjustment grows only once the new lines are laid out: scroll then.
    k.rolle->get_vadjustment()->signal_changed().connect([knoten = &k] {
      if (!knoten->nachUnten) return;
      knoten->nachUnten = false;
      auto a = knoten->rolle->get_vadjustment();
      a->set_value(a->get_upper() - a->get_page_size());
    });
    zeilenSetzen(k, {}, v);
    k.widget = k.rolle;
  }
  bool angleichen(Knoten& k, const Verlauf& alt, const Verlauf& v) {
    k.rolle->set_size_request(-1, static_cast<int>(std::lround(v.hoehe)));
    zeilenSetzen(k, alt.zeilen, v);
    return true;
  }

  // The nodes before the windows: their widgets' handlers use them until the windows are gone.
  std::unique_ptr<Knoten> kopf_;
  std::vector<Spalte> spalten_;
  std::unique_ptr<Knoten> blatt_;
  Gtk::Window fenster_;
  Gtk::HeaderBar leiste_;
  Gtk::Label leererTitel_;
  Gtk::EventBox hintergrund_;
  Gtk::Window blattFenster_;
  Gtk::Box* inhalt_ = nullptr;
  Tasten tastenFenster_;
  Tasten tastenBlatt_;
  bool verkleinert_ = false;
  bool setzend_ = false;
  // Where the user left the window when closing it.
  std::optional<std::pair<int, int>> platz_;
};

}  // namespace

void gtkmmEinrichten() {
  Gtk::Main::init_gtkmm_internals();
  // The program's icon lives in its own icon folder (install or build tree), not in the desktop's theme.
  static bool gesucht = false;
  if (gesucht) return;
  gesucht = true;
  if (const auto ordner = Ressourcen::symbolOrdner(std::string(bau::anwendungsId))) {
    if (auto thema = Gtk::IconTheme::get_default()) thema->append_search_path(ordner->string());
  }
}

std::unique_ptr<Ansichtsfenster> gtkAnsichtsfenster(std::string titel) {
  return std::make_unique<GtkAnsichtsfenster>(std::move(titel));
}

}  // namespace vyn
