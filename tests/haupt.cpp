// Every test process gets its own temporary folder for the user's folders and a user-defaults store in
// memory, so no test touches the real home folder.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "plattform/pfade.h"
#include "plattform/vorgaben.h"
#include "testordner.h"

namespace vyn::test {

std::filesystem::path& wurzel() {
  static std::filesystem::path pfad;
  return pfad;
}

}  // namespace vyn::test

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  testing::InitGoogleTest(&argc, argv);
  std::string vorlage = (std::filesystem::temp_directory_path() / "vyn-test-XXXXXX").string();
  if (!::mkdtemp(vorlage.data())) return 2;
  vyn::test::wurzel() = vorlage;
  vyn::Pfade::einsetzen(vyn::pfadeUnter(vorlage));
  vyn::Vorgaben::einsetzen(vyn::speicherVorgaben());
  const int ergebnis = RUN_ALL_TESTS();
  std::error_code fehler;
  std::filesystem::remove_all(vorlage, fehler);
  return ergebnis;
}
