// The help window as the shell holds it, on a private Xvfb display against a real host service: one
// window that closing only hides, and its request card answering the service's prompt.
#include "fenster/infofenster.h"

#include <gtest/gtest.h>
// After the test framework: Xlib's macros would clash with its names.
#include <gtk/gtk.h>

#include "ansichten/hilfeansicht.h"
#include "dienst/dienst_hilfe.h"
#include "glib_warten.h"
#include "gtk_anzeige.h"
#include "gtk_suche.h"
#include "plattform/linux/ansichtsfenster_gtk.h"
#include "updates/ruhende_updates.h"

namespace vyn {
namespace {

using test::fensterMitTitel;
using test::knopfMit;
using test::labelMit;
using test::laufenBis;
using test::tasteDruecken;

int fensterAnzahl(const std::string& titel) {
  int anzahl = 0;
  GList* liste = gtk_window_list_toplevels();
  for (GList* e = liste; e; e = e->next) {
    const char* t = gtk_window_get_title(GTK_WINDOW(e->data));
    anzahl += t && std::string(t) == titel;
  }
  g_list_free(liste);
  return anzahl;
}

struct InfofensterTest : test::DienstUmgebung {
  static inline std::unique_ptr<test::PrivatesXvfb> xvfb;
  static void SetUpTestSuite() {
    xvfb = test::gtkAufXvfb(1280, 1024);
    if (xvfb) gtkmmEinrichten();
  }
  static void TearDownTestSuite() { xvfb.reset(); }
  void SetUp() override { ASSERT_TRUE(xvfb); }

  Updates updates{test::ruhendeUpdates()};

  void drehen(int runden = 20) { test::drehen(zeit, runden); }
};

TEST_F(InfofensterTest, OneFixedWindowThatClosingOnlyHides) {
  auto& d = machen();
  Infofenster info(d, updates);
  EXPECT_STREQ(gtk_window_get_title(info.fenster()), "VYN Remote \u2013 Hilfe bekommen");
  EXPECT_FALSE(gtk_window_get_resizable(info.fenster()));
  EXPECT_FALSE(info.sichtbar());
  info.zeigen();
  info.zeigen();
  drehen();
  ASSERT_TRUE(laufenBis([&] { return gtk_widget_get_mapped(GTK_WIDGET(info.fenster())); }));
  EXPECT_TRUE(info.sichtbar());
  EXPECT_EQ(fensterAnzahl(Hauptansicht::titel()), 1);

  gtk_window_close(info.fenster());
  ASSERT_TRUE(laufenBis([&] { return !info.sichtbar(); }));
  EXPECT_EQ(fensterAnzahl(Hauptansicht::titel()), 1);
  info.befehl(SitzungsBesitzer::Hilfefenster::zeigen);
  drehen();
  EXPECT_TRUE(info.sichtbar());
  EXPECT_EQ(fensterMitTitel(Hauptansicht::titel()), info.fenster());
}

TEST_F(InfofensterTest, TheRequestCardShowsTheNameAsTextAndAnswersThePrompt) {
  auto& d = machen();
  Infofenster info(d, updates);
  info.zeigen();
  drehen();
  const struct {
    const char* sprache;
    const char* titel;
    const char* nein;
    const char* ja;
    bool erlauben;
  } faelle[] = {{"de", "<b>Eve</b> & Co möchte sich verbinden", "Ablehnen", "Erlauben", true},
                {"en", "<b>Eve</b> & Co wants to connect", "Decline", "Allow", false}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.sprache);
    d.sprache.setzen(f.sprache);
    drehen();
    EXPECT_FALSE(labelMit(info.fenster(), f.titel));
    d.anfrage.setzen("<b>Eve</b> & Co");
    drehen();
    auto* titel = labelMit(info.fenster(), f.titel);
    ASSERT_TRUE(titel);
    EXPECT_FALSE(gtk_label_get_use_markup(titel));
    auto* nein = knopfMit(info.fenster(), f.nein);
    auto* ja = knopfMit(info.fenster(), f.ja);
    ASSERT_TRUE(nein && ja);
    gtk_button_clicked(GTK_BUTTON(f.erlauben ? ja : nein));
    drehen();
    EXPECT_FALSE(d.anfrage().has_value());
    EXPECT_FALSE(labelMit(info.fenster(), f.titel));
  }
}

TEST_F(InfofensterTest, ReturnAnswersTheRequestOnlyAfterItsCardWasShownForASecond) {
  auto& d = machen();
  d.sprache.setzen("de");
  Infofenster info(d, updates);
  info.zeigen();
  drehen();
  d.anfrage.setzen("Eve");
  drehen();
  ASSERT_TRUE(knopfMit(info.fenster(), "Erlauben"));
  tasteDruecken(info.fenster(), GDK_KEY_Return);
  drehen();
  EXPECT_EQ(d.anfrage(), std::optional<std::string>("Eve"));
  zeit.vorstellen(Hauptansicht::anfrageTasteNach - std::chrono::milliseconds(1));
  drehen();
  tasteDruecken(info.fenster(), GDK_KEY_Return);
  drehen();
  EXPECT_EQ(d.anfrage(), std::optional<std::string>("Eve"));
  zeit.vorstellen(std::chrono::milliseconds(1));
  drehen();
  tasteDruecken(info.fenster(), GDK_KEY_Return);
  drehen();
  EXPECT_FALSE(d.anfrage().has_value());

  // The next request waits its own second.
  d.anfrage.setzen("Mallory");
  drehen();
  tasteDruecken(info.fenster(), GDK_KEY_Return);
  drehen();
  EXPECT_EQ(d.anfrage(), std::optional<std::string>("Mallory"));
}

}  // namespace
}  // namespace vyn
