// Direct access to the Secret Service of the test session, past the code under test: what it holds
// for a service and account, and a way to plant data there that the program itself never writes.
#pragma once

#include <string>
#include <vector>

namespace vyn::test {

// True inside `scripts/umgebung`, whose keyring is a throw-away one; keychain tests run only there.
bool wegwerfSchluesselbund();

struct SecretEintrag {
  std::string etikett;
  std::string wert;
};

// Every item with these attributes, in any collection.
std::vector<SecretEintrag> secretEintraege(const std::string& dienst, const std::string& konto);
// Stores raw bytes as the program's item for this service and account; false on failure.
bool secretRohSpeichern(const std::string& dienst, const std::string& konto, const std::string& bytes);

}  // namespace vyn::test
