// The answer to one request of a page under the program's scheme. The body is shared, not copied: the
// same bytes can answer several requests and go to the engine as they are (the viewer's pictures take
// this way). Plain data; made on any thread.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plattform/web_ansicht.h"

namespace vyn {

struct WebAntwort {
  int status = 200;
  // Sent as "Content-Type".
  std::string typ;
  // May be null or empty: then no body is sent.
  GeteilteBytes daten;
  // Further header fields; "Content-Type" and "Content-Length" here are replaced, "Cache-Control" kept.
  std::map<std::string, std::string> kopf;

  std::size_t groesse() const { return daten ? daten->size() : 0; }

  // Shares a buffer that the caller hands over.
  static GeteilteBytes teilen(std::vector<std::uint8_t> bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  }
  // Status 404, "text/plain", no body.
  static WebAntwort nichtGefunden() { return {404, "text/plain", nullptr, {}}; }

  // The header fields that go out: `kopf`, "Content-Type" = `typ`, "Cache-Control" "no-store" unless
  // `kopf` has one, "Content-Length". Names are compared without case.
  Kopfzeilen kopfzeilen() const;
};

}  // namespace vyn
