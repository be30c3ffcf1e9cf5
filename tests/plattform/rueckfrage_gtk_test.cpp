// The accept prompt's GTK alert, the call for attention and the file panels (files to send, a file to
// save, a folder), on a private Xvfb display.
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
#include <utility>
#include <vector>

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
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "VYN Remote");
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

// What a panel handed its caller: each call of its callback, in order.
struct PanelErgebnis {
  std::vector<std::vector<std::string>> aufrufe;
  std::function<void(std::vector<std::string>)> rueckruf() {
    return [this](std::vector<std::string> p) { aufrufe.push_back(std::move(p)); };
  }
};

// Answers GTK's own question about replacing a file, which runs in a main loop of its own, from
// inside that loop.
gboolean ersetzenBestaetigen(gpointer antwort) {
  auto* frage = offenerDialog();
  if (!frage) return G_SOURCE_CONTINUE;
  gtk_dialog_response(GTK_DIALOG(frage), GPOINTER_TO_INT(antwort));
  return G_SOURCE_REMOVE;
}

Panel zipSichern(const std::filesystem::path& ordner) {
  Panel p;
  p.art = PanelArt::sichern;
  p.titel = "Einstellungen sichern";
  p.knopf = "Sichern";
  p.abbrechen = "Abbrechen";
  p.filter = {{"ZIP", {"*.zip"}}};
  p.startordner = ordner;
  p.vorschlag = "VYN Remote macOS Einstellungen 17.12.2026.zip";
  p.endung = ".zip";
  return p;
}

TEST_F(RueckfrageGtk, TheSavePanelProposesANameInItsFolderAndBelongsToItsWindow) {
  const auto ordner = test::wurzel() / "sichern";
  std::filesystem::create_directories(ordner);
  GtkWidget* eltern = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(eltern);
  auto panel = zipSichern(ordner);
  panel.eltern = eltern;
  PanelErgebnis ergebnis;
  rueckfrage->panelZeigen(panel, ergebnis.rueckruf());
  ASSERT_TRUE(laufenBis([] { return offenesPanel() != nullptr; }));
  auto* dialog = offenesPanel();
  auto* waehler = GTK_FILE_CHOOSER(dialog);
  EXPECT_EQ(gtk_file_chooser_get_action(waehler), GTK_FILE_CHOOSER_ACTION_SAVE);
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(eltern));
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "Einstellungen sichern");
  EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(waehler));
  EXPECT_EQ(knopfText(dialog, GTK_RESPONSE_ACCEPT), "Sichern");
  gchar* name = gtk_file_chooser_get_current_name(waehler);
  EXPECT_STREQ(name, "VYN Remote macOS Einstellungen 17.12.2026.zip");
  g_free(name);
  // The filter matches the ending whatever its case.
  GtkFileFilter* filter = gtk_file_chooser_get_filter(waehler);
  ASSERT_NE(filter, nullptr);
  EXPECT_STREQ(gtk_file_filter_get_name(filter), "ZIP");
  for (const auto& [datei, passt] : {std::pair{"a.zip", true}, {"B.ZIP", true}, {"c.zip.txt", false}}) {
    GtkFileFilterInfo info{};
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = datei;
    EXPECT_EQ(gtk_file_filter_filter(filter, &info), passt) << datei;
  }
  ASSERT_TRUE(laufenBis([&] {
    gchar* jetzt = gtk_file_chooser_get_current_folder(waehler);
    const bool da = jetzt && ordner == jetzt;
    g_free(jetzt);
    return da;
  }));

  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(laufenBis([&] { return !ergebnis.aufrufe.empty(); }));
  EXPECT_EQ(ergebnis.aufrufe,
            (std::vector<std::vector<std::string>>{{(ordner / "VYN Remote macOS Einstellungen 17.12.2026.zip").string()}}));
  EXPECT_TRUE(laufenBis([] { return offenesPanel() == nullptr; }));

  // A parent that goes while its panel is open takes the panel with it, and the caller hears of it.
  rueckfrage->panelZeigen(panel, ergebnis.rueckruf());
  ASSERT_TRUE(laufenBis([] { return offenesPanel() != nullptr; }));
  gtk_widget_destroy(eltern);
  EXPECT_TRUE(laufenBis([] { return offenesPanel() == nullptr; }));
  ASSERT_EQ(ergebnis.aufrufe.size(), 2u);
  EXPECT_TRUE(ergebnis.aufrufe[1].empty());
}

TEST_F(RueckfrageGtk, ANameWithoutItsEndingGetsItAndReplacingThatFileIsAskedFirst) {
  const auto ordner = test::wurzel() / "endung";
  std::filesystem::create_directories(ordner);
  std::ofstream(ordner / "bericht.zip") << "alt";
  struct Fall {
    const char* eingabe;
    int antwortAufFrage;  // 0: no question expected
    const char* erwartet;  // empty: no path
  };
  const Fall faelle[] = {
      {"neu", 0, "neu.zip"},
      {"NEU2.ZIP", 0, "NEU2.ZIP"},
      {"bericht", GTK_RESPONSE_ACCEPT, "bericht.zip"},  // the completed name exists: asked, replaced
      {"bericht", GTK_RESPONSE_CANCEL, ""},             // asked, kept: the panel stays open
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.eingabe);
    PanelErgebnis ergebnis;
    rueckfrage->panelZeigen(zipSichern(ordner), ergebnis.rueckruf());
    ASSERT_TRUE(laufenBis([] { return offenesPanel() != nullptr; }));
    auto* dialog = offenesPanel();
    auto* waehler = GTK_FILE_CHOOSER(dialog);
    ASSERT_TRUE(laufenBis([&] {
      gchar* jetzt = gtk_file_chooser_get_current_folder(waehler);
      const bool da = jetzt && ordner == jetzt;
      g_free(jetzt);
      return da;
    }));
    gtk_file_chooser_set_current_name(waehler, f.eingabe);
    guint frage = f.antwortAufFrage ? g_timeout_add(20, ersetzenBestaetigen, GINT_TO_POINTER(f.antwortAufFrage)) : 0;
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    if (*f.erwartet) {
      ASSERT_TRUE(laufenBis([&] { return !ergebnis.aufrufe.empty(); }));
      EXPECT_EQ(ergebnis.aufrufe, (std::vector<std::vector<std::string>>{{(ordner / f.erwartet).string()}}));
      EXPECT_TRUE(laufenBis([] { return offenesPanel() == nullptr; }));
    } else {
      // The question was answered "keep"; the panel is still there, unanswered, until cancelled.
      laufenBis([] { return false; }, std::chrono::milliseconds(300));
      EXPECT_TRUE(ergebnis.aufrufe.empty());
      ASSERT_NE(offenesPanel(), nullptr);
      gtk_dialog_response(GTK_DIALOG(offenesPanel()), GTK_RESPONSE_CANCEL);
      ASSERT_TRUE(laufenBis([&] { return !ergebnis.aufrufe.empty(); }));
      EXPECT_EQ(ergebnis.aufrufe, (std::vector<std::vector<std::string>>{{}}));
    }
    if (frage) g_source_remove_by_user_data(GINT_TO_POINTER(f.antwortAufFrage));
    EXPECT_TRUE(laufenBis([] { return offenesPanel() == nullptr && offenerDialog() == nullptr; }));
  }
}

TEST_F(RueckfrageGtk, TheFolderPanelChoosesOneFolderAndClosingItAnswersWithNothing) {
  const auto ordner = test::wurzel() / "ordnerwahl";
  std::filesystem::create_directories(ordner / "ziel");
  Panel panel;
  panel.art = PanelArt::ordner;
  panel.knopf = "Auswählen";
  panel.abbrechen = "Abbrechen";
  panel.startordner = ordner;
  PanelErgebnis ergebnis;
  rueckfrage->panelZeigen(panel, ergebnis.rueckruf());
  ASSERT_TRUE(laufenBis([] { return offenesPanel() != nullptr; }));
  auto* waehler = GTK_FILE_CHOOSER(offenesPanel());
  EXPECT_EQ(gtk_file_chooser_get_action(waehler), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  EXPECT_FALSE(gtk_file_chooser_get_select_multiple(waehler));
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(offenesPanel()))), "VYN Remote");
  ASSERT_TRUE(gtk_file_chooser_select_filename(waehler, (ordner / "ziel").c_str()));
  ASSERT_TRUE(laufenBis([&] {
    gchar* gewaehlt = gtk_file_chooser_get_filename(waehler);
    const bool da = gewaehlt && (ordner / "ziel") == gewaehlt;
    g_free(gewaehlt);
    return da;
  }));
  gtk_dialog_response(GTK_DIALOG(offenesPanel()), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(laufenBis([&] { return !ergebnis.aufrufe.empty(); }));
  EXPECT_EQ(ergebnis.aufrufe, (std::vector<std::vector<std::string>>{{(ordner / "ziel").string()}}));

  rueckfrage->panelZeigen(panel, ergebnis.rueckruf());
  ASSERT_TRUE(laufenBis([] { return offenesPanel() != nullptr; }));
  gtk_window_close(GTK_WINDOW(offenesPanel()));
  ASSERT_TRUE(laufenBis([&] { return ergebnis.aufrufe.size() == 2; }));
  EXPECT_TRUE(ergebnis.aufrufe[1].empty());
  EXPECT_TRUE(laufenBis([] { return offenesPanel() == nullptr; }));
  laufenBis([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(ergebnis.aufrufe.size(), 2u);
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
