// Finds the parts of a description, depth first in the order they are shown, for the view tests.
#pragma once

#include <string>
#include <vector>

#include "plattform/beschreibung.h"

namespace vyn::test {

template <class T>
void sammeln(const Element& e, std::vector<T>& aus) {
  if (auto* t = std::get_if<T>(&e.teil)) aus.push_back(*t);
  if (auto* s = std::get_if<Stapel>(&e.teil)) {
    for (const auto& g : s->glieder) sammeln(g, aus);
  }
}

template <class T>
std::vector<T> alle(const std::vector<Element>& elemente) {
  std::vector<T> aus;
  for (const auto& e : elemente) sammeln(e, aus);
  return aus;
}

template <class T>
std::vector<T> alle(const Element& e) {
  return alle<T>(std::vector<Element>{e});
}

inline std::vector<std::string> knopfTitel(const std::vector<Element>& elemente) {
  std::vector<std::string> titel;
  for (const auto& k : alle<Knopf>(elemente)) titel.push_back(k.titel);
  return titel;
}

inline std::vector<std::string> texte(const std::vector<Element>& elemente) {
  std::vector<std::string> aus;
  for (const auto& t : alle<Text>(elemente)) aus.push_back(t.text);
  return aus;
}

}  // namespace vyn::test
