// The relay server: accepts TLS connections, keeps the registrations of hosts ("da"), passes a helper's
// call ("zu") to the host as "ruf", pairs the host's accepting channel ("annehmen") with the waiting
// helper and copies their bytes both ways, and answers which IDs are online ("online").
// Everything runs on the one thread that calls `laufen`; `stoppen` may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "relais/einstellungen.h"

namespace vyn {

class Relais final {
 public:
  // Receives one German log line per registration, call and refusal; never a credential.
  using Protokoll = std::function<void(const std::string& zeile)>;

  // Loads certificate and key, opens the database and binds the port; nothing (and a German reason in
  // `fehler`) when any of that fails.
  static std::unique_ptr<Relais> erstellen(const RelaisEinstellungen& einstellungen, Protokoll protokoll,
                                           std::string& fehler);
  // Only after `laufen` has returned (or when it never ran).
  ~Relais();

  // The bound port (the chosen one when the settings asked for port 0).
  std::uint16_t port() const;
  // Serves until `stoppen`; then closes every connection and returns.
  void laufen();
  void stoppen();

  // The inner state; opaque outside the relay's own source.
  struct Kern;

  // Only `erstellen` can make one.
  class Zugang {
    friend class Relais;
    Zugang() = default;
  };
  Relais(Zugang, std::unique_ptr<Kern> kern);

 private:
  std::unique_ptr<Kern> kern;
};

}  // namespace vyn
