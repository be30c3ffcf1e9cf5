#include "plattform/ressourcen.h"

#include <mutex>
#include <system_error>

namespace vyn {

namespace fs = std::filesystem;

namespace {

struct Stand {
  std::mutex sperre;
  bool gesetzt = false;
  std::optional<fs::path> ordner;
};

Stand& stand() {
  static Stand s;
  return s;
}

bool liegtIn(const fs::path& pfad, const fs::path& ordner) {
  auto p = pfad.begin();
  for (auto o = ordner.begin(); o != ordner.end(); ++o, ++p) {
    if (o->empty()) continue;  // a trailing separator
    if (p == pfad.end() || *p != *o) return false;
  }
  return true;
}

}  // namespace

std::optional<fs::path> Ressourcen::uiOrdnerFuer(const fs::path& programm, const fs::path& bauOrdner,
                                                  const fs::path& quellUi) {
  std::error_code fehler;
  const auto echt = fs::weakly_canonical(programm, fehler);
  if (fehler) return std::nullopt;
  const auto bin = echt.parent_path();
  if (bin.filename() == "bin") {
    auto ui = bin.parent_path() / "share" / "vyn-remote" / "ui";
    if (fs::is_directory(ui, fehler)) return ui;
  }
  if (!bauOrdner.empty()) {
    const auto bau = fs::weakly_canonical(bauOrdner, fehler);
    if (!fehler && liegtIn(echt, bau) && fs::is_directory(quellUi, fehler)) return quellUi;
  }
  return std::nullopt;
}

std::optional<fs::path> Ressourcen::uiOrdner() {
  auto& s = stand();
  std::scoped_lock lock(s.sperre);
  if (!s.gesetzt) {
    std::error_code fehler;
    const auto programm = fs::read_symlink("/proc/self/exe", fehler);
    if (!fehler) s.ordner = uiOrdnerFuer(programm, VYN_BAU_ORDNER, VYN_QUELL_UI);
    s.gesetzt = true;
  }
  return s.ordner;
}

void Ressourcen::uiOrdnerSetzen(std::optional<fs::path> ordner) {
  auto& s = stand();
  std::scoped_lock lock(s.sperre);
  s.ordner = std::move(ordner);
  s.gesetzt = s.ordner.has_value();
}

}  // namespace vyn
