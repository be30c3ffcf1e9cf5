#include "fenster/bearbeiten.h"

#include <webkit2/webkit2.h>

namespace vyn {

namespace {

struct Befehl {
  Bearbeitung was;
  const char* web;     // the web view's editing command
  const char* signal;  // the text widgets' keybinding signal, nullptr where they have none
};

constexpr Befehl befehle[] = {
    {Bearbeitung::widerrufen, WEBKIT_EDITING_COMMAND_UNDO, nullptr},
    {Bearbeitung::wiederholen, WEBKIT_EDITING_COMMAND_REDO, nullptr},
    {Bearbeitung::ausschneiden, WEBKIT_EDITING_COMMAND_CUT, "cut-clipboard"},
    {Bearbeitung::kopieren, WEBKIT_EDITING_COMMAND_COPY, "copy-clipboard"},
    {Bearbeitung::einsetzen, WEBKIT_EDITING_COMMAND_PASTE, "paste-clipboard"},
    {Bearbeitung::allesAuswaehlen, WEBKIT_EDITING_COMMAND_SELECT_ALL, nullptr},
};

bool alleWaehlen(GtkWidget* fokus) {
  if (GTK_IS_EDITABLE(fokus)) {
    gtk_editable_select_region(GTK_EDITABLE(fokus), 0, -1);
    return true;
  }
  if (GTK_IS_TEXT_VIEW(fokus)) {
    g_signal_emit_by_name(fokus, "select-all", TRUE);
    return true;
  }
  if (GTK_IS_LABEL(fokus) && gtk_label_get_selectable(GTK_LABEL(fokus))) {
    gtk_label_select_region(GTK_LABEL(fokus), 0, -1);
    return true;
  }
  return false;
}

}  // namespace

bool bearbeiten(GtkWidget* fokus, Bearbeitung was) {
  if (!fokus) return false;
  const Befehl* befehl = nullptr;
  for (const auto& b : befehle) {
    if (b.was == was) befehl = &b;
  }
  if (WEBKIT_IS_WEB_VIEW(fokus)) {
    webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(fokus), befehl->web);
    return true;
  }
  if (was == Bearbeitung::allesAuswaehlen) return alleWaehlen(fokus);
  if (!befehl->signal || !g_signal_lookup(befehl->signal, G_OBJECT_TYPE(fokus))) return false;
  g_signal_emit_by_name(fokus, befehl->signal);
  return true;
}

}  // namespace vyn
