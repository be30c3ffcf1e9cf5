// Atomic writes. Whether the folder is synced, and what happens when that fails, cannot be seen from
// outside a running system, so this test program puts its own `fsync` in front of the C library's: it
// notes every folder that is synced and can make that sync fail. Files are synced as usual.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "plattform/datei.h"
#include "testordner.h"

namespace {

struct Ordnersyncs {
  std::mutex sperre;
  std::vector<ino_t> ordner;       // inode of each folder synced, in order
  bool scheitern = false;          // folder syncs fail with EIO
  std::function<void()> beimSync;  // runs at each folder sync, before it is answered
};

Ordnersyncs& syncs() {
  static Ordnersyncs s;
  return s;
}

}  // namespace

extern "C" int fsync(int fd) {
  using Echt = int (*)(int);
  static const auto echt = reinterpret_cast<Echt>(::dlsym(RTLD_NEXT, "fsync"));
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    std::function<void()> beimSync;
    bool scheitern = false;
    {
      std::scoped_lock lock(syncs().sperre);
      syncs().ordner.push_back(st.st_ino);
      beimSync = syncs().beimSync;
      scheitern = syncs().scheitern;
    }
    if (beimSync) beimSync();
    if (scheitern) {
      errno = EIO;
      return -1;
    }
  }
  return echt(fd);
}

namespace vyn {
namespace {

namespace fs = std::filesystem;

class AtomarSchreiben : public testing::Test {
 protected:
  void SetUp() override {
    ordner_ = test::wurzel() / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(ordner_);
    std::scoped_lock lock(syncs().sperre);
    syncs().ordner.clear();
    syncs().scheitern = false;
    syncs().beimSync = nullptr;
  }
  void TearDown() override {
    std::scoped_lock lock(syncs().sperre);
    syncs().scheitern = false;
    syncs().beimSync = nullptr;
  }
  std::vector<ino_t> gesyncteOrdner() {
    std::scoped_lock lock(syncs().sperre);
    return syncs().ordner;
  }
  // Everything in the folder but the target: temporary files that were left behind.
  std::vector<fs::path> uebrig(const fs::path& ziel) const {
    std::vector<fs::path> rest;
    for (const auto& e : fs::directory_iterator(ordner_)) {
      if (e.path() != ziel) rest.push_back(e.path());
    }
    return rest;
  }

  fs::path ordner_;
};

TEST_F(AtomarSchreiben, ReplacesTheFileWithItsModeAndSyncsTheFolderAfterTheRename) {
  const auto ziel = ordner_ / "vorgaben.json";
  ASSERT_TRUE(atomarSchreiben(ziel, "alt", S_IRUSR | S_IWUSR | S_IRGRP));

  // At the folder's sync the new content must already stand under the target's name: a sync before
  // the rename would leave the rename itself unprotected.
  std::optional<std::string> beimSync;
  {
    std::scoped_lock lock(syncs().sperre);
    syncs().ordner.clear();
    syncs().beimSync = [&] { beimSync = ganzLesen(ziel); };
  }
  ASSERT_TRUE(atomarSchreiben(ziel, "neu", S_IRUSR | S_IWUSR));
  EXPECT_EQ(beimSync, "neu");

  struct stat ordnerStat{};
  ASSERT_EQ(::stat(ordner_.c_str(), &ordnerStat), 0);
  EXPECT_EQ(gesyncteOrdner(), std::vector<ino_t>{ordnerStat.st_ino});
  EXPECT_EQ(ganzLesen(ziel), "neu");
  EXPECT_EQ(fs::status(ziel).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(uebrig(ziel).empty());
}

TEST_F(AtomarSchreiben, AFailedFolderSyncIsReportedAsAFailure) {
  const auto ziel = ordner_ / "daten.json";
  ASSERT_TRUE(atomarSchreiben(ziel, "alt", S_IRUSR | S_IWUSR));
  {
    std::scoped_lock lock(syncs().sperre);
    syncs().scheitern = true;
  }
  EXPECT_FALSE(atomarSchreiben(ziel, "neu", S_IRUSR | S_IWUSR));
  // Readers see the new content already; only its durability is in doubt, and nothing is left behind.
  EXPECT_EQ(ganzLesen(ziel), "neu");
  EXPECT_TRUE(uebrig(ziel).empty());
}

TEST_F(AtomarSchreiben, AMissingFolderFailsAndCreatesNothing) {
  const auto ziel = ordner_ / "fehlt" / "datei.json";
  EXPECT_FALSE(atomarSchreiben(ziel, "inhalt", S_IRUSR | S_IWUSR));
  EXPECT_FALSE(fs::exists(ziel.parent_path()));
  EXPECT_TRUE(gesyncteOrdner().empty());
}

}  // namespace
}  // namespace vyn
