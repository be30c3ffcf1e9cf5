// Which mounts count as volumes, by rule and on this machine's real mount table.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plattform/linux/laufwerke_gio.h"
#include "plattform/linux/linux_dienste.h"

namespace vyn {
namespace {

TEST(LaufwerkZeigen, OnlyVolumesAUserWouldBrowse) {
  struct Fall {
    const char* name;
    Einhaengung e;
    bool zeigen;
  };
  const std::vector<Fall> faelle = {
      {"a stick mounted for the user", {"/media/anna/STICK", "vfat", "/", "/dev/sdb1", true}, true},
      {"a disk below /run/media", {"/run/media/anna/Daten", "ext4", "/", "/dev/sdc1", true}, true},
      {"a share below /mnt", {"/mnt/nas", "cifs", "/", "//nas/daten", false}, true},
      {"a folder of an NFS export",
       {"/mnt/projekte", "nfs4", "/export/projekte", "server:/export/projekte", false},
       true},
      {"sshfs in the home folder", {"/home/anna/server", "fuse.sshfs", "/", "anna@server:", true}, true},
      {"the root", {"/", "ext4", "/", "/dev/vda1", false}, false},
      {"proc", {"/proc", "proc", "/", "proc", false}, false},
      {"sysfs", {"/sys", "sysfs", "/", "sysfs", false}, false},
      {"a cgroup below sysfs", {"/sys/fs/cgroup/memory", "cgroup", "/", "cgroup", false}, false},
      {"the user's runtime folder", {"/run/user/1000", "tmpfs", "/", "tmpfs", false}, false},
      {"/boot", {"/boot", "ext4", "/", "/dev/vda2", false}, false},
      {"a snap", {"/snap/core22/1234", "squashfs", "/", "/dev/loop3", false}, false},
      {"tmpfs below /mnt", {"/mnt/schmierzettel", "tmpfs", "/", "tmpfs", false}, false},
      {"a local disk below /mnt", {"/mnt/daten", "ext4", "/", "/dev/sdd1", false}, false},
      {"a part of the system bound into the home folder", {"/home/anna/etc", "ext4", "/etc", "/dev/vda1", true}, false},
      {"a share inside a hidden folder", {"/home/anna/.nas", "nfs", "/", "server:/x", false}, false},
      {"a share over a system folder", {"/var", "nfs", "/", "server:/var", false}, false},
      {"the desktop's own file system bridge",
       {"/run/user/1000/gvfs", "fuse.gvfsd-fuse", "/", "gvfsd-fuse", false},
       false},
  };
  for (const auto& f : faelle) EXPECT_EQ(laufwerkZeigen(f.e), f.zeigen) << f.name;
}

// The mount points of this process's mount table, as the kernel writes them (octal escapes undone).
std::set<std::string> einhaengepunkte() {
  std::set<std::string> punkte;
  std::ifstream tabelle("/proc/self/mountinfo");
  std::string zeile;
  while (std::getline(tabelle, zeile)) {
    std::istringstream felder(zeile);
    std::string id, eltern, geraet, wurzel, punkt;
    felder >> id >> eltern >> geraet >> wurzel >> punkt;
    std::string klar;
    for (std::size_t i = 0; i < punkt.size(); ++i) {
      if (punkt[i] == '\\' && i + 3 < punkt.size()) {
        klar += static_cast<char>(std::stoi(punkt.substr(i + 1, 3), nullptr, 8));
        i += 3;
      } else {
        klar += punkt[i];
      }
    }
    punkte.insert(klar);
  }
  return punkte;
}

TEST(GioLaufwerke, ThisMachinesMountTableGivesNoSystemMount) {
  const auto punkte = einhaengepunkte();
  ASSERT_TRUE(punkte.count("/")) << "no mount table";
  const auto liste = gioLaufwerke()->liste();
  std::set<std::string> gesehen;
  for (const auto& l : liste) {
    SCOPED_TRACE(l.pfad);
    EXPECT_TRUE(punkte.count(l.pfad)) << "not a mount point";
    EXPECT_TRUE(gesehen.insert(l.pfad).second) << "listed twice";
    EXPECT_FALSE(l.name.empty());
    for (const char* system : {"/proc", "/sys", "/dev", "/run/user", "/snap", "/boot"}) {
      EXPECT_NE(l.pfad.rfind(system, 0), 0u) << system;
    }
    EXPECT_NE(l.pfad, "/");
    EXPECT_NE(l.pfad, "/run");
  }
  std::cout << "volumes on this machine: " << liste.size() << " of " << punkte.size() << " mount points\n";
}

}  // namespace
}  // namespace vyn
