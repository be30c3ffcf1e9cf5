// The web view inside a GTK widget tree, for tests and benchmarks that run scripts in a page of the
// program's own windows. Main thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "glib_warten.h"

namespace vyn::test {

// The first web view in the tree below `widget`, itself included; nullptr when there is none.
inline WebKitWebView* webAnsichtIn(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  WebKitWebView* gefunden = nullptr;
  GList* kinder = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* k = kinder; k && !gefunden; k = k->next) gefunden = webAnsichtIn(GTK_WIDGET(k->data));
  g_list_free(kinder);
  return gefunden;
}

// The value of an expression in the page as JSON, the main loop turning meanwhile; nothing when it
// threw, gave no JSON value or took longer than ten seconds.
inline std::optional<nlohmann::json> skriptWert(WebKitWebView* web, const std::string& ausdruck) {
  struct Warten {
    bool fertig = false;
    std::optional<nlohmann::json> wert;
  };
  // Shared with the callback, which may come after a timed-out wait.
  auto* warten = new Warten;
  const auto umhuellt = "JSON.stringify((function(){ return (" + ausdruck + "); })())";
  webkit_web_view_evaluate_javascript(
      web, umhuellt.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* quelle, GAsyncResult* ergebnis, gpointer daten) {
        auto* w = static_cast<Warten*>(daten);
        GError* fehler = nullptr;
        JSCValue* wert = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(quelle), ergebnis, &fehler);
        if (wert && jsc_value_is_string(wert)) {
          gchar* text = jsc_value_to_string(wert);
          auto j = nlohmann::json::parse(text, nullptr, false);
          if (!j.is_discarded()) w->wert = std::move(j);
          g_free(text);
        }
        if (wert) g_object_unref(wert);
        if (fehler) g_error_free(fehler);
        w->fertig = true;
      },
      warten);
  if (!laufenBis([&] { return warten->fertig; }, std::chrono::seconds(10))) return std::nullopt;  // left to leak
  auto wert = std::move(warten->wert);
  delete warten;
  return wert;
}

}  // namespace vyn::test
