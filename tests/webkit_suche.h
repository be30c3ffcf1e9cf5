// The web view inside a GTK widget tree, for tests and benchmarks that run scripts in a page of the
// program's own windows. Main thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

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

}  // namespace vyn::test
