// The help window's gtkmm window on a private Xvfb display with Adwaita: the styled pieces take the
// theme's colours, and the real window drives a real host service.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros would clash with its names.
#include <gtk/gtk.h>
#include <stdlib.h>

#include <functional>

#include "ansichten/design_stil.h"
#include "ansichten/hilfeansicht.h"
#include "dienst_hilfe.h"
#include "glib_warten.h"
#include "gtk_anzeige.h"
#include "plattform/linux/ansichtsfenster_gtk.h"
#include "plattform/linux/symbole.h"

namespace vyn {
namespace {

using test::laufenBis;

GtkWindow* fensterMitTitel(const std::string& titel) {
  GtkWindow* gefunden = nullptr;
  GList* liste = gtk_window_list_toplevels();
  for (GList* e = liste; e; e = e->next) {
    const char* t = gtk_window_get_title(GTK_WINDOW(e->data));
    if (t && titel == t) gefunden = GTK_WINDOW(e->data);
  }
  g_list_free(liste);
  return gefunden;
}

void alleWidgets(GtkWidget* w, std::vector<GtkWidget*>& aus) {
  aus.push_back(w);
  if (GTK_IS_CONTAINER(w)) {
    GList* kinder = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* k = kinder; k; k = k->next) alleWidgets(GTK_WIDGET(k->data), aus);
    g_list_free(kinder);
  }
}

std::vector<GtkWidget*> mitKlasse(GtkWindow* fenster, const char* klasse) {
  std::vector<GtkWidget*> alle, aus;
  alleWidgets(GTK_WIDGET(fenster), alle);
  for (auto* w : alle) {
    if (gtk_style_context_has_class(gtk_widget_get_style_context(w), klasse)) aus.push_back(w);
  }
  return aus;
}

std::vector<std::string> labelTexte(GtkWindow* fenster) {
  std::vector<GtkWidget*> alle;
  alleWidgets(GTK_WIDGET(fenster), alle);
  std::vector<std::string> aus;
  for (auto* w : alle) {
    if (GTK_IS_LABEL(w)) aus.push_back(gtk_label_get_text(GTK_LABEL(w)));
  }
  return aus;
}


// The button that holds a label with this text.
GtkWidget* knopfMit(GtkWindow* fenster, const std::string& text) {
  std::vector<GtkWidget*> alle;
  alleWidgets(GTK_WIDGET(fenster), alle);
  for (auto* w : alle) {
    if (GTK_IS_LABEL(w) && text == gtk_label_get_text(GTK_LABEL(w))) {
      if (auto* knopf = gtk_widget_get_ancestor(w, GTK_TYPE_BUTTON)) return knopf;
    }
  }
  return nullptr;
}

// A key as the window gets it, whatever widget has the focus.
void tasteDruecken(GtkWindow* fenster, guint taste) {
  GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
  e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(fenster))));
  e->key.keyval = taste;
  e->key.time = GDK_CURRENT_TIME;
  gtk_widget_event(GTK_WIDGET(fenster), e);
  gdk_event_free(e);
}

Farbe farbeVon(GtkWidget* w, const char* eigenschaft) {
  GdkRGBA* rgba = nullptr;
  auto* stil = gtk_widget_get_style_context(w);
  gtk_style_context_get(stil, gtk_style_context_get_state(stil), eigenschaft, &rgba, nullptr);
  Farbe f{rgba->red, rgba->green, rgba->blue};
  gdk_rgba_free(rgba);
  return f;
}

struct HilfefensterGtkTest : test::DienstUmgebung {
  static inline std::unique_ptr<test::PrivatesXvfb> xvfb;
  static void SetUpTestSuite() {
    ::setenv("GTK_THEME", "Adwaita", 1);
    xvfb = test::gtkAufXvfb(1280, 1024);
    if (xvfb) {
      gtkmmEinrichten();
      DesignStil::einrichten();
    }
  }
  static void TearDownTestSuite() { xvfb.reset(); }
  void SetUp() override { ASSERT_TRUE(xvfb); }
  void TearDown() override { Design::aktuellSetzen(Design::standard); }

  void drehen(int runden = 20) {
    for (int i = 0; i < runden; ++i) {
      zeit.schleife().abarbeiten();
      while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    }
  }
};

TEST_F(HilfefensterGtkTest, CardAndTheThreeButtonLooksTakeTheThemesColoursAndFollowAnother) {
  auto fenster = gtkAnsichtsfenster("Bausteine");
  Fensterbild bild{.breite = 600, .spaltenBreite = 560};
  Karte karte{"Karte", "gearshape", {}};
  karte.inhalt.push_back({Knopf{.titel = "schlicht"}});
  karte.inhalt.push_back({Knopf{.titel = "haupt", .art = Knopfart::haupt}});
  karte.inhalt.push_back({Knopf{.titel = "gefahr", .art = Knopfart::gefahr}});
  bild.spalten = {{karte}};
  for (const auto* schluessel : {Design::standard, Design::alle().back().schluessel.c_str()}) {
    SCOPED_TRACE(schluessel);
    Design::aktuellSetzen(schluessel);
    const auto& d = Design::aktuell();
    fenster->bild(bild, true);
    fenster->vorholen();
    drehen();
    auto* w = fensterMitTitel("Bausteine");
    ASSERT_TRUE(w);
    const auto karten = mitKlasse(w, "karte");
    ASSERT_EQ(karten.size(), 1u);
    EXPECT_EQ(farbeVon(karten[0], "background-color").hex(), d.flaeche.hex());
    EXPECT_EQ(farbeVon(karten[0], "border-top-color").hex(), d.linie.hex());
    const auto knoepfe = mitKlasse(w, "vyn-knopf");
    ASSERT_EQ(knoepfe.size(), 3u);
    EXPECT_EQ(farbeVon(knoepfe[0], "background-color").hex(), d.flaeche2.hex());
    EXPECT_EQ(farbeVon(knoepfe[0], "border-top-color").hex(), d.linie.hex());
    EXPECT_EQ(farbeVon(knoepfe[1], "background-color").hex(), d.akzent.hex());
    EXPECT_EQ(farbeVon(knoepfe[1], "color").hex(), d.akzentText.hex());
    // The danger fill is the signal colour at a quarter: compare the colour, not the blend.
    GdkRGBA* gefahr = nullptr;
    auto* stil = gtk_widget_get_style_context(knoepfe[2]);
    gtk_style_context_get(stil, gtk_style_context_get_state(stil), "background-color", &gefahr, nullptr);
    EXPECT_NEAR(gefahr->alpha, 0.25, 0.01);
    EXPECT_NEAR(gefahr->red, Farbe::gefahr.rot, 0.01);
    gdk_rgba_free(gefahr);
  }
}

TEST_F(HilfefensterGtkTest, EnglishIsWrittenOnceEveryTextFollowsAndTheWidthStays) {
  auto& d = machen();
  d.bildschirmFrei.setzen(true);
  d.steuerungFrei.setzen(true);
  Hilfeansicht ansicht(d, gtkAnsichtsfenster(Hauptansicht::titel));
  ansicht.zeigen();
  drehen();
  auto* w = fensterMitTitel(Hauptansicht::titel);
  ASSERT_TRUE(w);
  EXPECT_FALSE(gtk_window_get_resizable(w));
  // The content's width: the window's own adds the decorations' shadow.
  auto* inhalt = gtk_bin_get_child(GTK_BIN(w));
  EXPECT_TRUE(laufenBis([&] {
    zeit.schleife().abarbeiten();
    return gtk_widget_get_allocated_width(inhalt) == 910;
  })) << gtk_widget_get_allocated_width(inhalt);
  auto texte = labelTexte(w);
  EXPECT_NE(std::find(texte.begin(), texte.end(), "Einstellungen"), texte.end());

  int geschrieben = 0;
  Abo zaehler = d.sprache.abonnieren([&](const std::string&) { ++geschrieben; });
  geschrieben = 0;
  GtkWidget* englisch = nullptr;
  std::vector<GtkWidget*> alle;
  alleWidgets(GTK_WIDGET(w), alle);
  for (auto* k : alle) {
    if (GTK_IS_TOGGLE_BUTTON(k) && std::string(gtk_button_get_label(GTK_BUTTON(k)) ?: "") == "English") englisch = k;
  }
  ASSERT_TRUE(englisch);
  gtk_button_clicked(GTK_BUTTON(englisch));
  drehen();
  EXPECT_EQ(geschrieben, 1);
  EXPECT_EQ(d.sprache(), "en");
  texte = labelTexte(w);
  EXPECT_NE(std::find(texte.begin(), texte.end(), "Settings"), texte.end());
  EXPECT_EQ(std::find(texte.begin(), texte.end(), "Einstellungen"), texte.end());
  EXPECT_EQ(std::find(texte.begin(), texte.end(), "Hilfe bekommen"), texte.end());
  EXPECT_TRUE(laufenBis([&] {
    zeit.schleife().abarbeiten();
    return gtk_widget_get_allocated_width(inhalt) == 910;
  })) << gtk_widget_get_allocated_width(inhalt);
  EXPECT_EQ(geschrieben, 1);

  // The switch follows a value set elsewhere without writing it back.
  int erlaubenGeschrieben = 0;
  Abo erlaubenZaehler = d.erlauben.abonnieren([&](const bool&) { ++erlaubenGeschrieben; });
  erlaubenGeschrieben = 0;
  d.erlauben.setzen(false);
  drehen();
  EXPECT_EQ(erlaubenGeschrieben, 1);
  alle.clear();
  alleWidgets(GTK_WIDGET(w), alle);
  auto schalter = std::find_if(alle.begin(), alle.end(), [](GtkWidget* k) { return GTK_IS_SWITCH(k); });
  ASSERT_NE(schalter, alle.end());
  EXPECT_FALSE(gtk_switch_get_active(GTK_SWITCH(*schalter)));
}

TEST_F(HilfefensterGtkTest, ReturnWalksTheTourAndEscapeClosesGuideAndTour) {
  auto& d = machen();
  d.bildschirmFrei.setzen(false);
  d.steuerungFrei.setzen(true);
  Hilfeansicht ansicht(d, gtkAnsichtsfenster(Hauptansicht::titel));
  ansicht.zeigen();
  drehen();
  auto* w = fensterMitTitel(Hauptansicht::titel);
  ASSERT_TRUE(w);

  // A guide first; the tour that the appearance asks for meanwhile waits for it.
  auto* einrichten = knopfMit(w, "Einrichten");
  ASSERT_TRUE(einrichten);
  gtk_button_clicked(GTK_BUTTON(einrichten));
  drehen();
  ASSERT_TRUE(ansicht.anleitung());
  auto* blatt = gtk_window_get_transient_for(w) ? nullptr : w;
  GList* liste = gtk_window_list_toplevels();
  for (GList* e = liste; e; e = e->next) {
    // The sheet: modal over the window (a drop-down's popup is transient for it too).
    auto* kandidat = GTK_WINDOW(e->data);
    if (gtk_window_get_transient_for(kandidat) == w && gtk_window_get_modal(kandidat)) blatt = kandidat;
  }
  g_list_free(liste);
  ASSERT_NE(blatt, w);
  EXPECT_TRUE(gtk_window_get_modal(blatt));
  tasteDruecken(blatt, GDK_KEY_Escape);
  drehen();
  EXPECT_FALSE(ansicht.anleitung());

  zeit.vorstellen(Hauptansicht::tourNachErscheinen);
  drehen();
  ASSERT_TRUE(ansicht.tourOffen());
  ASSERT_TRUE(knopfMit(blatt, "Weiter"));
  // Another button has the focus; Return still means the main one.
  if (auto* spaeter = knopfMit(blatt, "Später")) gtk_widget_grab_focus(spaeter);
  tasteDruecken(blatt, GDK_KEY_Return);
  drehen();
  tasteDruecken(blatt, GDK_KEY_Return);
  drehen();
  ASSERT_TRUE(knopfMit(blatt, "Fertig"));
  EXPECT_FALSE(knopfMit(blatt, "Weiter"));
  EXPECT_TRUE(ansicht.tourOffen());
  EXPECT_NE(vorgaben->schalter(Hilfeansicht::tourGesehenSchluessel), true);
  tasteDruecken(blatt, GDK_KEY_Escape);  // "Später"
  drehen();
  EXPECT_FALSE(ansicht.tourOffen());
  EXPECT_EQ(vorgaben->schalter(Hilfeansicht::tourGesehenSchluessel), true);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(blatt)));
}

TEST_F(HilfefensterGtkTest, EverySymbolHasAnIconInTheInstalledTheme) {
  auto* thema = gtk_icon_theme_get_default();
  for (const auto& [symbol, icon] : Symbole::tabelle()) {
    EXPECT_TRUE(gtk_icon_theme_has_icon(thema, std::string(icon).c_str())) << symbol << " -> " << icon;
  }
  EXPECT_TRUE(gtk_icon_theme_has_icon(thema, Symbole::ersatz));
}

}  // namespace
}  // namespace vyn
