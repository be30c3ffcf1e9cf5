// The help window's gtkmm window on a private Xvfb display with Adwaita: the styled pieces take the
// theme's colours, and the real window drives a real host service.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros would clash with its names.
#include <gtk/gtk.h>
#include <stdlib.h>

#include <functional>

#include "ansichten/design_stil.h"
#include "ansichten/hilfeansicht.h"
#include "updates/ruhende_updates.h"
#include "dienst_hilfe.h"
#include "glib_warten.h"
#include "gtk_anzeige.h"
#include "gtk_suche.h"
#include "plattform/linux/ansichtsfenster_gtk.h"
#include "plattform/linux/symbole.h"

namespace vyn {
namespace {

using test::alleWidgets;
using test::blattUeber;
using test::fensterMitTitel;
using test::knopfMit;
using test::labelTexte;
using test::laufenBis;
using test::mitKlasse;
using test::tasteDruecken;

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
  void TearDown() override {
    ansicht.reset();
    Design::aktuellSetzen(Design::standard);
  }

  Updates updates{test::ruhendeUpdates()};

  void drehen(int runden = 20) { test::drehen(zeit, runden); }

  // The help window over the service, shown and laid out.
  GtkWindow* zeigen(Dienst& d) {
    ansicht = std::make_unique<Hilfeansicht>(d, updates, gtkAnsichtsfenster(Hauptansicht::titel()));
    ansicht->zeigen();
    drehen();
    return fensterMitTitel(Hauptansicht::titel());
  }

  std::unique_ptr<Hilfeansicht> ansicht;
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
  auto* w = zeigen(d);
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
  for (auto* k : alleWidgets(w)) {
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

  // The chosen language is the one that looks chosen, also after a click on it.
  const auto segment = [&](const std::string& titel) -> GtkToggleButton* {
    for (auto* k : alleWidgets(w)) {
      if (GTK_IS_TOGGLE_BUTTON(k) && (gtk_button_get_label(GTK_BUTTON(k)) ?: std::string()) == titel) {
        return GTK_TOGGLE_BUTTON(k);
      }
    }
    return nullptr;
  };
  ASSERT_TRUE(segment("English") && segment("Deutsch"));
  for (int klick = 0; klick < 2; ++klick) {
    SCOPED_TRACE(klick);
    EXPECT_TRUE(gtk_toggle_button_get_active(segment("English")));
    EXPECT_FALSE(gtk_toggle_button_get_active(segment("Deutsch")));
    gtk_button_clicked(GTK_BUTTON(segment("English")));
    drehen();
  }
  EXPECT_EQ(geschrieben, 1);

  // The switch follows a value set elsewhere without writing it back.
  int erlaubenGeschrieben = 0;
  Abo erlaubenZaehler = d.erlauben.abonnieren([&](const bool&) { ++erlaubenGeschrieben; });
  erlaubenGeschrieben = 0;
  d.erlauben.setzen(false);
  drehen();
  EXPECT_EQ(erlaubenGeschrieben, 1);
  auto alle = alleWidgets(w);
  auto schalter = std::find_if(alle.begin(), alle.end(), [](GtkWidget* k) { return GTK_IS_SWITCH(k); });
  ASSERT_NE(schalter, alle.end());
  EXPECT_FALSE(gtk_switch_get_active(GTK_SWITCH(*schalter)));
}

TEST_F(HilfefensterGtkTest, ReturnWalksTheTourAndEscapeClosesGuideAndTour) {
  auto& d = machen();
  d.bildschirmFrei.setzen(false);
  d.steuerungFrei.setzen(true);
  auto* w = zeigen(d);
  ASSERT_TRUE(w);

  // A guide first; the tour that the appearance asks for meanwhile waits for it.
  auto* einrichten = knopfMit(w, "Einrichten");
  ASSERT_TRUE(einrichten);
  gtk_button_clicked(GTK_BUTTON(einrichten));
  drehen();
  ASSERT_TRUE(ansicht->anleitung());
  auto* blatt = blattUeber(w);
  ASSERT_TRUE(blatt);
  tasteDruecken(blatt, GDK_KEY_Escape);
  drehen();
  EXPECT_FALSE(ansicht->anleitung());

  zeit.vorstellen(Hauptansicht::tourNachErscheinen);
  drehen();
  ASSERT_TRUE(ansicht->tourOffen());
  ASSERT_TRUE(knopfMit(blatt, "Weiter"));
  // Another button has the focus; Return still means the main one.
  if (auto* spaeter = knopfMit(blatt, "Später")) gtk_widget_grab_focus(spaeter);
  tasteDruecken(blatt, GDK_KEY_Return);
  drehen();
  tasteDruecken(blatt, GDK_KEY_Return);
  drehen();
  ASSERT_TRUE(knopfMit(blatt, "Fertig"));
  EXPECT_FALSE(knopfMit(blatt, "Weiter"));
  EXPECT_TRUE(ansicht->tourOffen());
  EXPECT_NE(vorgaben->schalter(Hilfeansicht::tourGesehenSchluessel), true);
  tasteDruecken(blatt, GDK_KEY_Escape);  // "Später"
  drehen();
  EXPECT_FALSE(ansicht->tourOffen());
  EXPECT_EQ(vorgaben->schalter(Hilfeansicht::tourGesehenSchluessel), true);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(blatt)));
}

// The content box: its width is the window's without the decorations' shadow.
GtkWidget* inhaltVon(GtkWindow* w) { return gtk_bin_get_child(GTK_BIN(w)); }

GtkScrolledWindow* verlaufIn(GtkWindow* w) {
  for (auto* k : alleWidgets(w)) {
    if (GTK_IS_SCROLLED_WINDOW(k)) return GTK_SCROLLED_WINDOW(k);
  }
  return nullptr;
}

GtkEntry* feldIn(GtkWindow* w) {
  for (auto* k : alleWidgets(w)) {
    if (GTK_IS_ENTRY(k)) return GTK_ENTRY(k);
  }
  return nullptr;
}

bool amEnde(GtkScrolledWindow* s) {
  auto* a = gtk_scrolled_window_get_vadjustment(s);
  return gtk_adjustment_get_upper(a) > gtk_adjustment_get_page_size(a) &&
         gtk_adjustment_get_value(a) >= gtk_adjustment_get_upper(a) - gtk_adjustment_get_page_size(a) - 0.5;
}

TEST_F(HilfefensterGtkTest, TheChatScrollsToNewLinesAndOtherChangesLeaveFieldAndScrollAlone) {
  auto& d = machen();
  d.sprache.setzen("de");
  d.bildschirmFrei.setzen(true);
  d.steuerungFrei.setzen(true);
  d.sitzungName.setzen("Eve");
  std::vector<ChatZeile> chat;
  for (int i = 0; i < 20; ++i) chat.push_back({std::to_string(i), i % 2 == 0, "Zeile " + std::to_string(i), {}});
  d.chat.setzen(chat);
  auto* w = zeigen(d);
  ASSERT_TRUE(w);
  auto* verlauf = verlaufIn(w);
  ASSERT_TRUE(verlauf);
  // Laid out: 130 high, and scrolled to its end.
  ASSERT_TRUE(laufenBis([&] {
    drehen(1);
    return gtk_widget_get_allocated_height(GTK_WIDGET(verlauf)) == 130 && amEnde(verlauf);
  })) << gtk_widget_get_allocated_height(GTK_WIDGET(verlauf));

  // The helper's lines on the left, the own ones on the right; plain text, not selectable.
  auto blasen = mitKlasse(w, "vyn-blase");
  ASSERT_EQ(blasen.size(), 20u);
  const auto links = [&](GtkWidget* b) {
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(b, GTK_WIDGET(verlauf), 0, 0, &x, &y);
    return x;
  };
  EXPECT_TRUE(gtk_style_context_has_class(gtk_widget_get_style_context(blasen[0]), "helfer"));
  EXPECT_TRUE(gtk_style_context_has_class(gtk_widget_get_style_context(blasen[1]), "eigen"));
  EXPECT_EQ(links(blasen[0]), 0);
  EXPECT_GT(links(blasen[1]), 100);
  EXPECT_FALSE(gtk_label_get_selectable(GTK_LABEL(blasen[1])));

  // A draft in the field, scrolled up: a new password, the helper starting to speak and a transfer's
  // progress change neither.
  auto* feld = feldIn(w);
  ASSERT_TRUE(feld);
  gtk_widget_grab_focus(GTK_WIDGET(feld));
  gtk_entry_set_text(feld, "Hallo");
  drehen();
  auto* a = gtk_scrolled_window_get_vadjustment(verlauf);
  gtk_adjustment_set_value(a, 0);
  d.passwort.setzen("neu123");
  d.helferSpricht.setzen(true);
  Uebertragung u;
  u.id = "ein-1";
  u.nr = 1;
  u.name = "bild.png";
  u.eingehend = true;
  u.groesse = 1000;
  u.zustand = "laeuft";
  for (int fertig : {100, 500, 900}) {
    u.fertig = fertig;
    d.uebertragungen.setzen({u});
    drehen();
  }
  EXPECT_EQ(feldIn(w), feld);
  EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(feld)));
  EXPECT_STREQ(gtk_entry_get_text(feld), "Hallo");
  EXPECT_EQ(gtk_adjustment_get_value(a), 0);
  const auto texte = labelTexte(w);
  EXPECT_NE(std::find(texte.begin(), texte.end(), "neu123"), texte.end());

  // A new line brings the end into view again.
  chat.push_back({"neu", true, "Noch eine", {}});
  d.chat.setzen(chat);
  ASSERT_TRUE(laufenBis([&] {
    drehen(1);
    return amEnde(verlauf);
  }));

  // Its own Return sends (no session here: nothing goes out) and empties the field in every case.
  gtk_widget_activate(GTK_WIDGET(feld));
  drehen();
  EXPECT_STREQ(gtk_entry_get_text(feld), "");
  EXPECT_EQ(d.chat().size(), chat.size());
}

TEST_F(HilfefensterGtkTest, TheWindowStays910WideWithLongNamesLinesAndNotes) {
  auto& d = machen();
  d.bildschirmFrei.setzen(true);
  d.steuerungFrei.setzen(true);
  std::string lang;
  for (int i = 0; i < 40; ++i) lang += "Sehr langer Text ohne Ende ";
  d.sitzungName.setzen("Jemand mit einem sehr, sehr langen Namen, der nicht aufhört");
  d.anfrage.setzen(lang);
  d.chat.setzen({{"1", true, lang, {}}, {"2", false, lang, {}}});
  updates.server.setzen("99.0.0");
  updates.hinweis.setzen(lang + lang);
  auto* w = zeigen(d);
  ASSERT_TRUE(w);
  EXPECT_TRUE(laufenBis([&] {
    drehen(1);
    return gtk_widget_get_allocated_width(inhaltVon(w)) == 910;
  })) << gtk_widget_get_allocated_width(inhaltVon(w));
  const auto texte = labelTexte(w);
  EXPECT_NE(std::find(texte.begin(), texte.end(), "Neue Version 99.0.0"), texte.end());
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
