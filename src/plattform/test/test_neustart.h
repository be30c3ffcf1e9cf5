// Records relaunches and process ends instead of running them, for tests. The test reads what it
// recorded once the thread that relaunched (the main thread or an install's worker) is done.
#pragma once

#include <filesystem>
#include <vector>

#include "plattform/neustart.h"

namespace vyn {

class TestNeustart final : public Neustart {
 public:
  bool nachEndeStarten(const std::filesystem::path& programm, std::chrono::milliseconds warten) override {
    gestartet.push_back(programm);
    wartezeiten.push_back(warten);
    schritte.push_back("starten");
    return startGelingt;
  }
  void beenden() override { schritte.push_back("beenden"); }

  bool startGelingt = true;
  std::vector<std::filesystem::path> gestartet;
  std::vector<std::chrono::milliseconds> wartezeiten;
  std::vector<std::string> schritte;
};

}  // namespace vyn
