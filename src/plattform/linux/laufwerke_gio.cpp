#include "plattform/linux/laufwerke_gio.h"

#include <gio/gio.h>
#include <gio/gunixmounts.h>

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

#include "plattform/linux/linux_dienste.h"

namespace vyn {

namespace {

// Shares of another computer: their mount point is wherever the user or the administrator chose,
// often below /mnt, where GIO's own verdict would hide them.
constexpr std::array<std::string_view, 8> netzTypen = {"nfs",   "nfs4",       "cifs",  "smb3",
                                                       "smbfs", "fuse.sshfs", "davfs", "afs"};

struct EintraegeFrei {
  void operator()(GList* liste) const {
    g_list_free_full(liste, [](gpointer e) { g_unix_mount_free(static_cast<GUnixMountEntry*>(e)); });
  }
};
using Eintraege = std::unique_ptr<GList, EintraegeFrei>;

struct TextFrei {
  void operator()(char* t) const { g_free(t); }
};
using GText = std::unique_ptr<char, TextFrei>;

std::string oderLeer(const char* t) { return t ? t : ""; }

class GioLaufwerke final : public Laufwerke {
 public:
  std::vector<Laufwerk> liste() const override {
    Eintraege eintraege(g_unix_mounts_get(nullptr));
    std::vector<Laufwerk> ergebnis;
    // A path mounted over twice is one place to browse.
    std::set<std::string> gesehen;
    for (GList* l = eintraege.get(); l; l = l->next) {
      auto* eintrag = static_cast<GUnixMountEntry*>(l->data);
      const char* wurzel = g_unix_mount_get_root_path(eintrag);
      const Einhaengung e{oderLeer(g_unix_mount_get_mount_path(eintrag)), oderLeer(g_unix_mount_get_fs_type(eintrag)),
                          wurzel ? wurzel : "/", oderLeer(g_unix_mount_get_device_path(eintrag)),
                          g_unix_mount_guess_should_display(eintrag) != FALSE};
      if (e.pfad.empty() || !laufwerkZeigen(e) || !gesehen.insert(e.pfad).second) continue;
      GText name(g_unix_mount_guess_name(eintrag));
      ergebnis.push_back({oderLeer(name.get()), e.pfad});
    }
    return ergebnis;
  }
};

}  // namespace

bool laufwerkZeigen(const Einhaengung& e) {
  if (g_unix_is_mount_path_system_internal(e.pfad.c_str()) || g_unix_is_system_fs_type(e.typ.c_str()) ||
      (!e.geraet.empty() && g_unix_is_system_device_path(e.geraet.c_str()))) {
    return false;
  }
  if (e.pfad.find("/.") != std::string::npos) return false;
  const bool netz = std::find(netzTypen.begin(), netzTypen.end(), e.typ) != netzTypen.end();
  // A share's root may be a folder on the server; elsewhere such a mount shows data seen elsewhere already.
  if (!netz && e.wurzel != "/") return false;
  return netz || e.gioZeigt;
}

std::shared_ptr<Laufwerke> gioLaufwerke() { return std::make_shared<GioLaufwerke>(); }

}  // namespace vyn
