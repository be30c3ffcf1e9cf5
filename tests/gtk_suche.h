// Finding and driving the widgets of a real GTK window in display tests: by title, style class, label
// text, keys delivered to the window as if typed, whatever widget has the focus, and turns of the test's
// main loop between GTK's events.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "plattform/test/test_hauptschleife.h"

namespace vyn::test {

inline GtkWindow* fensterMitTitel(const std::string& titel) {
  GtkWindow* gefunden = nullptr;
  GList* liste = gtk_window_list_toplevels();
  for (GList* e = liste; e; e = e->next) {
    const char* t = gtk_window_get_title(GTK_WINDOW(e->data));
    if (t && titel == t) gefunden = GTK_WINDOW(e->data);
  }
  g_list_free(liste);
  return gefunden;
}

inline void alleWidgets(GtkWidget* w, std::vector<GtkWidget*>& aus) {
  aus.push_back(w);
  if (GTK_IS_CONTAINER(w)) {
    GList* kinder = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* k = kinder; k; k = k->next) alleWidgets(GTK_WIDGET(k->data), aus);
    g_list_free(kinder);
  }
}

inline std::vector<GtkWidget*> alleWidgets(GtkWindow* fenster) {
  std::vector<GtkWidget*> alle;
  alleWidgets(GTK_WIDGET(fenster), alle);
  return alle;
}

inline std::vector<GtkWidget*> mitKlasse(GtkWindow* fenster, const char* klasse) {
  std::vector<GtkWidget*> aus;
  for (auto* w : alleWidgets(fenster)) {
    if (gtk_style_context_has_class(gtk_widget_get_style_context(w), klasse)) aus.push_back(w);
  }
  return aus;
}

inline std::vector<std::string> labelTexte(GtkWindow* fenster) {
  std::vector<std::string> aus;
  for (auto* w : alleWidgets(fenster)) {
    if (GTK_IS_LABEL(w)) aus.push_back(gtk_label_get_text(GTK_LABEL(w)));
  }
  return aus;
}

inline GtkLabel* labelMit(GtkWindow* fenster, const std::string& text) {
  for (auto* w : alleWidgets(fenster)) {
    if (GTK_IS_LABEL(w) && text == gtk_label_get_text(GTK_LABEL(w))) return GTK_LABEL(w);
  }
  return nullptr;
}

// The button that holds a label with this text.
inline GtkWidget* knopfMit(GtkWindow* fenster, const std::string& text) {
  for (auto* w : alleWidgets(fenster)) {
    if (GTK_IS_LABEL(w) && text == gtk_label_get_text(GTK_LABEL(w))) {
      if (auto* knopf = gtk_widget_get_ancestor(w, GTK_TYPE_BUTTON)) return knopf;
    }
  }
  return nullptr;
}

// A key as the window gets it, whatever widget has the focus.
inline void tasteDruecken(GtkWindow* fenster, guint taste) {
  GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
  e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(fenster))));
  e->key.keyval = taste;
  e->key.time = GDK_CURRENT_TIME;
  gtk_widget_event(GTK_WIDGET(fenster), e);
  gdk_event_free(e);
}

// Runs the test's main loop and GTK's events in turns, so that what either posts reaches the other.
inline void drehen(TestZeit& zeit, int runden = 20) {
  for (int i = 0; i < runden; ++i) {
    zeit.schleife().abarbeiten();
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }
}

// The modal window over `fenster` (a drop-down's popup is transient for it too, but not modal).
inline GtkWindow* blattUeber(GtkWindow* fenster) {
  GtkWindow* blatt = nullptr;
  GList* liste = gtk_window_list_toplevels();
  for (GList* e = liste; e; e = e->next) {
    auto* kandidat = GTK_WINDOW(e->data);
    if (gtk_window_get_transient_for(kandidat) == fenster && gtk_window_get_modal(kandidat)) blatt = kandidat;
  }
  g_list_free(liste);
  return blatt;
}

}  // namespace vyn::test
