// What the native windows on gtkmm share: the colour roles of the one style provider, text and symbol
// looks from a description, and the style classes of the button looks. Main thread.
#pragma once

#include <gtkmm.h>

#include <string>

#include "plattform/beschreibung.h"

namespace vyn::gtk {

// The colour of a role in `w`'s style; the text colour when the theme does not name it.
Gdk::RGBA farbe(Gtk::Widget& w, Farbrolle rolle);
void klasse(Gtk::Widget& w, const char* name, bool an);
void textSetzen(Gtk::Label& label, const Text& t);
void symbolSetzen(Gtk::Image& bild, const std::string& symbol, Farbrolle rolle, double groesse);
// The classes of the one button style for a look.
void knopfart(Gtk::Widget& knopf, Knopfart art);

}  // namespace vyn::gtk
