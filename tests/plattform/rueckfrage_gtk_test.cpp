// The accept prompt's GTK alert, the call for attention and the panel that chooses files to send, on a
// private Xvfb display.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros would clash with its names.
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "plattform/linux/linux_dienste.h"
#include "glib_warten.h"
#include "testordner.h"
#include "gtk_anzeige.h"
#include "xvfb.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

using test::laufenBis;

// The visible top-level window of that type, if there is one.
gpointer offenesFenster(GType typ) {
  gpointer gefunden = nullptr;
  GList* liste = gtk_window_list_toplevels();
  for (GList* e = liste; e; e = e->next) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(e->data, typ) && gtk_widget_get_visible(GTK_WIDGET(e->data))) gefunden = e->data;
  }
  g_list_free(liste);
  return gefunden;
}

GtkMessageDialog* offenerDialog() { return static_cast<GtkMessageDialog*>(offenesFenster(GTK_TYPE_MESSAGE_DIALOG)); }

GtkFileChooserDialog* offenesPanel() {
  return static_cast<GtkFileChooserDialog*>(offenesFenster(GTK_TYPE_FILE_CHOOSER_DIALOG));
}

// The list of files in the panel (the first tree view inside it that has a model).
GtkTreeView* dateiliste(GtkWidget* w) {
  if (GTK_IS_TREE_VIEW(w) && gtk_widget_get_visible(w) && gtk_tree_view_get_model(GTK_TREE_VIEW(w))) {
    return GTK_TREE_VIEW(w);
  }
  if (!GTK_IS_CONTAINER(w)) return nullptr;
  GtkTreeView* gefunden = nullptr;
  GList* kinder = gtk_container_get_children(GTK_CONTAINER(w));
  for (GList* k = kinder; k && !gefunden; k = k->next) gefunden = dateiliste(GTK_WIDGET(k->data));
  g_list_free(kinder);
  return gefunden;
}

std::string knopfText(gpointer dialog, int antwort) {
  GtkWidget* knopf = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), antwort);
  return knopf ? gtk_button_get_label(GTK_BUTTON(knopf)) : "";
}

struct RueckfrageGtk : testing::Test {
  static inline std::unique_ptr<test::PrivatesXvfb> xvfb;

  static void SetUpTestSuite() {
    xvfb = test::gtkAufXvfb(640, 480);
    ASSERT_TRUE(xvfb);
  }
  static void TearDownTestSuite() { xvfb.reset(); }

  std::shared_ptr<Rueckfrage> rueckfrage = gtkRueckfrage();
};

TEST_F(RueckfrageGtk, ShowsAPeersNameAsPlainTextAndTheFirstButtonAllows) {
  const std::string name = "<b>Eve</b> & <span size='99999'>Co</span>";
  int antworten = 0;
  std::optional<bool> ja;
  rueckfrage->stellen({name + " möchte sich verbinden", "Der Helfer sieht deinen Bildschirm.", "Erlauben", "Ablehnen"},
                      [&](bool a) {
                        ++antworten;
                        ja = a;
                      });
  ASSERT_TRUE(laufenBis([] { return offenerDialog() != nullptr; }));
  auto* dialog = offenerDialog();
  gchar* text = nullptr;
  gchar* zweiter = nullptr;
  gboolean markup = TRUE, zweiterMarkup = TRUE;
  g_object_get(dialog, "text", &text, "use-markup", &markup, "secondary-text", &zweiter, "secondary-use-markup",
               &zweiterMarkup, nullptr);
  EXPECT_EQ(std::string(text), name + " möchte sich verbinden");
  EXPECT_EQ(std::string(zweiter), "Der Helfer sieht deinen Bildschirm.");
  EXPECT_FALSE(markup);
  EXPECT_FALSE(zweiterMarkup);
  g_free(text);
  g_free(zweiter);
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "VYN Remote macOS");
  EXPECT_EQ(knopfText(dialog, GTK_RESPONSE_ACCEPT), "Erlauben");
  EXPECT_EQ(knopfText(dialog, GTK_RESPONSE_REJECT), "Ablehnen");

  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(laufenBis([&] { return antworten > 0; }));
  EXPECT_EQ(ja, std::optional<bool>(true));
  EXPECT_TRUE(laufenBis([] { return offenerDialog() == nullptr; }));
  EXPECT_EQ(antworten, 1);
}

TEST_F(RueckfrageGtk, ClosingTheAlertDeclines) {
  std::optional<bool> ja;
  rueckfrage->stellen({"Anna möchte sich verbinden", "x", "Erlauben", "Ablehnen"}, [&](bool a) { ja = a; });
  ASSERT_TRUE(laufenBis([] { return offenerDialog() != nullptr; }));
  gtk_window_close(GTK_WINDOW(offenerDialog()));
  ASSERT_TRUE(laufenBis([&] { return ja.has_value(); }));
  EXPECT_FALSE(*ja);

  ja.reset();
  rueckfrage->stellen({"Anna möchte sich verbinden", "x", "Erlauben", "Ablehnen"}, [&](bool a) { ja = a; });
  ASSERT_TRUE(laufenBis([] { return offenerDialog() != nullptr; }));
  gtk_dialog_response(GTK_DIALOG(offenerDialog()), GTK_RESPONSE_REJECT);
  ASSERT_TRUE(laufenBis([&] { return ja.has_value(); }));
  EXPECT_FALSE(*ja);
}

TEST_F(RueckfrageGtk, AWithdrawnAlertClosesWithoutAnAnswer) {
  int antworten = 0;
  auto zuruecknehmen =
      rueckfrage->stellen({"Anna möchte sich verbinden", "x", "Erlauben", "Ablehnen"}, [&](bool) { ++antworten; });
  ASSERT_TRUE(laufenBis([] { return offenerDialog() != nullptr; }));
  zuruecknehmen();
  EXPECT_TRUE(laufenBis([] { return offenerDialog() == nullptr; }));
  zuruecknehmen();  // a second time, with the dialog gone, does nothing
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(antworten, 0);

  // Withdrawing after the user answered changes nothing, even once the handle outlives the dialog.
  auto spaet = rueckfrage->stellen({"Bert möchte sich verbinden", "x", "Erlauben", "Ablehnen"},
                                   [&](bool) { ++antworten; });
  ASSERT_TRUE(laufenBis([] { return offenerDialog() != nullptr; }));
  gtk_dialog_response(GTK_DIALOG(offenerDialog()), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(laufenBis([&] { return antworten == 1; }));
  spaet();
  EXPECT_EQ(antworten, 1);
}

TEST_F(RueckfrageGtk, CallsVisibleWindowsUntilTheyHaveTheFocus) {
  GtkWidget* fenster = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* versteckt = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(fenster);
  ASSERT_TRUE(laufenBis([&] { return gtk_widget_get_mapped(fenster); }));
  rueckfrage->aufmerksamkeitWecken();
  EXPECT_TRUE(gtk_window_get_urgency_hint(GTK_WINDOW(fenster)));
  EXPECT_FALSE(gtk_window_get_urgency_hint(GTK_WINDOW(versteckt)));

  GdkEvent* fokus = gdk_event_new(GDK_FOCUS_CHANGE);
  fokus->focus_change.in = TRUE;
  fokus->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(fenster)));
  gtk_widget_send_focus_change(fenster, fokus);
  gdk_event_free(fokus);
  EXPECT_FALSE(gtk_window_get_urgency_hint(GTK_WINDOW(fenster)));

  // A window that has the focus already needs no call.
  ASSERT_TRUE(gtk_window_is_active(GTK_WINDOW(fenster)));
  rueckfrage->aufmerksamkeitWecken();
  EXPECT_FALSE(gtk_window_get_urgency_hint(GTK_WINDOW(fenster)));
  gtk_widget_destroy(fenster);
  gtk_widget_destroy(versteckt);
}

TEST_F(RueckfrageGtk, TheFilePanelChoosesSeveralFilesAndACancelSendsNothing) {
  const auto ordner = test::wurzel() / "panel";
  std::filesystem::create_directories(ordner);
  for (const char* name : {"eins.txt", "zwei.pdf"}) std::ofstream(ordner / name) << name;

  std::vector<std::vector<std::string>> gewaehlt;
  rueckfrage->dateienWaehlen("Senden", "Abbrechen", [&](std::vector<std::string> p) { gewaehlt.push_back(p); });
  ASSERT_TRUE(laufenBis([] { return offenesPanel() != nullptr; }));
  auto* panel = offenesPanel();
  auto* waehler = GTK_FILE_CHOOSER(panel);
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(panel)));
  EXPECT_EQ(gtk_file_chooser_get_action(waehler), GTK_FILE_CHOOSER_ACTION_OPEN);  // files, never folders
  EXPECT_TRUE(gtk_file_chooser_get_select_multiple(waehler));
  EXPECT_EQ(knopfText(panel, GTK_RESPONSE_ACCEPT), "Senden");
  EXPECT_EQ(knopfText(panel, GTK_RESPONSE_CANCEL), "Abbrechen");
  const auto anzahl = [&] {
    GSList* liste = gtk_file_chooser_get_filenames(waehler);
    const auto n = g_slist_length(liste);
    g_slist_free_full(liste, g_free);
    return n;
  };
  // The panel loads a folder in the background; once both files are listed the user selects them all.
  ASSERT_TRUE(gtk_file_chooser_set_current_folder(waehler, ordner.c_str()));
  GtkTreeView* liste = nullptr;
  ASSERT_TRUE(laufenBis([&] {
    liste = dateiliste(GTK_WIDGET(panel));
    return liste && gtk_tree_model_iter_n_children(gtk_tree_view_get_model(liste), nullptr) == 2;
  }));
  gtk_tree_selection_select_all(gtk_tree_view_get_selection(liste));
  ASSERT_TRUE(laufenBis([&] { return anzahl() == 2; })) << anzahl();
  gtk_dialog_response(GTK_DIALOG(panel), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(laufenBis([&] { return !gewaehlt.empty(); }));
  ASSERT_EQ(gewaehlt.size(), 1u);
  auto pfade = gewaehlt[0];
  std::sort(pfade.begin(), pfade.end());
  EXPECT_EQ(pfade, (std::vector<std::string>{(ordner / "eins.txt").string(), (ordner / "zwei.pdf").string()}));
  EXPECT_TRUE(laufenBis([] { return offenesPanel() == nullptr; }));

  rueckfrage->dateienWaehlen("Send", "Cancel", [&](std::vector<std::string> p) { gewaehlt.push_back(p); });
  ASSERT_TRUE(laufenBis([] { return offenesPanel() != nullptr; }));
  gtk_dialog_response(GTK_DIALOG(offenesPanel()), GTK_RESPONSE_CANCEL);
  EXPECT_TRUE(laufenBis([] { return offenesPanel() == nullptr; }));
  EXPECT_EQ(gewaehlt.size(), 1u);
}

TEST(X11FreigabenWayland, AWaylandSessionCannotShowTheScreenButCanStillControl) {
  test::PrivatesXvfb xvfb(640, 480);
  ASSERT_TRUE(xvfb.laeuft());
  auto freigaben = x11Freigaben(xvfb.name(), true);
  EXPECT_FALSE(freigaben->bildschirmFrei());
  EXPECT_TRUE(freigaben->steuerungFrei());
  struct Fall {
    const char* art;
    const char* anzeige;
    bool wayland;
  };
  const Fall faelle[] = {{"x11", nullptr, false}, {"wayland", nullptr, true}, {nullptr, "wayland-0", true},
                         {"x11", "", false},      {nullptr, nullptr, false}, {"tty", nullptr, false}};
  for (const auto& f : faelle) {
    EXPECT_EQ(waylandSitzung(f.art, f.anzeige), f.wayland) << (f.art ? f.art : "-") << " " << (f.anzeige ? f.anzeige : "-");
  }
}

}  // namespace
}  // namespace vyn
