#include "ansichten/design_stil.h"

#include <gtk/gtk.h>

#include <memory>

namespace vyn {

namespace {

struct ObjektFrei {
  void operator()(gpointer objekt) const { g_object_unref(objekt); }
};

void anwenden(GtkCssProvider* anbieter, const Design& design) {
  const auto text = DesignStil::css(design);
  gtk_css_provider_load_from_data(anbieter, text.c_str(), static_cast<gssize>(text.size()), nullptr);
  if (auto* einstellungen = gtk_settings_get_default()) {
    g_object_set(einstellungen, "gtk-application-prefer-dark-theme", design.hell ? FALSE : TRUE, nullptr);
  }
}

}  // namespace

std::string DesignStil::css(const Design& design) {
  std::string text;
  for (const auto& [name, farbe] : design.farbenMitNamen()) {
    text += "@define-color " + std::string(name) + " " + farbe.hex() + ";\n";
  }
  text += "@define-color ok " + Farbe::ok.hex() + ";\n";
  text += "@define-color gefahr " + Farbe::gefahr.hex() + ";\n";
  text += "window { background-color: @hg; color: @text; }\n";
  return text;
}

void DesignStil::einrichten() {
  static std::unique_ptr<GtkCssProvider, ObjektFrei> anbieter;
  static Abo abo;
  if (anbieter) return;
  auto* bildschirm = gdk_screen_get_default();
  if (!bildschirm) return;
  anbieter.reset(gtk_css_provider_new());
  anwenden(anbieter.get(), Design::aktuell());
  // Above the desktop's theme and its settings, below a user's own style sheet.
  gtk_style_context_add_provider_for_screen(bildschirm, GTK_STYLE_PROVIDER(anbieter.get()),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  abo = Design::beiWechsel([](const Design& design) { anwenden(anbieter.get(), design); });
}

}  // namespace vyn
