#include "plattform/linux/gtk_bausteine.h"

#include <cmath>

#include "plattform/linux/symbole.h"

namespace vyn::gtk {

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

}  // namespace

Gdk::RGBA farbe(Gtk::Widget& w, Farbrolle rolle) {
  Gdk::RGBA wert;
  if (rolle == Farbrolle::warnung) {
    wert.set_rgba(1.0, 0.58, 0.0);  // the desktop's usual orange
  } else if (!w.get_style_context()->lookup_color(farbname(rolle), wert)) {
    wert = w.get_style_context()->get_color(Gtk::STATE_FLAG_NORMAL);
  }
  return wert;
}

void klasse(Gtk::Widget& w, const char* name, bool an) {
  auto stil = w.get_style_context();
  if (an) {
    stil->add_class(name);
  } else {
    stil->remove_class(name);
  }
}

void textSetzen(Gtk::Label& label, const Text& t) {
  label.set_text(t.text);
  // Sizes are logical pixels; points would grow by 4/3 at the usual 96 dpi.
  Pango::AttrList attribute;
  auto groesse = Pango::Attribute::create_attr_size_absolute(static_cast<int>(std::lround(t.groesse * PANGO_SCALE)));
  attribute.insert(groesse);
  if (t.fett) {
    auto gewicht = Pango::Attribute::create_attr_weight(Pango::WEIGHT_SEMIBOLD);
    attribute.insert(gewicht);
  }
  label.set_attributes(attribute);
  label.override_color(farbe(label, t.farbe));
  label.set_xalign(0);
  label.set_line_wrap(t.umbrechen);
  // Without a small width in characters GTK asks for the text's one-line width and widens the window;
  // the column's width decides. In a row it takes the room left over, rather than wrapping at its small
  // natural width.
  const bool schmal = t.umbrechen || t.mitteKuerzen;
  label.set_max_width_chars(schmal ? 20 : -1);
  label.set_hexpand(schmal);
  label.set_lines(t.zeilen > 0 ? t.zeilen : -1);
  label.set_ellipsize(t.mitteKuerzen ? Pango::ELLIPSIZE_MIDDLE
                      : t.zeilen > 0 ? Pango::ELLIPSIZE_END
                                     : Pango::ELLIPSIZE_NONE);
  label.set_selectable(t.waehlbar);
  label.set_tooltip_text(t.tipp);
}

void symbolSetzen(Gtk::Image& bild, const std::string& symbol, Farbrolle rolle, double groesse) {
  bild.set_from_icon_name(Symbole::icon(symbol), Gtk::ICON_SIZE_BUTTON);
  bild.set_pixel_size(static_cast<int>(std::lround(groesse)));
  bild.override_color(farbe(bild, rolle));
}

void knopfart(Gtk::Widget& knopf, Knopfart art) {
  klasse(knopf, "vyn-knopf", true);
  klasse(knopf, "haupt", art == Knopfart::haupt);
  klasse(knopf, "gefahr", art == Knopfart::gefahr);
}

}  // namespace vyn::gtk
