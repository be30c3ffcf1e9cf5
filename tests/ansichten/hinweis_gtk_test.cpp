// The floating notice panel on a private Xvfb display without a window manager, with the notices'
// lifecycle on the test clock: where it stands, how wide and tall it is, when it goes, and what a click
// does.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros would clash with its names.
#include <gtk/gtk.h>

#include <string>

#include "ansichten/design_stil.h"
#include "ansichten/hinweis.h"
#include "basis/sprache.h"
#include "glib_warten.h"
#include "gtk_anzeige.h"
#include "gtk_suche.h"
#include "plattform/linux/ansichtsfenster_gtk.h"
#include "plattform/linux/hinweisflaeche_gtk.h"
#include "plattform/test/test_hauptschleife.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using test::knopfMit;
using test::laufenBis;

// The notice window on screen, if one is.
GtkWindow* hinweisFenster() {
  GtkWindow* gefunden = nullptr;
  GList* liste = gtk_window_list_toplevels();
  for (GList* e = liste; e; e = e->next) {
    auto* w = GTK_WINDOW(e->data);
    const char* rolle = gtk_window_get_role(w);
    if (rolle && std::string(rolle) == "vyn-hinweis" && gtk_widget_get_mapped(GTK_WIDGET(w))) gefunden = w;
  }
  g_list_free(liste);
  return gefunden;
}

struct Lage {
  int x = -1, y = -1, breite = 0, hoehe = 0;
};

Lage lage(GtkWindow* w) {
  Lage l;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(w)), &l.x, &l.y);
  l.breite = gtk_widget_get_allocated_width(GTK_WIDGET(w));
  l.hoehe = gtk_widget_get_allocated_height(GTK_WIDGET(w));
  return l;
}

class HinweisGtkTest : public ::testing::Test {
 protected:
  static inline std::unique_ptr<test::PrivatesXvfb> xvfb;
  static void SetUpTestSuite() {
    xvfb = test::gtkAufXvfb(1280, 1024);
    if (xvfb) {
      gtkmmEinrichten();
      DesignStil::einrichten();
    }
  }
  static void TearDownTestSuite() { xvfb.reset(); }
  void SetUp() override {
    ASSERT_TRUE(xvfb);
    Sprache::setzen("de");
    alt = Hinweisflaeche::einsetzen(gtkHinweisflaeche());
  }
  void TearDown() override {
    Hinweis::schliessen();
    drehen();
    Hinweisflaeche::einsetzen(alt);
    drehen();
  }

  void drehen() { test::drehen(zeit); }
  // The notice once it is mapped and laid out.
  GtkWindow* gezeigt() {
    GtkWindow* w = nullptr;
    laufenBis([&] {
      zeit.schleife().abarbeiten();
      w = hinweisFenster();
      return w && gtk_widget_get_allocated_width(GTK_WIDGET(w)) > 1;
    });
    return w;
  }

  TestZeit zeit;
  std::shared_ptr<Hinweisflaeche> alt;
};

TEST_F(HinweisGtkTest, ANoticeStandsAtTheTopCentreAndGoesAfterItsDuration) {
  Hinweis::zeigen("Freigabe erkannt", "VYN Remote macOS startet neu.", "checkmark.shield", {}, 3.0);
  auto* w = gezeigt();
  ASSERT_TRUE(w);
  const auto l = lage(w);
  EXPECT_EQ(l.x, 410);
  EXPECT_EQ(l.y, 24);
  EXPECT_EQ(l.breite, 460);
  EXPECT_FALSE(gtk_window_get_accept_focus(w));
  EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(w));
  EXPECT_EQ(gtk_window_get_type_hint(w), GDK_WINDOW_TYPE_HINT_NOTIFICATION);
  EXPECT_FALSE(knopfMit(w, "Schließen"));  // with a duration, no close button

  zeit.vorstellen(2900ms);
  drehen();
  EXPECT_TRUE(hinweisFenster());
  zeit.vorstellen(100ms);
  drehen();
  EXPECT_FALSE(hinweisFenster());
}

TEST_F(HinweisGtkTest, ALongTextMakesItTallerNeverWider) {
  Hinweis::zeigen("Kurz", "Ein Satz.", "rectangle.slash", {}, std::nullopt);
  auto* kurz = gezeigt();
  ASSERT_TRUE(kurz);
  const auto klein = lage(kurz);
  std::string lang;
  for (int i = 0; i < 30; ++i) lang += "Ein langer Hinweis, der umbrechen muss. ";
  Hinweis::zeigen("Lang", lang, "rectangle.slash", {}, std::nullopt);
  drehen();
  auto* w = gezeigt();
  ASSERT_TRUE(w);
  ASSERT_NE(w, kurz);
  const auto gross = lage(w);
  EXPECT_EQ(gross.breite, 460);
  EXPECT_GT(gross.hoehe, klein.hoehe + 40);
  EXPECT_EQ(gross.x, 410);
}

TEST_F(HinweisGtkTest, AClickClosesTheNoticeThenRunsTheAction) {
  bool offenBeimKlick = true;
  int geklickt = 0;
  Hinweis::zeigen("Bild bleibt schwarz", "Neu starten hilft.", "rectangle.slash",
                  {{"Neu starten", "tipp", true,
                    [&] {
                      ++geklickt;
                      offenBeimKlick = hinweisFenster() != nullptr;
                    }}},
                  std::nullopt);
  auto* w = gezeigt();
  ASSERT_TRUE(w);
  auto* knopf = knopfMit(w, "Neu starten");
  ASSERT_TRUE(knopf);
  ASSERT_TRUE(knopfMit(w, "Schließen"));
  gtk_button_clicked(GTK_BUTTON(knopf));
  EXPECT_EQ(geklickt, 1);
  EXPECT_FALSE(offenBeimKlick);
  drehen();
  EXPECT_FALSE(hinweisFenster());
}

}  // namespace
}  // namespace vyn
