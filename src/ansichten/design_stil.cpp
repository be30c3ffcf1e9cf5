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
  // The native views' pieces. Sizes in px: a point of the designs is a logical pixel. Adwaita's own
  // button gradients, shadows and text shadows are reset, or they would show through the fills.
  text +=
      ".karte { background-color: @flaeche; border: 1px solid @linie; border-radius: 12px; padding: 16px; }\n"
      ".blatt { background-color: @flaeche; padding: 20px; }\n"
      "headerbar.vyn-leiste { background-color: @hg; background-image: none; border: none; box-shadow: none; }\n"
      "button.vyn-knopf, button.vyn-knopf:hover, button.vyn-knopf:disabled {\n"
      "  background-image: none; box-shadow: none; text-shadow: none; -gtk-icon-shadow: none;\n"
      "  background-color: @flaeche2; color: @text; border: 1px solid @linie; border-radius: 7px;\n"
      "  padding: 6px 12px; min-height: 0; font-size: 12.5px; font-weight: 500; }\n"
      "button.vyn-knopf label, button.vyn-knopf image { color: inherit; }\n"
      "button.vyn-knopf.gefahr { background-color: alpha(@gefahr, 0.25); border-color: alpha(@gefahr, 0.6); }\n"
      // Both flags: the main fill, text and shadow with the danger border.
      "button.vyn-knopf.haupt { background-color: @akzent; color: @akzentText;"
      " box-shadow: 0 0 5px alpha(@akzent, 0.25); }\n"
      "button.vyn-knopf:active { opacity: 0.7; }\n"
      // A choice of segments: the chosen one in the accent, so that it is the one that looks chosen
      // (the desktop theme's checked state is only a shade darker, which reads as "not chosen").
      "button.vyn-segment, button.vyn-segment:hover {\n"
      "  background-image: none; box-shadow: none; text-shadow: none; background-color: @flaeche2;\n"
      "  color: @text2; border: 1px solid @linie; padding: 5px 12px; min-height: 0; font-size: 12.5px; }\n"
      "button.vyn-segment:checked { background-color: @akzent; color: @akzentText; border-color: @akzent; }\n"
      "button.vyn-segment label { color: inherit; }\n"
      "progressbar.vyn-balken progress { background-image: none; background-color: @akzent; border-color: @akzent; }\n"
      "label.vyn-blase { color: @text; font-size: 12.5px; padding: 6px 10px; border-radius: 9px; }\n"
      "label.vyn-blase.eigen { background-color: @auswahl; }\n"
      "label.vyn-blase.helfer { background-color: @flaeche2; }\n"
      "window.vyn-hinweis { background-color: @flaeche; }\n"
      "window.vyn-hinweis.durchsichtig { background-color: transparent; }\n"
      ".hinweis-karte { background-color: @flaeche; border: 1px solid alpha(@akzent, 0.6); border-radius: 12px;"
      " padding: 16px; }\n";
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
