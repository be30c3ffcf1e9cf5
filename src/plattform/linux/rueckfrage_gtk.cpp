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

constexpr const char* programmName = "VYN Remote macOS";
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

// The callback of one file panel, owned by the panel's signal handler and released with it.
struct Waehler {
  std::function<void(std::vector<std::string>)> gewaehlt;
};

void gewaehltAntwort(GtkDialog* dialog, gint antwort, gpointer daten) {
  auto* waehler = static_cast<Waehler*>(daten);
  auto aufruf = std::exchange(waehler->gewaehlt, nullptr);
  std::vector<std::string> pfade;
  if (antwort == GTK_RESPONSE_ACCEPT) {
    GSList* liste = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* e = liste; e; e = e->next) {
      pfade.emplace_back(static_cast<const char*>(e->data));
      g_free(e->data);
    }
    g_slist_free(liste);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (aufruf && antwort == GTK_RESPONSE_ACCEPT && !pfade.empty()) aufruf(std::move(pfade));
}

void waehlerFreigeben(gpointer daten, GClosure*) { std::unique_ptr<Waehler>(static_cast<Waehler*>(daten)); }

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
      gtk_window_present(fenster);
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

  void dateienWaehlen(std::string knopf, std::string abbrechenText,
                      std::function<void(std::vector<std::string>)> gewaehlt) override {
    nurHauptthread();
    GtkWidget* dialog = gtk_file_chooser_dialog_new(programmName, nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr,
                                                    nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), TRUE);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
    GtkWidget* abbrechen = gtk_dialog_add_button(GTK_DIALOG(dialog), abbrechenText.c_str(),
                                                 GTK_RESPONSE_CANCEL);
    GtkWidget* senden = gtk_dialog_add_button(GTK_DIALOG(dialog), knopf.c_str(), GTK_RESPONSE_ACCEPT);
    gtk_button_set_use_underline(GTK_BUTTON(abbrechen), FALSE);
    gtk_button_set_use_underline(GTK_BUTTON(senden), FALSE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    auto geber = std::make_unique<Waehler>(Waehler{std::move(gewaehlt)});
    g_signal_connect_data(dialog, "response", G_CALLBACK(gewaehltAntwort), geber.release(), waehlerFreigeben,
                          static_cast<GConnectFlags>(0));
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
  }
};

}  // namespace

std::shared_ptr<Rueckfrage> gtkRueckfrage() { return std::make_shared<GtkRueckfrage>(); }

}  // namespace vyn
