// vyn-remote with a probe on its standard input, for tests that must look into the running program:
// the program's own entry runs unchanged, and beside it the probe answers one command a line.
//
//   <n> skript <script>   evaluates the script in the main window's page; answers its value as JSON, or
//                         "fehler " + the reason
//   <n> feld <text>       shows a window of the application holding a text field with this text and
//                         the keyboard focus, as a native view of the program would; answers "ok"
//   <n> menue             the menu bar: its menus' titles, each followed by its items' titles, one
//                         "|" between any two
//   <n> klick <text>      clicks the first button labelled <text> in a shown window of the program
//                         (as the user's click would); answers "ok", or "fehler" when there is none
//
// Each answer is one line "sonde <n> <answer>" on standard output. End of input ends only the probe.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "fenster/start.h"
#include "webkit_suche.h"

namespace {

// The main window carries the program's name as its title; the help window's title only begins with it.
constexpr const char* hauptTitel = "VYN Remote";
constexpr const char* feldTitel = "Sonde";

std::string gelesen;

void antworten(const std::string& nr, const std::string& text) {
  std::printf("sonde %s %s\n", nr.c_str(), text.c_str());
  std::fflush(stdout);
}

WebKitWebView* hauptseite() {
  WebKitWebView* web = nullptr;
  GList* fenster = gtk_window_list_toplevels();
  for (GList* f = fenster; f && !web; f = f->next) {
    const char* titel = gtk_window_get_title(GTK_WINDOW(f->data));
    if (titel && std::string(titel) == hauptTitel) web = vyn::test::webAnsichtIn(GTK_WIDGET(f->data));
  }
  g_list_free(fenster);
  return web;
}

void skript(const std::string& nr, const std::string& text) {
  WebKitWebView* web = hauptseite();
  if (!web) {
    antworten(nr, "fehler kein Hauptfenster");
    return;
  }
  webkit_web_view_evaluate_javascript(
      web, text.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* quelle, GAsyncResult* ergebnis, gpointer daten) {
        auto* nummer = static_cast<std::string*>(daten);
        GError* fehler = nullptr;
        JSCValue* wert = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(quelle), ergebnis, &fehler);
        if (fehler) {
          antworten(*nummer, std::string("fehler ") + fehler->message);
          g_error_free(fehler);
        } else {
          char* json = jsc_value_is_undefined(wert) ? nullptr : jsc_value_to_json(wert, 0);
          antworten(*nummer, json ? json : "undefined");
          g_free(json);
          g_object_unref(wert);
        }
        delete nummer;
      },
      new std::string(nr));
}

void feld(const std::string& nr, const std::string& text) {
  GtkApplication* anwendung = GTK_APPLICATION(g_application_get_default());
  GtkWidget* fenster = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(fenster), feldTitel);
  GtkWidget* eingabe = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(eingabe), text.c_str());
  gtk_container_add(GTK_CONTAINER(fenster), eingabe);
  // In the application, so that its menu's keys reach this window as they reach the program's own.
  if (anwendung) gtk_application_add_window(anwendung, GTK_WINDOW(fenster));
  gtk_widget_show_all(fenster);
  gtk_window_present(GTK_WINDOW(fenster));
  gtk_widget_grab_focus(eingabe);
  antworten(nr, anwendung ? "ok" : "fehler keine Anwendung");
}

void menueSammeln(GMenuModel* menue, std::string& aus) {
  for (int i = 0; i < g_menu_model_get_n_items(menue); ++i) {
    gchar* titel = nullptr;
    if (g_menu_model_get_item_attribute(menue, i, G_MENU_ATTRIBUTE_LABEL, "s", &titel)) {
      if (!aus.empty()) aus += '|';
      aus += titel;
      g_free(titel);
    }
    for (const char* art : {G_MENU_LINK_SUBMENU, G_MENU_LINK_SECTION}) {
      if (GMenuModel* unter = g_menu_model_get_item_link(menue, i, art)) {
        menueSammeln(unter, aus);
        g_object_unref(unter);
      }
    }
  }
}

void menue(const std::string& nr) {
  GtkApplication* anwendung = GTK_APPLICATION(g_application_get_default());
  GMenuModel* leiste = anwendung ? gtk_application_get_menubar(anwendung) : nullptr;
  if (!leiste) {
    antworten(nr, "fehler keine Menüleiste");
    return;
  }
  std::string aus;
  menueSammeln(leiste, aus);
  antworten(nr, aus);
}

GtkButton* knopfIn(GtkWidget* w, const std::string& text) {
  if (GTK_IS_BUTTON(w)) {
    const char* titel = gtk_button_get_label(GTK_BUTTON(w));
    if (titel && text == titel) return GTK_BUTTON(w);
  }
  if (!GTK_IS_CONTAINER(w)) return nullptr;
  GtkButton* gefunden = nullptr;
  GList* kinder = gtk_container_get_children(GTK_CONTAINER(w));
  for (GList* k = kinder; k && !gefunden; k = k->next) gefunden = knopfIn(GTK_WIDGET(k->data), text);
  g_list_free(kinder);
  return gefunden;
}

void klick(const std::string& nr, const std::string& text) {
  GtkButton* knopf = nullptr;
  GList* fenster = gtk_window_list_toplevels();
  for (GList* f = fenster; f && !knopf; f = f->next) {
    if (gtk_widget_get_visible(GTK_WIDGET(f->data))) knopf = knopfIn(GTK_WIDGET(f->data), text);
  }
  g_list_free(fenster);
  if (knopf) gtk_button_clicked(knopf);
  antworten(nr, knopf ? "ok" : "fehler kein Knopf");
}

void ausfuehren(const std::string& zeile) {
  const auto ende = zeile.find(' ');
  const auto nr = zeile.substr(0, ende);
  const auto rest = ende == std::string::npos ? std::string() : zeile.substr(ende + 1);
  const auto trenner = rest.find(' ');
  const auto befehl = rest.substr(0, trenner);
  const auto argument = trenner == std::string::npos ? std::string() : rest.substr(trenner + 1);
  if (befehl == "skript") {
    skript(nr, argument);
  } else if (befehl == "feld") {
    feld(nr, argument);
  } else if (befehl == "menue") {
    menue(nr);
  } else if (befehl == "klick") {
    klick(nr, argument);
  } else {
    antworten(nr, "fehler unbekannter Befehl");
  }
}

gboolean eingabe(gint fd, GIOCondition, gpointer) {
  char puffer[4096];
  const auto n = ::read(fd, puffer, sizeof puffer);
  if (n <= 0) return G_SOURCE_REMOVE;
  gelesen.append(puffer, static_cast<std::size_t>(n));
  for (auto ende = gelesen.find('\n'); ende != std::string::npos; ende = gelesen.find('\n')) {
    const auto zeile = gelesen.substr(0, ende);
    gelesen.erase(0, ende + 1);
    ausfuehren(zeile);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  g_unix_fd_add(STDIN_FILENO, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), eingabe, nullptr);
  return vyn::vynRemoteAusfuehren(argc, argv);
}
