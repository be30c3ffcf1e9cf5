#include "fenster/statussymbol.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cassert>

#include "basis/programm.h"
#include "plattform/hauptschleife.h"

namespace vyn {

namespace {

constexpr const char* aktionMarke = "vyn-aktion";

void gewaehlt(GtkMenuItem* punkt, gpointer daten) {
  auto* aktionen = static_cast<GActionGroup*>(daten);
  const auto* aktion = static_cast<const char*>(g_object_get_data(G_OBJECT(punkt), aktionMarke));
  if (aktion && g_action_group_has_action(aktionen, aktion)) g_action_group_activate_action(aktionen, aktion, nullptr);
}

}  // namespace

Statussymbol::Statussymbol(const std::string& kennung, const std::string& symbol,
                           const std::optional<std::filesystem::path>& symbolOrdner, GActionGroup* aktionen)
    : aktionen_(aktionen) {
  assert(Hauptschleife::gemeinsam().istHauptthread());
  anzeiger_ = app_indicator_new(kennung.c_str(), symbol.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (symbolOrdner) app_indicator_set_icon_theme_path(anzeiger_, symbolOrdner->c_str());
  // The title stands in for a tooltip, which StatusNotifier hosts take from it.
  app_indicator_set_title(anzeiger_, Programm::name);
  app_indicator_set_status(anzeiger_, APP_INDICATOR_STATUS_ACTIVE);
}

// The item owns its menu: it takes the menu's reference and drops the old one when a new one comes.
Statussymbol::~Statussymbol() { g_object_unref(anzeiger_); }

void Statussymbol::menueSetzen(const std::vector<MenuePunkt>& punkte) {
  assert(Hauptschleife::gemeinsam().istHauptthread());
  GtkWidget* menue = gtk_menu_new();
  for (const auto& p : punkte) {
    GtkWidget* punkt = p.art == MenuePunkt::Art::trenner ? gtk_separator_menu_item_new()
                                                         : gtk_menu_item_new_with_label(p.titel.c_str());
    if (p.art == MenuePunkt::Art::text) gtk_widget_set_sensitive(punkt, FALSE);
    if (p.art == MenuePunkt::Art::aktion) {
      g_object_set_data_full(G_OBJECT(punkt), aktionMarke, g_strdup(p.aktion.c_str()), g_free);
      g_signal_connect(punkt, "activate", G_CALLBACK(gewaehlt), aktionen_);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menue), punkt);
  }
  gtk_widget_show_all(menue);
  app_indicator_set_menu(anzeiger_, GTK_MENU(menue));
}

}  // namespace vyn
