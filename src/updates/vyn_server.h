// The program's client of the maker's web server (the version check and the update download's
// address; the relay and the cloud have clients of their own): one JSON request, the comparison of
// dotted versions, the test whether an address leads to the maker's web server, and the maker's public
// key. Enumeration of static operations; any thread, except that `anfrage` blocks and so never runs
// on the main thread.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "plattform/webadresse.h"
#include "updates/herstellerschluessel.h"

namespace vyn {

class VYNServer final {
 public:
  // The limits of a request to the web server: no byte for 12 s, or 60 s in all, end it; an answer
  // body past 1 MiB counts as unreadable.
  static constexpr std::chrono::seconds leerlauf{12};
  static constexpr std::chrono::seconds gesamt{60};
  static constexpr std::uint64_t hoechstens = 1 << 20;

  struct Antwort {
    // 0 when no HTTP answer arrived.
    int status = 0;
    // The answer body when it is a JSON object.
    std::optional<nlohmann::json> objekt;
    // Nothing for a readable answer; else "Adresse", "Unlesbare Antwort vom Server.", the time-out text
    // or "Keine Verbindung: " and what failed.
    std::optional<std::string> fehler;
  };

  // POSTs `koerper` as compact JSON to "https://" + web host + `pfad` (with its query). The status is not
  // judged: a 500 with a JSON object is a readable answer. Blocks; never on the main thread.
  static Antwort anfrage(std::string_view pfad, const nlohmann::json& koerper);

  // An answer body as `anfrage` takes it: a JSON object, read by the rule for text from outside;
  // nothing for anything else.
  static std::optional<nlohmann::json> objektLesen(std::string_view koerper);

  // Whether the dotted version `a` is higher than `b` (parts compared as numbers, a missing part as 0).
  static bool neuer(std::string_view a, std::string_view b);

  // Whether the address leads to the maker's web server over HTTPS: the scheme exactly "https", the host
  // exactly the web host or "www." + it. Port, path and query do not count.
  static bool eigeneAdresse(const std::optional<Webadresse>& adresse);
  static bool eigeneAdresse(const std::optional<std::string>& adresse);

  // The maker's key from the build setting, read once; nothing when the build has no usable key.
  static std::shared_ptr<const Herstellerschluessel> oeffentlicherSchluessel();
  // For tests: a key made at run time in place of the build's (nullptr: the build's again).
  static void schluesselFuerTest(std::shared_ptr<const Herstellerschluessel> schluessel);

  // The bare host name of the maker's web server (without "www."), as user texts name it.
  static std::string webHost();
  // "VYN Remote macOS/" + version + " (Linux)".
  static std::string nutzerAgent();
};

}  // namespace vyn
