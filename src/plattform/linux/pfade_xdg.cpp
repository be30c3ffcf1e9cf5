#include <glib.h>

#include "plattform/linux/linux_dienste.h"

namespace vyn {

namespace {

// The XDG base and user folders as GLib reads them (environment and user-dirs.dirs). A user folder
// that is not configured falls back to its usual English name under the home folder.
class XdgPfade final : public Pfade {
 public:
  std::filesystem::path heim() const override { return g_get_home_dir(); }
  std::filesystem::path datenHeim() const override { return g_get_user_data_dir(); }
  std::filesystem::path konfiguration() const override { return g_get_user_config_dir(); }
  std::filesystem::path schreibtisch() const override { return besonders(G_USER_DIRECTORY_DESKTOP, "Desktop"); }
  std::filesystem::path dokumente() const override { return besonders(G_USER_DIRECTORY_DOCUMENTS, "Documents"); }
  std::filesystem::path downloads() const override { return besonders(G_USER_DIRECTORY_DOWNLOAD, "Downloads"); }
  std::filesystem::path bilder() const override { return besonders(G_USER_DIRECTORY_PICTURES, "Pictures"); }
  std::filesystem::path zwischenspeicher() const override { return g_get_user_cache_dir(); }

 private:
  static std::filesystem::path besonders(GUserDirectory art, const char* ersatz) {
    if (const char* pfad = g_get_user_special_dir(art)) return pfad;
    return std::filesystem::path(g_get_home_dir()) / ersatz;
  }
};

}  // namespace

std::shared_ptr<Pfade> xdgPfade() { return std::make_shared<XdgPfade>(); }

}  // namespace vyn
