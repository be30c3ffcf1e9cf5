#include <gtk/gtk.h>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "plattform/hauptschleife.h"
#include "plattform/linux/linux_dienste.h"

namespace vyn {

namespace {

// Text forms asked of another program, best first; the last one is Latin-1.
constexpr std::array<const char*, 3> textZiele = {"UTF8_STRING", "text/plain;charset=utf-8", "STRING"};

struct WidgetZerstoeren {
  void operator()(GtkWidget* w) const { gtk_widget_destroy(w); }
};
using Widget = std::unique_ptr<GtkWidget, WidgetZerstoeren>;

struct GFrei {
  void operator()(void* p) const { g_free(p); }
};

struct TabelleFrei {
  int anzahl;
  void operator()(GtkTargetEntry* t) const { gtk_target_table_free(t, anzahl); }
};

// The clipboard on GTK's main loop. Another program's copy is noticed through the selection owner
// change, read on the main thread without waiting (each read has a window of its own and a time
// limit), and then published together with a new counter. Reading (`zahl`, `stand`) works from any
// thread on the cache; `setzen` from any thread stands at once and takes the selection on the main
// thread. Made and destroyed on the main thread.
class GtkZwischenablage final : public Zwischenablage, public std::enable_shared_from_this<GtkZwischenablage> {
 public:
  explicit GtkZwischenablage(std::chrono::milliseconds frist) : frist_(frist) {}

  ~GtkZwischenablage() override {
    abrufe_.clear();
    if (!ablage_) return;
    g_signal_handler_disconnect(ablage_, wechselSignal_);
    if (eigen_) gtk_clipboard_clear(ablage_);
  }

  // Main thread, once the display is open.
  void einrichten() {
    GdkDisplay* anzeige = gdk_display_get_default();
    if (!anzeige) return;
    ablage_ = gtk_clipboard_get_for_display(anzeige, GDK_SELECTION_CLIPBOARD);
    wechselSignal_ = g_signal_connect(ablage_, "owner-change", G_CALLBACK(&GtkZwischenablage::besitzerWechsel), this);
    // What is on the clipboard already counts as the first state.
    lesen();
  }

  std::int64_t zahl() const override { return speicher_.zahl(); }
  AblageStand stand(std::size_t grenze) const override { return speicher_.stand(grenze); }

  std::int64_t setzen(const std::string& text) override {
    const std::int64_t zahl = speicher_.eigenerText(text);
    auto& schleife = Hauptschleife::gemeinsam();
    if (schleife.istHauptthread()) {
      besitzen(text);
    } else {
      schleife.posten([selbst = weak_from_this(), text] {
        if (auto s = selbst.lock()) s->besitzen(text);
      });
    }
    return zahl;
  }

 private:
  // One read of another program's text: a window that receives the answer, and the text form asked.
  struct Abruf {
    GtkZwischenablage* besitzer;
    std::uint64_t ticket;
    Widget fenster;
    std::size_t ziel = 0;
  };

  void besitzen(const std::string& text) {
    if (!ablage_) return;
    GtkTargetList* liste = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(liste, 0);
    int anzahl = 0;
    GtkTargetEntry* roh = gtk_target_table_new_from_list(liste, &anzahl);
    gtk_target_list_unref(liste);
    std::unique_ptr<GtkTargetEntry, TabelleFrei> tabelle(roh, TabelleFrei{anzahl});
    // Taking it over from ourselves calls `freigeben` for the old text first; the flag is set after.
    if (gtk_clipboard_set_with_data(ablage_, tabelle.get(), static_cast<guint>(anzahl),
                                    &GtkZwischenablage::liefern, &GtkZwischenablage::freigeben, this)) {
      eigenerText_ = text;
      eigen_ = true;
    }
  }

  static void liefern(GtkClipboard*, GtkSelectionData* daten, guint, gpointer selbst) {
    const std::string& text = static_cast<GtkZwischenablage*>(selbst)->eigenerText_;
    gtk_selection_data_set_text(daten, text.data(), static_cast<gint>(text.size()));
  }

  static void freigeben(GtkClipboard*, gpointer selbst) { static_cast<GtkZwischenablage*>(selbst)->eigen_ = false; }

  static void besitzerWechsel(GtkClipboard*, GdkEvent*, gpointer selbst) {
    auto* s = static_cast<GtkZwischenablage*>(selbst);
    // Our own taking of the selection is already in the cache.
    if (!s->eigen_) s->lesen();
  }

  void lesen() {
    const std::uint64_t ticket = speicher_.aenderungBeginnt();
    auto abruf = std::make_unique<Abruf>(Abruf{this, ticket, Widget(gtk_invisible_new()), 0});
    gtk_widget_realize(abruf->fenster.get());
    g_signal_connect(abruf->fenster.get(), "selection-received", G_CALLBACK(&GtkZwischenablage::empfangen), abruf.get());
    Abruf& a = *abruf;
    abrufe_[ticket] = std::move(abruf);
    anfragen(a);
    // A program that never answers must not leave the clipboard unread: after the limit the read
    // counts as finding no text, and its window goes (which ends GTK's wait for the answer).
    Hauptschleife::gemeinsam().spaeter(frist_, [selbst = weak_from_this(), ticket] {
      if (auto s = selbst.lock(); s && s->abrufe_.erase(ticket)) s->speicher_.aenderungFertig(ticket, std::nullopt);
    });
  }

  void anfragen(Abruf& a) {
    if (!gtk_selection_convert(a.fenster.get(), GDK_SELECTION_CLIPBOARD, gdk_atom_intern_static_string(textZiele[a.ziel]),
                               GDK_CURRENT_TIME)) {
      fertig(a.ticket, std::nullopt);
    }
  }

  static void empfangen(GtkWidget*, GtkSelectionData* daten, guint, gpointer roh) {
    auto& a = *static_cast<Abruf*>(roh);
    GtkZwischenablage& s = *a.besitzer;
    if (!s.speicher_.aktuell(a.ticket)) return s.fertig(a.ticket, std::nullopt);
    const gint laenge = gtk_selection_data_get_length(daten);
    // Some owners answer every request with what they hold; only the form asked for is text.
    const bool gefragteForm =
        gtk_selection_data_get_data_type(daten) == gdk_atom_intern_static_string(textZiele[a.ziel]);
    if (laenge < 0 || !gefragteForm) {
      // This form is not offered: ask for the next one, or there is no text.
      if (++a.ziel < textZiele.size()) return s.anfragen(a);
      return s.fertig(a.ticket, std::nullopt);
    }
    std::optional<std::string> text;
    if (a.ziel + 1 < textZiele.size()) {
      // UTF-8 as sent, byte for byte (line ends included); invalid sequences are replaced.
      const auto* bytes = reinterpret_cast<const gchar*>(gtk_selection_data_get_data(daten));
      const auto n = static_cast<std::size_t>(laenge);
      if (!bytes || g_utf8_validate_len(bytes, n, nullptr)) {
        text = std::string(bytes ? bytes : "", bytes ? n : 0);
      } else {
        std::unique_ptr<gchar, GFrei> gueltig(g_utf8_make_valid(bytes, laenge));
        text = std::string(gueltig.get());
      }
    } else if (std::unique_ptr<guchar, GFrei> umgewandelt{gtk_selection_data_get_text(daten)}) {
      text = reinterpret_cast<const char*>(umgewandelt.get());
    }
    s.fertig(a.ticket, std::move(text));
  }

  // Records the read and lets its window go once GTK has left the signal that delivered it.
  void fertig(std::uint64_t ticket, std::optional<std::string> text) {
    speicher_.aenderungFertig(ticket, std::move(text));
    Hauptschleife::gemeinsam().posten([selbst = weak_from_this(), ticket] {
      if (auto s = selbst.lock()) s->abrufe_.erase(ticket);
    });
  }

  const std::chrono::milliseconds frist_;
  AblageSpeicher speicher_;
  // Main thread only from here on.
  GtkClipboard* ablage_ = nullptr;
  gulong wechselSignal_ = 0;
  bool eigen_ = false;
  std::string eigenerText_;
  std::map<std::uint64_t, std::unique_ptr<Abruf>> abrufe_;
};

}  // namespace

std::shared_ptr<Zwischenablage> gtkZwischenablage(std::chrono::milliseconds frist) {
  auto ablage = std::make_shared<GtkZwischenablage>(frist);
  auto& schleife = Hauptschleife::gemeinsam();
  if (schleife.istHauptthread() && gdk_display_get_default()) {
    ablage->einrichten();
  } else {
    // Set up once the main loop runs, which is after the program opened its display.
    schleife.posten([schwach = std::weak_ptr<GtkZwischenablage>(ablage)] {
      if (auto a = schwach.lock()) a->einrichten();
    });
  }
  return ablage;
}

}  // namespace vyn
