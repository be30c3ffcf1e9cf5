#include "ordner.h"

#include <stdlib.h>

#include "plattform/pfade.h"
#include "plattform/vorgaben.h"
#include "testordner.h"

namespace vyn::test {

std::filesystem::path& wurzel() {
  static std::filesystem::path pfad;
  return pfad;
}

}  // namespace vyn::test

namespace vyn::bench {

std::optional<std::filesystem::path> privateOrdner(const std::string& name) {
  std::error_code fehler;
  std::string vorlage = (std::filesystem::temp_directory_path(fehler) / (name + "-XXXXXX")).string();
  if (!::mkdtemp(vorlage.data())) return std::nullopt;
  test::wurzel() = vorlage;
  Pfade::einsetzen(pfadeUnter(vorlage));
  Vorgaben::einsetzen(speicherVorgaben());
  return std::filesystem::path(vorlage);
}

}  // namespace vyn::bench
