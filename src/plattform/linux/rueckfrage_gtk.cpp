#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plattform/hauptthread.h"
#include "plattform/linux/linux_dienste.h"

namespace vyn {

namespace {

constexpr const char* programmName = "VYN Remote";
constexpr const char* dringendMarke = "vyn-dringend";

// The answer of one alert, owned by the dialog's signal handler and released with it.
struct Antwortgeber {
  std::function<void(bool)> antwort;
};

// Takes the urgency hint away once the user has come to the window.
gboolean fokusErhalten(GtkWidget* fenster, GdkEvent*, gpointer) {
  gtk_window_set_urgency_hint(GTK_WINDOW(fenster), FALSE);
  return FALSE;
}

void dringendMachen(GtkWindow* fenster) {
  if (!g_object_get_data(G_OBJECT(fenster), dringendMarke)) {
    g_object_set_data(G_OBJECT(fenster), dringendMarke, GINT_TO_POINTER(1));
    g_signal_connect(fenster, "focus-in-event", G_CALLBACK(fokusErhalten), nullptr);
  }
  if (!gtk_window_is_active(fenster)) gtk_window_set_urgency_hint(fenster, TRUE);
}

void beantwortet(GtkDialog* dialog, gint antwort, gpointer daten) {
  auto* geber = static_cast<Antwortgeber*>(daten);
  // The answer is taken before the dialog goes, since destroying it releases `geber`.
  auto aufruf = std::exchange(geber->antwort, nullptr);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (aufruf) aufruf(antwort == GTK_RESPONSE_ACCEPT);
}

// A weak reference that any thread may drop (GWeakRef is thread-safe, unlike a weak pointer).
struct SchwacherDialog {
  explicit SchwacherDialog(GtkWidget* dialog) { g_weak_ref_init(&ref, dialog); }
  ~SchwacherDialog() { g_weak_ref_clear(&ref); }
  SchwacherDialog(const SchwacherDialog&) = delete;
  SchwacherDialog& operator=(const SchwacherDialog&) = delete;
  GWeakRef ref;
};

void geberFreigeben(gpointer daten, GClosure*) { std::unique_ptr<Antwortgeber>(static_cast<Antwortgeber*>(daten)); }

// One open panel: what its caller asked for and the callback it owes, owned by the panel's response
// handler and released with the panel.
struct PanelLauf {
  Panel panel;
  std::function<void(std::vector<std::string>)> fertig;
};

bool endetMitKlein(const std::string& name, const std::string& endung) {
  return name.size() >= endung.size() &&
         g_ascii_strncasecmp(name.c_str() + name.size() - endung.size(), endung.c_str(), endung.size()) == 0;
}

// "*.zip" as "*.[zZ][iI][pP]": GTK matches patterns with case, the user's files come in either.
std::string ohneGrossKlein(const std::string& muster) {
  std::string aus;
  for (char z : muster) {
    if (g_ascii_isalpha(z)) {
      aus += '[';
      aus += g_ascii_tolower(z);
      aus += g_ascii_toupper(z);
      aus += ']';
    } else {
      aus += z;
    }
  }
  return aus;
}

gboolean nochmalBestaetigen(gpointer daten) {
  auto* dialog = static_cast<GtkDialog*>(daten);
  if (gtk_widget_get_visible(GTK_WIDGET(dialog))) gtk_dialog_response(dialog, GTK_RESPONSE_ACCEPT);
  g_object_unref(dialog);
  return G_SOURCE_REMOVE;
}

// Gives the name its ending; true when the name had to change. The panel then confirms anew, so its
// question about an existing file is asked for the name that will be written.
bool endungErgaenzen(GtkDialog* dialog, const std::string& endung) {
  auto* waehler = GTK_FILE_CHOOSER(dialog);
  gchar* roh = gtk_file_chooser_get_current_name(waehler);
  const std::string name = roh ? roh : "";
  g_free(roh);
  if (name.empty() || endetMitKlein(name, endung)) return false;
  gtk_file_chooser_set_current_name(waehler, (name + endung).c_str());
  g_idle_add(nochmalBestaetigen, g_object_ref(dialog));
  return true;
}

void panelAntwort(GtkDialog* dialog, gint antwort, gpointer daten) {
  auto* lauf = static_cast<PanelLauf*>(daten);
  if (antwort == GTK_RESPONSE_ACCEPT && lauf->panel.art == PanelArt::sichern && !lauf->panel.endung.empty() &&
      endungErgaenzen(dialog, lauf->panel.endung)) {
    return;
  }
  std::vector<std::string> pfade;
  if (antwort == GTK_RESPONSE_ACCEPT) {
    GSList* liste = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* e = liste; e; e = e->next) {
      pfade.emplace_back(static_cast<const char*>(e->data));
      g_free(e->data);
    }
    g_slist_free(liste);
  }
  // The callback is taken before the panel goes, since destroying it releases `lauf`.
  auto aufruf = std::exchange(lauf->fertig, nullptr);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (aufruf) aufruf(std::move(pfade));
}

// A panel that goes without an answer (its parent window was destroyed) still tells its caller.
void panelFreigeben(gpointer daten, GClosure*) {
  std::unique_ptr<PanelLauf> lauf(static_cast<PanelLauf*>(daten));
  if (lauf->fertig) std::exchange(lauf->fertig, nullptr)({});
}

GtkFileChooserAction aktion(PanelArt art) {
  switch (art) {
    case PanelArt::sichern:
      return GTK_FILE_CHOOSER_ACTION_SAVE;
    case PanelArt::ordner:
      return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case PanelArt::oeffnen:
      break;
  }
  return GTK_FILE_CHOOSER_ACTION_OPEN;
}

// GTK message dialogs. The texts go in through "%s", so a peer's name with angle brackets or
// ampersands shows as it is and can never become markup.
class GtkRueckfrage final : public Rueckfrage {
 public:
  void aufmerksamkeitWecken() override {
    nurHauptthread();
    GList* liste = gtk_window_list_toplevels();
    for (GList* e = liste; e; e = e->next) {
      auto* fenster = GTK_WINDOW(e->data);
      if (gtk_window_get_window_type(fenster) != GTK_WINDOW_TOPLEVEL || !gtk_widget_get_visible(GTK_WIDGET(fenster))) {
        continue;
      }
      dringendMachen(fenster);
    }
    g_list_free(liste);
  }

  std::function<void()> stellen(Frage frage, std::function<void(bool)> antwort) override {
    nurHauptthread();
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                                               frage.titel.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", frage.text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), programmName);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    // Button labels are ours; without mnemonics an underscore in a translation stays a character.
    GtkWidget* ja = gtk_dialog_add_button(GTK_DIALOG(dialog), frage.ja.c_str(), GTK_RESPONSE_ACCEPT);
    GtkWidget* nein = gtk_dialog_add_button(GTK_DIALOG(dialog), frage.nein.c_str(), GTK_RESPONSE_REJECT);
    gtk_button_set_use_underline(GTK_BUTTON(ja), FALSE);
    gtk_button_set_use_underline(GTK_BUTTON(nein), FALSE);
    auto geber = std::make_unique<Antwortgeber>(Antwortgeber{std::move(antwort)});
    g_signal_connect_data(dialog, "response", G_CALLBACK(beantwortet), geber.release(), geberFreigeben,
                          static_cast<GConnectFlags>(0));
    gtk_widget_show_all(dialog);
    dringendMachen(GTK_WINDOW(dialog));
    gtk_window_present(GTK_WINDOW(dialog));
    // Held weakly: the user may have closed the dialog long before it is withdrawn. Destroying it
    // emits no response, so the answer never runs; the handler's data goes with the dialog.
    auto gehalten = std::make_shared<SchwacherDialog>(dialog);
    return [gehalten] {
      if (auto* offen = static_cast<GObject*>(g_weak_ref_get(&gehalten->ref))) {
        gtk_widget_destroy(GTK_WIDGET(offen));
        g_object_unref(offen);
      }
    };
  }

  void panelZeigen(Panel panel, std::function<void(std::vector<std::string>)> fertig) override {
    nurHauptthread();
    const std::string titel = panel.titel.empty() ? programmName : panel.titel;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(titel.c_str(), nullptr, aktion(panel.art), nullptr, nullptr);
    auto* waehler = GTK_FILE_CHOOSER(dialog);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    if (panel.eltern) {
      gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(panel.eltern));
      gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    }
    gtk_file_chooser_set_local_only(waehler, TRUE);
    gtk_file_chooser_set_select_multiple(waehler, panel.art == PanelArt::oeffnen && panel.mehrere);
    for (const auto& f : panel.filter) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      for (const auto& m : f.muster) gtk_file_filter_add_pattern(filter, ohneGrossKlein(m).c_str());
      gtk_file_chooser_add_filter(waehler, filter);  // takes the floating reference
    }
    if (!panel.startordner.empty()) gtk_file_chooser_set_current_folder(waehler, panel.startordner.c_str());
    if (panel.art == PanelArt::sichern) {
      gtk_file_chooser_set_do_overwrite_confirmation(waehler, panel.ueberschreibenFragen);
      if (!panel.vorschlag.empty()) gtk_file_chooser_set_current_name(waehler, panel.vorschlag.c_str());
    }
    GtkWidget* abbrechen = gtk_dialog_add_button(GTK_DIALOG(dialog), panel.abbrechen.c_str(), GTK_RESPONSE_CANCEL);
    GtkWidget* knopf = gtk_dialog_add_button(GTK_DIALOG(dialog), panel.knopf.c_str(), GTK_RESPONSE_ACCEPT);
    // Button labels are ours; without mnemonics an underscore in a translation stays a character.
    gtk_button_set_use_underline(GTK_BUTTON(abbrechen), FALSE);
    gtk_button_set_use_underline(GTK_BUTTON(knopf), FALSE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    auto lauf = std::make_unique<PanelLauf>(PanelLauf{std::move(panel), std::move(fertig)});
    g_signal_connect_data(dialog, "response", G_CALLBACK(panelAntwort), lauf.release(), panelFreigeben,
                          static_cast<GConnectFlags>(0));
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
  }
};

}  // namespace

std::shared_ptr<Rueckfrage> gtkRueckfrage() { return std::make_shared<GtkRueckfrage>(); }

}  // namespace vyn
