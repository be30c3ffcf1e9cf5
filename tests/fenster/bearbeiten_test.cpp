// The edit menu's commands reach the focused widget: a text field's own clipboard work and the web
// view's editing commands, with the real X clipboard on a private Xvfb display.
#include "fenster/bearbeiten.h"

#include <gtest/gtest.h>
// After the test framework: Xlib's macros would clash with its names.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "glib_warten.h"
#include "gtk_anzeige.h"

namespace vyn {
namespace {

using test::laufenBis;

struct BearbeitenTest : testing::Test {
  static inline std::unique_ptr<test::PrivatesXvfb> xvfb;
  static void SetUpTestSuite() { xvfb = test::gtkAufXvfb(800, 600); }
  static void TearDownTestSuite() { xvfb.reset(); }
  void SetUp() override {
    ASSERT_TRUE(xvfb);
    ablage = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(ablage, "vorher", -1);
  }
  std::string ablageText() {
    gchar* text = gtk_clipboard_wait_for_text(ablage);
    std::string aus = text ? text : "";
    g_free(text);
    return aus;
  }
  GtkClipboard* ablage = nullptr;
};

TEST_F(BearbeitenTest, ATextFieldCopiesCutsPastesAndSelectsItsOwnText) {
  GtkWidget* fenster = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* feld = gtk_entry_new();
  gtk_container_add(GTK_CONTAINER(fenster), feld);
  gtk_widget_show_all(fenster);
  gtk_entry_set_text(GTK_ENTRY(feld), "Hallo Welt");

  ASSERT_TRUE(bearbeiten(feld, Bearbeitung::allesAuswaehlen));
  ASSERT_TRUE(bearbeiten(feld, Bearbeitung::kopieren));
  EXPECT_EQ(ablageText(), "Hallo Welt");
  ASSERT_TRUE(bearbeiten(feld, Bearbeitung::ausschneiden));
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(feld)), "");
  gtk_clipboard_set_text(ablage, "eingesetzt", -1);
  ASSERT_TRUE(bearbeiten(feld, Bearbeitung::einsetzen));
  ASSERT_TRUE(laufenBis([&] { return std::string(gtk_entry_get_text(GTK_ENTRY(feld))) == "eingesetzt"; }));
  // A field without undo says so instead of pretending.
  EXPECT_FALSE(bearbeiten(feld, Bearbeitung::widerrufen));
  EXPECT_FALSE(bearbeiten(nullptr, Bearbeitung::kopieren));
  GtkWidget* knopf = gtk_button_new_with_label("x");
  EXPECT_FALSE(bearbeiten(knopf, Bearbeitung::kopieren));
  EXPECT_FALSE(bearbeiten(knopf, Bearbeitung::allesAuswaehlen));
  g_object_ref_sink(knopf);
  g_object_unref(knopf);
  gtk_widget_destroy(fenster);
}

TEST_F(BearbeitenTest, AWebViewRunsItsEditingCommands) {
  GtkWidget* fenster = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(fenster), 400, 300);
  GtkWidget* web = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(fenster), web);
  gtk_widget_show_all(fenster);
  bool geladen = false;
  g_signal_connect(web, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
                     if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(d) = true;
                   }),
                   &geladen);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(web),
                            "<input id=f value='Text der Seite' autofocus>"
                            "<script>document.getElementById('f').focus()</script>",
                            "about:blank");
  ASSERT_TRUE(laufenBis([&] { return geladen; }, std::chrono::seconds(30)));
  gtk_widget_grab_focus(web);

  ASSERT_TRUE(bearbeiten(web, Bearbeitung::allesAuswaehlen));
  ASSERT_TRUE(bearbeiten(web, Bearbeitung::kopieren));
  ASSERT_TRUE(laufenBis([&] { return ablageText() == "Text der Seite"; }, std::chrono::seconds(10))) << ablageText();
  gtk_widget_destroy(fenster);
}

}  // namespace
}  // namespace vyn
