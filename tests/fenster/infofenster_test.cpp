// The help window's frame and its request card on a private Xvfb display, against a real host service.
#include "fenster/infofenster.h"

#include <gtest/gtest.h>
// After the test framework: Xlib's macros would clash with its names.
#include <gtk/gtk.h>

#include "dienst/dienst_hilfe.h"
#include "glib_warten.h"
#include "gtk_anzeige.h"

namespace vyn {
namespace {

using test::laufenBis;

int fensterMitTitel(const char* titel) {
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
  static void SetUpTestSuite() { xvfb = test::gtkAufXvfb(1024, 768); }
  static void TearDownTestSuite() { xvfb.reset(); }
  void SetUp() override { ASSERT_TRUE(xvfb); }
};

TEST_F(InfofensterTest, OneFixedWindowThatClosingOnlyHides) {
  auto& d = machen();
  Infofenster info(d);
  EXPECT_STREQ(gtk_window_get_title(info.fenster()), "VYN Remote macOS \u2013 Hilfe bekommen");
  EXPECT_FALSE(gtk_window_get_resizable(info.fenster()));
  EXPECT_FALSE(info.sichtbar());
  info.zeigen();
  info.zeigen();
  ASSERT_TRUE(laufenBis([&] { return gtk_widget_get_mapped(GTK_WIDGET(info.fenster())); }));
  EXPECT_EQ(fensterMitTitel(Infofenster::titel), 1);

  gtk_window_close(info.fenster());
  ASSERT_TRUE(laufenBis([&] { return !info.sichtbar(); }));
  EXPECT_EQ(fensterMitTitel(Infofenster::titel), 1);
  info.zeigen();
  EXPECT_TRUE(info.sichtbar());
  EXPECT_FALSE(gtk_widget_get_visible(info.karte()));  // no request, no card
}

TEST_F(InfofensterTest, TheRequestCardShowsTheNameAsTextAndAnswersThePrompt) {
  auto& d = machen();
  Infofenster info(d);
  info.zeigen();
  const struct {
    const char* sprache;
    const char* text;
    const char* nein;
    const char* ja;
    bool erlauben;
  } faelle[] = {{"de", "<b>Eve</b> & Co möchte sich verbinden", "Ablehnen", "Erlauben", true},
                {"en", "<b>Eve</b> & Co wants to connect", "Decline", "Allow", false}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.sprache);
    Sprache::setzen(f.sprache);
    d.sprache.setzen(f.sprache);
    zeit.schleife().abarbeiten();
    d.anfrage.setzen("<b>Eve</b> & Co");
    ASSERT_TRUE(gtk_widget_get_visible(info.karte()));
    EXPECT_STREQ(gtk_label_get_text(info.kartenText()), f.text);
    EXPECT_FALSE(gtk_label_get_use_markup(info.kartenText()));
    EXPECT_STREQ(gtk_button_get_label(info.ablehnen()), f.nein);
    EXPECT_STREQ(gtk_button_get_label(info.erlauben()), f.ja);
    gtk_button_clicked(f.erlauben ? info.erlauben() : info.ablehnen());
    EXPECT_FALSE(d.anfrage().has_value());
    EXPECT_FALSE(gtk_widget_get_visible(info.karte()));
  }
}

}  // namespace
}  // namespace vyn
