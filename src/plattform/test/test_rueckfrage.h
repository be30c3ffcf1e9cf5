// Records the questions asked and lets the test answer them, for tests. Main thread, like the service.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "plattform/rueckfrage.h"

namespace vyn {

class TestRueckfrage final : public Rueckfrage {
 public:
  struct Gestellt {
    Frage frage;
    std::function<void(bool)> antwort;
    bool zurueckgenommen = false;
  };

  void aufmerksamkeitWecken() override { ++geweckt; }
  std::function<void()> stellen(Frage frage, std::function<void(bool)> antwort) override {
    gestellt.push_back({std::move(frage), std::move(antwort)});
    return [this, nummer = gestellt.size() - 1] {
      auto& frage = gestellt.at(nummer);
      if (!frage.antwort) return;  // answered already: nothing is open
      frage.antwort = nullptr;
      frage.zurueckgenommen = true;
    };
  }
  void dateienWaehlen(std::string knopf, std::string, std::function<void(std::vector<std::string>)> gewaehlt) override {
    waehlen.push_back({std::move(knopf), std::move(gewaehlt)});
  }

  // Answers the question with that number (in the order asked), as a click on a button would.
  void antworten(std::size_t nummer, bool ja) {
    auto antwort = std::exchange(gestellt.at(nummer).antwort, nullptr);
    if (antwort) antwort(ja);
  }

  struct Wahl {
    std::string knopf;
    std::function<void(std::vector<std::string>)> gewaehlt;
  };

  std::vector<Gestellt> gestellt;
  std::vector<Wahl> waehlen;
  int geweckt = 0;
};

}  // namespace vyn
