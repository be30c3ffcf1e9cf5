#include "fenster/start.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fenster/app.h"
#include "plattform/linux/ansichtsfenster_gtk.h"
#include "plattform/linux/linux.h"

namespace vyn {

int vynRemoteAusfuehren(int argc, char** argv) {
  // The host needs X11: under Wayland the windows open on XWayland and the permissions say the screen
  // cannot be seen.
  gdk_set_allowed_backends("x11");
  bool imTerminal = false;
  for (int i = 1; i < argc; ++i) imTerminal = imTerminal || std::strcmp(argv[i], "--im-terminal") == 0;
  linuxEinrichten();
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "vyn-remote: keine X11-Anzeige erreichbar (DISPLAY=%s)\n",
                 std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    return 1;
  }
  gtkmmEinrichten();
  // Lives until the process ends: quitting is plain termination, nothing is torn down.
  static App app(imTerminal);
  return app.ausfuehren(argv[0]);
}

}  // namespace vyn
