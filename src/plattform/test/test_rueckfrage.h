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
  void panelZeigen(Panel panel, std::function<void(std::vector<std::string>)> fertig) override {
    waehlen.push_back({std::move(panel), std::move(fertig)});
  }

  // Answers the question with that number (in the order asked), as a click on a button would.
  void antworten(std::size_t nummer, bool ja) {
    auto antwort = std::exchange(gestellt.at(nummer).antwort, nullptr);
    if (antwort) antwort(ja);
  }

  // Closes the panel with that number (in the order shown) with these paths; none cancels it.
  void waehle(std::size_t nummer, std::vector<std::string> pfade) {
    auto fertig = std::exchange(waehlen.at(nummer).fertig, nullptr);
    if (fertig) fertig(std::move(pfade));
  }

  struct Wahl {
    Panel panel;
    std::function<void(std::vector<std::string>)> fertig;
  };

  std::vector<Gestellt> gestellt;
  std::vector<Wahl> waehlen;
  int geweckt = 0;
};

}  // namespace vyn
