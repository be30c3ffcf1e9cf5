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

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

extern "C" void __asan_init();

namespace {

// What the linked libraries allocate while they start belongs to them for the life of the process.
// GLib, for one, starts its quark table then, and when the table grows it copies it and drops the
// first block on purpose (readers take no lock), which the leak checker would pin on whichever test
// happened to register the 2049th type. Allocations are not checked from before the first library
// starts (the executable's pre-init entries run before any library's) until the executable's own
// constructors, which run after every library's.
void bibliothekenUngeprueftStarten() {
  __asan_init();
  __lsan_disable();
}
__attribute__((section(".preinit_array"), used)) void (*const vorDenBibliotheken)() = bibliothekenUngeprueftStarten;
__attribute__((constructor)) void nachDenBibliotheken() { __lsan_enable(); }

}  // namespace
#endif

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
