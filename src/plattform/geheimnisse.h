// The user's secret store: generic passwords found by a service name and an account. The keychain
// layer of the foundation (`Schluesselbund`) holds the policy above it (labels, the in-memory fallback);
// this interface only reports what the store answered. Every operation may block (it talks to another
// process) and is callable from any thread except the main thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "plattform/ablage.h"

namespace vyn {

class Geheimnisse {
 public:
  static constexpr const char* dienstName = "Geheimnisse";

  enum class Antwort {
    ok,            // read, stored or deleted
    fehlt,         // there is no such item
    fehler,        // the store answered but the operation failed (locked, refused, unreadable data)
    unerreichbar,  // no secret store answers at all
  };

  struct Gelesen {
    Antwort antwort = Antwort::fehler;
    std::string wert;  // UTF-8; only with `ok`
  };

  virtual ~Geheimnisse() = default;

  // Data that is not valid UTF-8 counts as `fehler`.
  virtual Gelesen lesen(const std::string& dienst, const std::string& konto) = 0;
  // Adds the item, or replaces value and label of the existing one; `ok` or a failure.
  [[nodiscard]] virtual Antwort schreiben(const std::string& dienst, const std::string& konto, std::string_view wert,
                            const std::string& etikett) = 0;
  // `ok` when an item was deleted, `fehlt` when there was none.
  [[nodiscard]] virtual Antwort loeschen(const std::string& dienst, const std::string& konto) = 0;

  // A user's action needs the store: a store that stopped asking the user (a declined unlock) may ask
  // once more. Any thread.
  virtual void wiederFragen() {}

  static Geheimnisse& gemeinsam() { return Ablage<Geheimnisse>::gemeinsam(); }
  static std::shared_ptr<Geheimnisse> einsetzen(std::shared_ptr<Geheimnisse> g) {
    return Ablage<Geheimnisse>::einsetzen(std::move(g));
  }
};

}  // namespace vyn
