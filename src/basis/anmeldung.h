// An accepted login: who logged in and whether the accept prompt is skipped. A value; any thread.
#pragma once

#include <string>

namespace vyn {

struct Anmeldung final {
  std::string name;     // the helper's display name; a cloud user's name followed by " (VYN Cloud)"
  std::string rechner;  // the helper's computer name; empty for a cloud login
  bool fest = false;    // fixed password or cloud token: no accept prompt

  // The text under which the host shows and logs the helper.
  std::string anzeige() const {
    if (!rechner.empty() && rechner != name) return name + " (" + rechner + ")";
    return name;
  }
};

}  // namespace vyn
