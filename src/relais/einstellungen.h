// The relay server's settings and the command line that sets them. Read once by the program's entry
// (or a test) before the server starts; nothing here is shared between threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basis/sprache.h"

namespace vyn {

struct RelaisEinstellungen {
  std::string adresse = "0.0.0.0";  // listening address; "::" listens on IPv6 and IPv4
  std::uint16_t port = 47820;        // 0: any free port (tests)
  std::filesystem::path zertifikat;  // PEM certificate chain, the server's own certificate first
  std::filesystem::path schluessel;  // PEM private key of that certificate
  std::filesystem::path datenbank;   // SQLite file with the ID bindings

  // TLS handshake, the opening bytes and the first frame must arrive within this time.
  std::chrono::milliseconds anfang{15'000};
  // A host's "annehmen" after its "ruf"; well under the 25 s a helper waits for its answer.
  std::chrono::milliseconds annahme{20'000};
  // A registration that sends nothing for this long is dead (hosts ping every 30 s).
  std::chrono::milliseconds stille{90'000};
  // A relayed connection from which nothing arrives for this long is dropped with its partner.
  std::chrono::milliseconds leerlauf{300'000};
  // After a closing answer: how long the TLS goodbye may take before the socket is closed anyway.
  std::chrono::milliseconds abschied{2'000};

  std::size_t maxRufe = 1'000;          // calls waiting for their host's "annehmen", all IDs together
  std::size_t maxRufeProId = 8;         // calls waiting for one ID
  std::size_t maxProAdresse = 256;      // open connections from one client address
  std::size_t maxVerbindungen = 16'000; // open connections in all
};

struct Befehlszeile {
  std::optional<RelaisEinstellungen> einstellungen;  // empty on an error or when help was asked for
  bool hilfe = false;
  std::string fehler;  // a message for the user when the line cannot be used, in the line's language
};

// Reads the arguments after the program name. `deutsch`: the messages in German, else in English; by
// default as the environment's language says (English unless it names German).
Befehlszeile befehlszeileLesen(const std::vector<std::string_view>& argumente, bool deutsch = Sprache::systemDeutsch());
// The usage text, with every option and its default, in German or English.
std::string befehlszeileHilfe(bool deutsch = Sprache::systemDeutsch());

}  // namespace vyn
