// The edit menu's commands on the widget that has the keyboard focus. The menu's accelerators run
// before the focused widget sees the key, so Ctrl+C and its kin must do the widget's own work here:
// the editing commands of a web view, the clipboard signals of a text field. Main thread.
#pragma once

#include <gtk/gtk.h>

namespace vyn {

enum class Bearbeitung { widerrufen, wiederholen, ausschneiden, kopieren, einsetzen, allesAuswaehlen };

// False when the widget has no such command (nothing, or a widget that cannot edit).
bool bearbeiten(GtkWidget* fokus, Bearbeitung was);

}  // namespace vyn
