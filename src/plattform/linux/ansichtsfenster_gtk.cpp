#include "plattform/linux/ansichtsfenster_gtk.h"

#include <gtkmm.h>

#include <cassert>
#include <cmath>

#include "plattform/hauptschleife.h"
#include "plattform/linux/symbole.h"

namespace vyn {

namespace {

// The colour roles by the names the one style provider defines.
const char* farbname(Farbrolle rolle) {
  switch (rolle) {
    case Farbrolle::text: return "text";
    case Farbrolle::text2: return "text2";
    case Farbrolle::akzent: return "akzent";
    case Farbrolle::akzentText: return "akzentText";
    case Farbrolle::linie: return "linie";
    case Farbrolle::ok: return "ok";
    case Farbrolle::gefahr: return "gefahr";
    case Farbrolle::warnung: return "warnung";
  }
  return "text";
}

Gdk::RGBA farbe(Gtk::Widget& w, Farbrolle rolle) {
  Gdk::RGBA wert;
  if (rolle == Farbrolle::warnung) {
    wert.set_rgba(1.0, 0.58, 0.0);  // the desktop's usual orange
  } else if (!w.get_style_context()->lookup_color(farbname(rolle), wert)) {
    wert = w.get_style_context()->get_color(Gtk::STATE_FLAG_NORMAL);
  }
  return wert;
}

std::string symbolIcon(const std::string& symbol) { return Symbole::icon(symbol); }

// A filled dot, with its text centred.
class PunktFlaeche final : public Gtk::DrawingArea {
 public:
  explicit PunktFlaeche(Punkt p) : punkt_(std::move(p)) {
    const int g = static_cast<int>(std::lround(punkt_.groesse));
    set_size_request(g, g);
    set_valign(punkt_.text.empty() ? Gtk::ALIGN_CENTER : Gtk::ALIGN_START);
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

class GtkAnsichtsfenster final : public Ansichtsfenster {
 public:
  explicit GtkAnsichtsfenster(std::string titel) {
    fenster_.set_resizable(false);
    fenster_.set_position(Gtk::WIN_POS_CENTER);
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
      fenster_.hide();
      return true;
    });
    // Each show after a hide maps the window again; iconifying and restoring do not.
    fenster_.signal_map().connect([this] {
      if (beiErscheinen) beiErscheinen();
    });
    fenster_.signal_key_press_event().connect([this](GdkEventKey* e) { return taste(e, tastenFenster_); }, false);
    blattFenster_.set_modal(true);
    blattFenster_.set_transient_for(fenster_);
    blattFenster_.set_resizable(false);
    blattFenster_.set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
    blattFenster_.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
    blattFenster_.signal_delete_event().connect([this](GdkEventAny*) {
      ausloesen(tastenBlatt_.escape);
      return true;
    });
    blattFenster_.signal_key_press_event().connect([this](GdkEventKey* e) { return taste(e, tastenBlatt_); }, false);
  }

  ~GtkAnsichtsfenster() override {
    beiAktion = nullptr;
    beiErscheinen = nullptr;
  }

  void bild(const Fensterbild& b, bool ganz) override {
    assert(Hauptschleife::gemeinsam().istHauptthread());
    (void)ganz;  // every picture is built anew, see `inhalt`
    tastenFenster_ = {};
    tastenBlatt_ = {};
    auto* inhalt = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
    inhalt->set_margin_start(18);
    inhalt->set_margin_end(18);
    inhalt->set_margin_bottom(18);
    for (const auto& e : b.kopf) inhalt->pack_start(*element(e, tastenFenster_), Gtk::PACK_SHRINK);
    auto* spalten = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
    for (const auto& spalte : b.spalten) {
      auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
      box->set_size_request(static_cast<int>(b.spaltenBreite), -1);
      box->set_valign(Gtk::ALIGN_START);
      for (const auto& karte : spalte) box->pack_start(*kartenWidget(karte, tastenFenster_), Gtk::PACK_SHRINK);
      spalten->pack_start(*box, Gtk::PACK_SHRINK);
    }
    inhalt->pack_start(*spalten, Gtk::PACK_SHRINK);
    inhalt->set_size_request(static_cast<int>(b.breite) - 36, -1);
    hintergrund_.remove();
    hintergrund_.add(*inhalt);
    hintergrund_.show_all();

    if (b.blatt) {
      auto* blatt = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
      blatt->get_style_context()->add_class("blatt");
      blatt->set_size_request(static_cast<int>(b.blatt->breite), -1);
      for (const auto& e : b.blatt->inhalt) blatt->pack_start(*element(e, tastenBlatt_), Gtk::PACK_SHRINK);
      blattFenster_.remove();
      blattFenster_.add(*blatt);
      blattFenster_.show_all();
      if (fenster_.get_visible()) blattFenster_.present();
    } else {
      blattFenster_.hide();
    }
  }

  void vorholen() override {
    fenster_.deiconify();
    fenster_.present(gtk_get_current_event_time());
  }
  void verkleinern() override { fenster_.iconify(); }
  bool sichtbar() const override { return fenster_.get_visible(); }

  Gtk::Window& fenster() { return fenster_; }

 private:
  // The actions that Return and Escape fire in one window.
  struct Tasten {
    std::optional<Aktion> eingabe;
    std::optional<Aktion> escape;
  };

  void ausloesen(const std::optional<Aktion>& a) {
    if (a && beiAktion) beiAktion(*a);
  }

  bool taste(GdkEventKey* e, const Tasten& tasten) {
    if (e->keyval == GDK_KEY_Escape && tasten.escape) {
      ausloesen(tasten.escape);
      return true;
    }
    const bool eingabe = e->keyval == GDK_KEY_Return || e->keyval == GDK_KEY_KP_Enter;
    // An entry keeps its own Return.
    if (eingabe && tasten.eingabe && !dynamic_cast<Gtk::Entry*>(fensterVon(tasten).get_focus())) {
      ausloesen(tasten.eingabe);
      return true;
    }
    return false;
  }

  Gtk::Window& fensterVon(const Tasten& tasten) { return &tasten == &tastenBlatt_ ? blattFenster_ : fenster_; }

  void senden(Aktion a) {
    // The handler may change the picture, which destroys this widget: run it after the signal.
    Glib::signal_idle().connect_once([this, a = std::move(a)] {
      if (beiAktion) beiAktion(a);
    });
  }

  Gtk::Label* textWidget(const Text& t) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_text(t.text);
    // Sizes are logical pixels; points would grow by 4/3 at the usual 96 dpi.
    Pango::AttrList attribute;
    auto groesse = Pango::Attribute::create_attr_size_absolute(static_cast<int>(std::lround(t.groesse * PANGO_SCALE)));
    attribute.insert(groesse);
    if (t.fett) {
      auto gewicht = Pango::Attribute::create_attr_weight(Pango::WEIGHT_SEMIBOLD);
      attribute.insert(gewicht);
    }
    label->set_attributes(attribute);
    label->override_color(farbe(*label, t.farbe));
    label->set_xalign(0);
    if (t.umbrechen) {
      label->set_line_wrap(true);
      // Without a small width in characters GTK asks for the text's one-line width and widens the
      // window; the column's width decides.
      label->set_max_width_chars(20);
      // In a row it takes the room left over, rather than wrapping at its small natural width.
      label->set_hexpand(true);
    }
    label->set_selectable(t.waehlbar);
    if (!t.tipp.empty()) label->set_tooltip_text(t.tipp);
    return label;
  }

  Gtk::Widget* mitSymbol(const std::string& symbol, Gtk::Widget* rest, Farbrolle rolle, double groesse) {
    if (symbol.empty()) return rest;
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    auto* bild = Gtk::make_managed<Gtk::Image>();
    bild->set_from_icon_name(symbolIcon(symbol), Gtk::ICON_SIZE_BUTTON);
    bild->set_pixel_size(static_cast<int>(std::lround(groesse)));
    bild->override_color(farbe(*bild, rolle));
    box->pack_start(*bild, Gtk::PACK_SHRINK);
    if (rest) box->pack_start(*rest, Gtk::PACK_SHRINK);
    return box;
  }

  Gtk::Widget* knopfWidget(const Knopf& k, Tasten& tasten) {
    auto* knopf = Gtk::make_managed<Gtk::Button>();
    auto* label = Gtk::make_managed<Gtk::Label>(k.titel);
    knopf->add(*mitSymbol(k.symbol, label, k.art == Knopfart::haupt ? Farbrolle::akzentText : Farbrolle::text, 14));
    auto stil = knopf->get_style_context();
    stil->add_class("vyn-knopf");
    if (k.art == Knopfart::haupt) stil->add_class("haupt");
    if (k.art == Knopfart::gefahr) stil->add_class("gefahr");
    knopf->set_tooltip_text(k.tipp);
    knopf->set_sensitive(k.aktiv);
    knopf->set_valign(Gtk::ALIGN_CENTER);
    knopf->signal_clicked().connect([this, a = k.aktion] { senden(a); });
    if (k.taste == Tastenrolle::eingabe) tasten.eingabe = k.aktion;
    if (k.taste == Tastenrolle::escape) tasten.escape = k.aktion;
    return knopf;
  }

  Gtk::Widget* auswahlWidget(const Auswahl& a) {
    if (a.segmente) {
      auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
      box->get_style_context()->add_class("linked");
      box->set_homogeneous(true);
      for (const auto& e : a.eintraege) {
        auto* knopf = Gtk::make_managed<Gtk::ToggleButton>(e.titel);
        // Set from the model before the handler is connected, so building never writes back.
        knopf->set_active(e.schluessel == a.gewaehlt);
        knopf->signal_toggled().connect([this, knopf, aktion = a.aktion, schluessel = e.schluessel]() mutable {
          if (!knopf->get_active()) return;
          aktion.wert = schluessel;
          senden(aktion);
        });
        box->pack_start(*knopf);
      }
      box->set_size_request(static_cast<int>(a.breite), -1);
      box->set_tooltip_text(a.tipp);
      return box;
    }
    auto* liste = Gtk::make_managed<Gtk::ComboBoxText>();
    for (const auto& e : a.eintraege) liste->append(e.schluessel, e.titel);
    liste->set_active_id(a.gewaehlt);
    liste->signal_changed().connect([this, liste, aktion = a.aktion]() mutable {
      aktion.wert = liste->get_active_id();
      senden(aktion);
    });
    liste->set_size_request(static_cast<int>(a.breite), -1);
    liste->set_tooltip_text(a.tipp);
    return liste;
  }

  Gtk::Widget* element(const Element& e, Tasten& tasten) {
    if (auto* t = std::get_if<Text>(&e.teil)) {
      return mitSymbol(t->symbol, t->text.empty() ? nullptr : textWidget(*t), t->farbe, t->groesse);
    }
    if (auto* k = std::get_if<Knopf>(&e.teil)) return knopfWidget(*k, tasten);
    if (auto* p = std::get_if<Punkt>(&e.teil)) return Gtk::make_managed<PunktFlaeche>(*p);
    if (auto* s = std::get_if<Schalter>(&e.teil)) {
      auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      auto* schalter = Gtk::make_managed<Gtk::Switch>();
      schalter->set_active(s->an);
      schalter->property_active().signal_changed().connect([this, schalter, aktion = s->aktion]() mutable {
        aktion.wert = std::string(1, schalter->get_active() ? '1' : '0');
        senden(aktion);
      });
      box->pack_start(*schalter, Gtk::PACK_SHRINK);
      box->pack_start(*textWidget(Text{.text = s->titel}), Gtk::PACK_SHRINK);
      box->set_tooltip_text(s->tipp);
      return box;
    }
    if (auto* a = std::get_if<Auswahl>(&e.teil)) return auswahlWidget(*a);
    if (std::get_if<Luecke>(&e.teil)) {
      auto* luecke = Gtk::make_managed<Gtk::Box>();
      luecke->set_hexpand(true);
      return luecke;
    }
    const auto& s = std::get<Stapel>(e.teil);
    auto* box = Gtk::make_managed<Gtk::Box>(s.reihe ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL,
                                            static_cast<int>(std::lround(s.abstand)));
    for (const auto& g : s.glieder) {
      auto* w = element(g, tasten);
      const bool dehnen = std::holds_alternative<Luecke>(g.teil);
      box->pack_start(*w, dehnen ? Gtk::PACK_EXPAND_WIDGET : Gtk::PACK_SHRINK);
    }
    if (!s.tipp.empty()) box->set_tooltip_text(s.tipp);
    return box;
  }

  Gtk::Widget* kartenWidget(const Karte& k, Tasten& tasten) {
    auto* karte = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
    karte->get_style_context()->add_class("karte");
    karte->pack_start(*mitSymbol(k.symbol, textWidget(Text{.text = k.titel, .groesse = 14, .fett = true}),
                                 Farbrolle::text, 14),
                      Gtk::PACK_SHRINK);
    for (const auto& e : k.inhalt) karte->pack_start(*element(e, tasten), Gtk::PACK_SHRINK);
    return karte;
  }

  Gtk::Window fenster_;
  Gtk::HeaderBar leiste_;
  Gtk::Label leererTitel_;
  Gtk::EventBox hintergrund_;
  Gtk::Window blattFenster_;
  Tasten tastenFenster_;
  Tasten tastenBlatt_;
};

}  // namespace

void gtkmmEinrichten() { Gtk::Main::init_gtkmm_internals(); }

std::unique_ptr<Ansichtsfenster> gtkAnsichtsfenster(std::string titel) {
  return std::make_unique<GtkAnsichtsfenster>(std::move(titel));
}

}  // namespace vyn
