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

// <prefix>/share/<imTeil> when <prefix>/bin holds the program and `vorhanden` is there below it; else
// `imBau` when the program lies inside `bauOrdner`.
std::optional<fs::path> finden(const fs::path& programm, const fs::path& bauOrdner, const fs::path& imTeil,
                               const fs::path& vorhanden, const fs::path& imBau) {
  std::error_code fehler;
  const auto echt = fs::weakly_canonical(programm, fehler);
  if (fehler) return std::nullopt;
  const auto bin = echt.parent_path();
  if (bin.filename() == "bin") {
    auto ordner = bin.parent_path() / "share" / imTeil;
    if (fs::exists(ordner / vorhanden, fehler)) return ordner;
  }
  if (!bauOrdner.empty()) {
    const auto bau = fs::weakly_canonical(bauOrdner, fehler);
    if (!fehler && liegtIn(echt, bau) && fs::exists(imBau / vorhanden, fehler)) return imBau;
  }
  return std::nullopt;
}

std::optional<fs::path> diesesProgramm() {
  std::error_code fehler;
  auto programm = fs::read_symlink("/proc/self/exe", fehler);
  if (fehler) return std::nullopt;
  return programm;
}

}  // namespace

std::optional<fs::path> Ressourcen::uiOrdnerFuer(const fs::path& programm, const fs::path& bauOrdner,
                                                  const fs::path& quellUi) {
  return finden(programm, bauOrdner, fs::path("vyn-remote") / "ui", ".", quellUi);
}

std::optional<fs::path> Ressourcen::symbolOrdnerFuer(const fs::path& programm, const fs::path& bauOrdner,
                                                      const std::string& symbol) {
  return finden(programm, bauOrdner, "icons", symbolDatei(symbol), bauOrdner / "share" / "icons");
}

fs::path Ressourcen::symbolDatei(const std::string& symbol) {
  return fs::path("hicolor") / "scalable" / "apps" / (symbol + ".svg");
}

std::optional<fs::path> Ressourcen::symbolOrdner(const std::string& symbol) {
  const auto programm = diesesProgramm();
  return programm ? symbolOrdnerFuer(*programm, VYN_BAU_ORDNER, symbol) : std::nullopt;
}

std::optional<fs::path> Ressourcen::uiOrdner() {
  auto& s = stand();
  std::scoped_lock lock(s.sperre);
  if (!s.gesetzt) {
    if (const auto programm = diesesProgramm()) s.ordner = uiOrdnerFuer(*programm, VYN_BAU_ORDNER, VYN_QUELL_UI);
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
