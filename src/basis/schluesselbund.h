// The program's passwords in the user's keychain: generic passwords of one service, found by account.
// Above the platform's secret store it adds the items' label, tells "no such item" apart from a
// failure, and keeps secrets in memory where the store cannot keep them: when no Secret Service
// answers, or a write or delete fails, this process goes on with what it was told (a log line says so)
// and the caller is told that the change did not reach the keychain. Callable from any thread; every
// call may block for a round trip to the store.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vyn {

class Schluesselbund final {
 public:
  static constexpr const char* standardDienst = "de.vynwerk.remote.macos";

  enum class Stand { vorhanden, fehlt, fehler };
  struct Abfrage {
    Stand stand = Stand::fehler;
    std::string wert;
    // True when the keychain itself answered; false for a value this process holds only in memory.
    bool dauerhaft = false;
  };

  static Abfrage abfragen(const std::string& konto, const std::string& dienst = standardDienst);
  // The value, or nothing when there is no item or it cannot be read.
  static std::optional<std::string> lesen(const std::string& konto, const std::string& dienst = standardDienst);
  // Stores the value; nothing or the empty text deletes the item. True only when the keychain holds
  // the change (deleting an item that does not exist is done too).
  [[nodiscard]] static bool schreiben(const std::string& konto, const std::optional<std::string>& wert,
                        const std::string& dienst = standardDienst);

  // Stores a non-empty value in the keychain itself, never in memory only: false when the keychain
  // did not take it, and then nothing changed. For keys that must not outlive a failed write.
  [[nodiscard]] static bool nurDauerhaftSchreiben(const std::string& konto, const std::string& wert,
                                                  const std::string& dienst = standardDienst);

  // Keeps `wert` under the account in this process's memory only, as if a write had failed, and gives
  // it back: reads give it from now on, the keychain's own item is left as it is.
  static std::string nurImSpeicher(const std::string& konto, std::string wert, const std::string& dienst = standardDienst);

  static std::string etikett(std::string_view konto);

  // Before the keychain work of a user's action: a keychain whose unlock the user declined is asked
  // again once (otherwise it stays "not reachable" and asks nobody).
  static void wiederFragen();
};

}  // namespace vyn
