// The help window "VYN Remote macOS – Hilfe bekommen": made once, fixed in size, centred, hidden when
// closed and shown again on every call. It frames the native help view; until that view exists it
// holds the request card, which answers the host service's waiting prompt. Main thread.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "basis/beobachtbar.h"

namespace vyn {

class Dienst;

class Infofenster final {
 public:
  static constexpr const char* titel = "VYN Remote macOS \u2013 Hilfe bekommen";

  // With `anwendung` the window belongs to the application, so its accelerators work in it too.
  explicit Infofenster(Dienst& dienst, GtkApplication* anwendung = nullptr);
  ~Infofenster();
  Infofenster(const Infofenster&) = delete;
  Infofenster& operator=(const Infofenster&) = delete;

  // Shows the window, brings it to the front and gives it the focus.
  void zeigen();
  void minimieren();
  bool sichtbar() const;
  GtkWindow* fenster() const { return GTK_WINDOW(fenster_); }

  // The request card's parts, for tests: its text and buttons.
  GtkWidget* karte() const { return karte_; }
  GtkLabel* kartenText() const { return GTK_LABEL(kartenText_); }
  GtkButton* ablehnen() const { return GTK_BUTTON(ablehnen_); }
  GtkButton* erlauben() const { return GTK_BUTTON(erlauben_); }

 private:
  void karteZeigen(const std::optional<std::string>& anfrage);
  void texteSetzen();

  Dienst& dienst_;
  GtkWidget* fenster_;
  GtkWidget* karte_;
  GtkWidget* kartenText_;
  GtkWidget* hinweis_;
  GtkWidget* ablehnen_;
  GtkWidget* erlauben_;
  Abo anfrageAbo_;
  Abo spracheAbo_;
};

}  // namespace vyn
