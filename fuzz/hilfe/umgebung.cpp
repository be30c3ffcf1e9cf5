#include "umgebung.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "plattform/pfade.h"
#include "plattform/vorgaben.h"

namespace vyn::fuzz {

namespace {

std::filesystem::path& ordner() {
  static std::filesystem::path pfad;
  return pfad;
}

void aufraeumen() {
  std::error_code fehler;
  if (!ordner().empty()) std::filesystem::remove_all(ordner(), fehler);
}

}  // namespace

void umgebungEinrichten() {
  if (!ordner().empty()) return;
  std::signal(SIGPIPE, SIG_IGN);
  std::string vorlage = (std::filesystem::temp_directory_path() / "vyn-fuzz-XXXXXX").string();
  if (!::mkdtemp(vorlage.data())) verletzt("no temporary folder");
  ordner() = vorlage;
  std::atexit(aufraeumen);
  Pfade::einsetzen(pfadeUnter(ordner()));
  Vorgaben::einsetzen(speicherVorgaben());
}

const std::filesystem::path& wurzel() { return ordner(); }

void verletzt(const char* was) {
  std::fprintf(stderr, "vyn fuzz: property violated: %s\n", was);
  std::fflush(stderr);
  std::abort();
}

}  // namespace vyn::fuzz
