// The device identity of this machine as a host: its nine-digit ID, the six-character device password,
// the allow-remote-access flag and the relay credential. ID and credential derive from one stable seed;
// the password is random and kept in the keychain. Nothing is cached: every read goes to the user
// defaults and the keychain, so a change made elsewhere counts at the next read. Any thread reads it
// (main, connection, discovery and relay threads). `passwortNeu` may run on any thread: it waits on the
// keychain, so the main window calls it on a worker and publishes the result on the main thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "basis/bytes.h"
#include "basis/schluesselbund.h"
#include "plattform/vorgaben.h"

namespace vyn {

class Kennung final {
 public:
  // Lower-case letters without i, l and o, and the digits 2 to 9: nothing a reader can mistake.
  static constexpr std::string_view alphabet = "abcdefghjkmnpqrstuvwxyz23456789";
  static constexpr std::size_t passwortLaenge = 6;
  using Zufall = std::function<Bytes(std::size_t)>;

  // `geraet` is the seed (platform identity plus edition suffix); without one, or with an empty one,
  // the stored fallback seed is used and made at first need. `dienst` is the keychain service of the
  // device password (tests give each run its own).
  Kennung(std::shared_ptr<Vorgaben> speicher, std::string typ, std::optional<std::string> geraet,
          std::string dienst = Schluesselbund::standardDienst);

  std::string id() const;
  // Never empty; made and stored when none exists. When the keychain cannot keep it, the password
  // lives in memory for the life of the process. A keychain that cannot be read is not taken for one
  // without a password: the password given last stays valid (it is what the windows show), the error
  // is logged, and the next read asks the keychain again. If none was given yet, one is made for this
  // process without touching the keychain, whose own stays for the next start.
  std::string passwort() const;
  bool erlauben() const;
  // 64 upper-case hexadecimal digits.
  std::string geheimnis() const;
  // Makes, stores and returns a new device password.
  std::string passwortNeu() const;

  Vorgaben& speicher() const { return *speicher_; }
  const std::string& typ() const { return typ_; }
  const std::string& geraet() const { return geraet_; }

  // Three groups of three characters for a nine-character text; anything else unchanged.
  static std::string formatiert(std::string_view text);
  // Six characters drawn uniformly from `alphabet` with the given random source (rejection sampling:
  // every byte the source gives is looked at in turn, and none is wasted or reused).
  static std::string passwortZiehen(const Zufall& zufall);
  // True when nothing but Unicode white space and line breaks is left: such a password never counts,
  // since the login proof for an empty key is something anyone can compute.
  static bool leer(std::string_view passwort);

  // The stable per-machine identity: the systemd machine ID, else the D-Bus one; nothing when neither
  // holds a valid ID (32 hexadecimal digits, not all zero).
  static std::optional<std::string> plattformKennung();
  static std::optional<std::string> plattformKennung(const std::vector<std::filesystem::path>& dateien);
  // The device seed the host service passes: the platform identity followed by the edition suffix.
  static std::optional<std::string> geraetSamen();

  // The one-time copy of the older edition's user defaults into the standard ones.
  static void alteEinstellungenUebernehmen();
  static void alteEinstellungenUebernehmen(Vorgaben& standard, const std::string& alteSuite,
                                           const std::string& dienst);

 private:
  // The new password and whether the keychain took it.
  std::pair<std::string, bool> passwortNeuGesperrt() const;

  std::shared_ptr<Vorgaben> speicher_;
  std::string typ_;
  std::string geraet_;
  std::string dienst_;
  // Makes sure two threads that both find no password do not make two different ones; guards
  // `zuletzt_`.
  mutable std::mutex passwortSperre_;
  // The password given out last.
  mutable std::optional<std::string> zuletzt_;
};

}  // namespace vyn
