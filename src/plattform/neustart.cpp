#include "plattform/neustart.h"

#include <spawn.h>

#include <algorithm>
#include <cstdint>
#include <string>

extern char** environ;

namespace vyn {

namespace {

// Seconds with a decimal point whatever the locale: what `sleep` reads.
std::string sekunden(std::chrono::milliseconds dauer) {
  const auto ms = std::max<std::int64_t>(0, dauer.count());
  std::string text = std::to_string(ms / 1000);
  if (const auto rest = ms % 1000) {
    std::string bruch = std::to_string(1000 + rest).substr(1);
    while (bruch.back() == '0') bruch.pop_back();
    text += "." + bruch;
  }
  return text;
}

}  // namespace

bool neuStartenNach(const std::filesystem::path& programm, std::chrono::milliseconds warten) {
  std::string sh = "sh";
  std::string c = "-c";
  std::string befehl = "sleep " + sekunden(warten) + "; exec \"$0\"";
  std::string pfad = programm.string();
  char* argv[] = {sh.data(), c.data(), befehl.data(), pfad.data(), nullptr};
  posix_spawnattr_t attribute;
  posix_spawnattr_init(&attribute);
  // The new copy must not die with this process's session or process group.
  posix_spawnattr_setflags(&attribute, POSIX_SPAWN_SETSID);
  pid_t kind = 0;
  const int fehler = posix_spawn(&kind, "/bin/sh", nullptr, &attribute, argv, environ);
  posix_spawnattr_destroy(&attribute);
  return fehler == 0;
}

std::filesystem::path eigenesProgramm() {
  static const std::filesystem::path programm = [] {
    std::error_code fehler;
    return std::filesystem::read_symlink("/proc/self/exe", fehler);
  }();
  return programm;
}

namespace {

class ProzessNeustart final : public Neustart {
 public:
  explicit ProzessNeustart(std::function<void()> ende) : ende_(std::move(ende)) {}
  bool nachEndeStarten(const std::filesystem::path& programm, std::chrono::milliseconds warten) override {
    return neuStartenNach(programm, warten);
  }
  void beenden() override { ende_(); }

 private:
  std::function<void()> ende_;
};

}  // namespace

std::shared_ptr<Neustart> prozessNeustart(std::function<void()> ende) {
  return std::make_shared<ProzessNeustart>(std::move(ende));
}

}  // namespace vyn
