// Web windows on WebKitGTK 4.1 and GTK 3: each window a GtkApplicationWindow of the given application
// (so its menu bar and accelerators reach the window), its view a WebKitWebView of one shared web
// context on which the program's scheme is registered once. Main thread.
#pragma once

#include <memory>

#include "plattform/web_ansicht.h"

typedef struct _GtkApplication GtkApplication;

namespace vyn {

// The application must outlive every window made; the program passes its own, tests a non-unique one.
std::shared_ptr<WebAnsichten> webkitAnsichten(GtkApplication* anwendung);

}  // namespace vyn
