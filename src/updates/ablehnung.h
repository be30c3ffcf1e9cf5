// A refused download or install: its text in both languages, the German one for the log.
#pragma once

#include <string>

namespace vyn {

struct Ablehnung {
  std::string deutsch;
  std::string englisch;

  // Writes "Update abgelehnt: " and the German text to the log and gives the text in the interface
  // language.
  std::string melden() const;
};

}  // namespace vyn
