#include "fenster/infofenster.h"

#include <cassert>

#include "basis/sprache.h"
#include "dienst/dienst.h"
#include "plattform/hauptschleife.h"

namespace vyn {

namespace {

GtkWidget* knopf(GCallback geklickt, gpointer daten) {
  GtkWidget* k = gtk_button_new();
  g_signal_connect(k, "clicked", geklickt, daten);
  return k;
}

}  // namespace

Infofenster::Infofenster(Dienst& dienst, GtkApplication* anwendung) : dienst_(dienst) {
  assert(Hauptschleife::gemeinsam().istHauptthread());
  if (anwendung) {
    fenster_ = gtk_application_window_new(anwendung);
    // A small fixed window: the menu lives in the main window.
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(fenster_), FALSE);
  } else {
    fenster_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  }
  gtk_window_set_title(GTK_WINDOW(fenster_), titel);
  gtk_window_set_resizable(GTK_WINDOW(fenster_), FALSE);
  gtk_window_set_position(GTK_WINDOW(fenster_), GTK_WIN_POS_CENTER);
  // Closing only hides it: the same window comes back on the next call.
  g_signal_connect(fenster_, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);

  GtkWidget* inhalt = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(inhalt), 18);
  gtk_widget_set_size_request(inhalt, 440, -1);
  gtk_container_add(GTK_CONTAINER(fenster_), inhalt);

  karte_ = gtk_frame_new(nullptr);
  GtkWidget* spalte = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(spalte), 12);
  gtk_container_add(GTK_CONTAINER(karte_), spalte);
  kartenText_ = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(kartenText_), 0);
  gtk_label_set_line_wrap(GTK_LABEL(kartenText_), TRUE);
  hinweis_ = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(hinweis_), 0);
  gtk_label_set_line_wrap(GTK_LABEL(hinweis_), TRUE);
  GtkWidget* reihe = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_halign(reihe, GTK_ALIGN_END);
  ablehnen_ = knopf(G_CALLBACK(+[](GtkButton*, gpointer d) { static_cast<Infofenster*>(d)->dienst_.anfrageBeantworten(false); }), this);
  erlauben_ = knopf(G_CALLBACK(+[](GtkButton*, gpointer d) { static_cast<Infofenster*>(d)->dienst_.anfrageBeantworten(true); }), this);
  gtk_box_pack_start(GTK_BOX(reihe), ablehnen_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(reihe), erlauben_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(spalte), kartenText_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(spalte), hinweis_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(spalte), reihe, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(inhalt), karte_, FALSE, FALSE, 0);
  // Return allows, as the card's main button.
  gtk_widget_set_can_default(erlauben_, TRUE);
  gtk_window_set_default(GTK_WINDOW(fenster_), erlauben_);
  gtk_widget_show_all(inhalt);
  gtk_widget_set_no_show_all(karte_, TRUE);

  texteSetzen();
  karteZeigen(dienst_.anfrage());
  // Subscribers hear the new value before it is stored, so the card follows the value it is handed.
  anfrageAbo_ = dienst_.anfrage.abonnieren([this](const std::optional<std::string>& a) { karteZeigen(a); });
  spracheAbo_ = dienst_.sprache.abonnieren([this](const std::string&) {
    Hauptschleife::gemeinsam().posten([this, anfrage = dienst_.anfrage()] {
      texteSetzen();
      karteZeigen(anfrage);
    });
  });
}

Infofenster::~Infofenster() { gtk_widget_destroy(fenster_); }

void Infofenster::texteSetzen() {
  gtk_label_set_text(GTK_LABEL(hinweis_),
                     Sprache::text("Der Helfer sieht deinen Bildschirm und kann ihn steuern. Du kannst jederzeit trennen.",
                                   "The helper sees your screen and can control it. You can disconnect at any time.")
                         .c_str());
  gtk_button_set_label(GTK_BUTTON(ablehnen_), Sprache::text("Ablehnen", "Decline").c_str());
  gtk_button_set_label(GTK_BUTTON(erlauben_), Sprache::text("Erlauben", "Allow").c_str());
  gtk_widget_set_tooltip_text(ablehnen_, Sprache::text("Verbindung ablehnen", "Decline the connection").c_str());
  gtk_widget_set_tooltip_text(erlauben_, Sprache::text("Helfer verbinden lassen", "Let the helper connect").c_str());
}

void Infofenster::karteZeigen(const std::optional<std::string>& anfrage) {
  if (!anfrage) {
    gtk_widget_hide(karte_);
    return;
  }
  // The name is the peer's: plain text, never markup.
  gtk_label_set_text(GTK_LABEL(kartenText_),
                     (*anfrage + Sprache::text(" möchte sich verbinden", " wants to connect")).c_str());
  gtk_widget_show(karte_);
}

void Infofenster::zeigen() {
  assert(Hauptschleife::gemeinsam().istHauptthread());
  gtk_window_present(GTK_WINDOW(fenster_));
}

void Infofenster::minimieren() { gtk_window_iconify(GTK_WINDOW(fenster_)); }

bool Infofenster::sichtbar() const { return gtk_widget_get_visible(fenster_); }

}  // namespace vyn
