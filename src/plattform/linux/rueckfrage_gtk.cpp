#include <gtk/gtk.h>

#include <memory>
#include <utility>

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

void geberFreigeben(gpointer daten, GClosure*) { std::unique_ptr<Antwortgeber>(static_cast<Antwortgeber*>(daten)); }

// GTK message dialogs. The texts go in through "%s", so a peer's name with angle brackets or
// ampersands shows as it is and can never become markup.
class GtkRueckfrage final : public Rueckfrage {
 public:
  void aufmerksamkeitWecken() override {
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

  void stellen(Frage frage, std::function<void(bool)> antwort) override {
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
  }
};

}  // namespace

std::shared_ptr<Rueckfrage> gtkRueckfrage() { return std::make_shared<GtkRueckfrage>(); }

}  // namespace vyn
