// Records relaunches and process ends instead of running them, for tests.
#pragma once

#include <filesystem>
#include <vector>

#include "plattform/neustart.h"

namespace vyn {

class TestNeustart final : public Neustart {
 public:
  bool nachEndeStarten(const std::filesystem::path& programm) override {
    gestartet.push_back(programm);
    schritte.push_back("starten");
    return startGelingt;
  }
  void beenden() override { schritte.push_back("beenden"); }

  bool startGelingt = true;
  std::vector<std::filesystem::path> gestartet;
  std::vector<std::string> schritte;
};

}  // namespace vyn
