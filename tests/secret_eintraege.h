// Direct access to the Secret Service of the test session, past the code under test: what it holds
// for a service and account, and a way to plant items there that the program itself never writes
// (raw bytes, other clients' items).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vyn::test {

// True inside `scripts/umgebung`, whose keyring is a throw-away one; keychain tests run only there.
bool wegwerfSchluesselbund();

struct SecretEintrag {
  std::string etikett;
  std::string wert;
};

// The schema name the program stores its items under.
inline const std::optional<std::string> programmSchema = "de.vynwerk.remote.macos.Geheimnis";

// Every item with this service and account in any collection: with `schema`, those stored under that
// schema name; with nothing, whatever schema name stored them, or none.
std::vector<SecretEintrag> secretEintraege(const std::string& dienst, const std::string& konto,
                                           const std::optional<std::string>& schema = programmSchema);
// Stores raw bytes for this service and account under `schema`, or under no schema name at all as
// `secret-tool` does, with the label `etikett`; false on failure.
bool secretRohSpeichern(const std::string& dienst, const std::string& konto, const std::string& bytes,
                        const std::optional<std::string>& schema = programmSchema,
                        const std::string& etikett = "roh");

}  // namespace vyn::test
