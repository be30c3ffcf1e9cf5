#include "plattform/linux/hinweisflaeche_gtk.h"

#include <gtkmm.h>

#include <cassert>

#include "plattform/hauptschleife.h"
#include "plattform/linux/gtk_bausteine.h"

namespace vyn {

namespace {

constexpr int breite = 460;
constexpr int abstandOben = 24;

class GtkHinweisflaeche final : public Hinweisflaeche {
 public:
  ~GtkHinweisflaeche() override { schliessen(); }

  void zeigen(HinweisInhalt inhalt) override {
    assert(Hauptschleife::gemeinsam().istHauptthread());
    schliessen();
    auto fenster = std::make_unique<Gtk::Window>(Gtk::WINDOW_TOPLEVEL);
    fenster->set_role("vyn-hinweis");
    fenster->set_title(inhalt.titel);
    fenster->set_decorated(false);
    fenster->set_type_hint(Gdk::WINDOW_TYPE_HINT_NOTIFICATION);
    fenster->set_keep_above(true);
    fenster->stick();
    fenster->set_skip_taskbar_hint(true);
    fenster->set_skip_pager_hint(true);
    fenster->set_accept_focus(false);
    fenster->set_focus_on_map(false);
    fenster->set_resizable(false);
    fenster->get_style_context()->add_class("vyn-hinweis");
    auto bildschirm = fenster->get_screen();
    if (auto visual = bildschirm->get_rgba_visual(); visual && bildschirm->is_composited()) {
      // The rounded card on a clear window; without a compositor the corners would show black.
      gtk_widget_set_visual(GTK_WIDGET(fenster->gobj()), visual->gobj());
      fenster->get_style_context()->add_class("durchsichtig");
    }

    auto* karte = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
    karte->get_style_context()->add_class("hinweis-karte");
    // The card's outer width, padding and border included.
    karte->set_size_request(breite, -1);
    auto* kopf = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    auto* symbol = Gtk::make_managed<Gtk::Image>();
    gtk::symbolSetzen(*symbol, inhalt.symbol, Farbrolle::akzent, 18);
    kopf->pack_start(*symbol, Gtk::PACK_SHRINK);
    auto* titel = Gtk::make_managed<Gtk::Label>();
    gtk::textSetzen(*titel, Text{.text = inhalt.titel, .groesse = 14, .fett = true});
    kopf->pack_start(*titel, Gtk::PACK_SHRINK);
    karte->pack_start(*kopf, Gtk::PACK_SHRINK);
    auto* text = Gtk::make_managed<Gtk::Label>();
    gtk::textSetzen(*text, Text{.text = inhalt.text, .groesse = 12.5, .farbe = Farbrolle::text2, .umbrechen = true});
    karte->pack_start(*text, Gtk::PACK_SHRINK);
    if (!inhalt.knoepfe.empty()) {
      auto* reihe = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      reihe->pack_start(*Gtk::make_managed<Gtk::Box>(), Gtk::PACK_EXPAND_WIDGET);
      for (auto& k : inhalt.knoepfe) {
        auto* knopf = Gtk::make_managed<Gtk::Button>(k.titel);
        gtk::knopfart(*knopf, k.haupt ? Knopfart::haupt : Knopfart::schlicht);
        knopf->set_tooltip_text(k.tipp);
        knopf->set_can_focus(false);
        knopf->signal_clicked().connect([aktion = k.aktion] {
          if (aktion) aktion();
        });
        reihe->pack_start(*knopf, Gtk::PACK_SHRINK);
      }
      karte->pack_start(*reihe, Gtk::PACK_SHRINK);
    }
    fenster->add(*karte);
    karte->show_all();

    int x = 0, y = 0;
    auto anzeige = Gdk::Display::get_default();
    auto monitor = anzeige ? anzeige->get_primary_monitor() : Glib::RefPtr<Gdk::Monitor>();
    if (!monitor && anzeige && anzeige->get_n_monitors() > 0) monitor = anzeige->get_monitor(0);
    if (monitor) {
      Gdk::Rectangle flaeche;
      monitor->get_workarea(flaeche);
      x = flaeche.get_x() + (flaeche.get_width() - breite) / 2;
      y = flaeche.get_y() + abstandOben;
    }
    fenster->move(x, y);
    fenster->show();
    fenster_ = std::move(fenster);
  }

  void schliessen() override {
    if (!fenster_) return;
    fenster_->hide();
    // A button's handler may be what closes it: the window goes once that handler has returned.
    Glib::signal_idle().connect_once([alt = std::shared_ptr<Gtk::Window>(std::move(fenster_))] {});
  }

 private:
  std::unique_ptr<Gtk::Window> fenster_;
};

}  // namespace

std::shared_ptr<Hinweisflaeche> gtkHinweisflaeche() { return std::make_shared<GtkHinweisflaeche>(); }

}  // namespace vyn
