// The helper's end of a host session's connection, for the file-transfer tests and the benchmark: it
// speaks messages 52 to 56 as a helper does. A reading thread keeps every message it gets (a chunk only
// by its first four bytes and its size: its bytes go straight into the file being received), receives
// files into its own folder, one file per transfer number, and drops a partial file on a cancel. It can
// send files in chunks, cancel, ask for a host file, and keep the session alive with a ping a second.
//
// Threads: the reading thread and the ping thread of its own; every operation from any other thread.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "basis/json.h"
#include "basis/verbindung.h"
#include "plattform/dateigriff.h"

namespace vyn::test {

class DateiGegenstelle final {
 public:
  // One message as it arrived; for a chunk `inhalt` holds only the transfer number's four bytes.
  struct Eingang {
    NachrichtenArt art;
    Bytes inhalt;
    std::size_t groesse = 0;
  };
  enum class Stand { laeuft, fertig, abgebrochen };
  struct Empfangen {
    json kopf;
    std::filesystem::path pfad;
    std::int64_t bytes = 0;
    Stand stand = Stand::laeuft;
  };

  DateiGegenstelle(std::shared_ptr<Verbindung> v, std::filesystem::path ordner, bool pingen = false);
  ~DateiGegenstelle();
  DateiGegenstelle(const DateiGegenstelle&) = delete;
  DateiGegenstelle& operator=(const DateiGegenstelle&) = delete;

  std::shared_ptr<Verbindung>& verbindung() { return v_; }

  // Waits (real time, at most `grenze`) until `bedingung` holds; it may use the operations below.
  bool warte(const std::function<bool()>& bedingung, std::chrono::milliseconds grenze = std::chrono::seconds(20));
  bool warteAufEnde(std::chrono::milliseconds grenze = std::chrono::seconds(20));
  std::vector<Eingang> alle() const;
  std::vector<Eingang> von(NachrichtenArt art) const;
  std::optional<Empfangen> empfangen(std::int64_t nr) const;
  // Bytes of chunks received for `nr` so far (also after a cancel).
  std::int64_t angekommen(std::int64_t nr) const;

  // Sends the file as transfer `nr` in chunks of `stueck` bytes: 52, 53 …, 54. Stops with 56 before
  // the next chunk once `abbrechen` was called for `nr`, the host cancelled it, or `abbrechenNach` bytes
  // are sent. False when it did not end with 54.
  bool senden(const std::filesystem::path& datei, int nr, std::size_t stueck,
              std::optional<std::int64_t> abbrechenNach = std::nullopt);
  // Cancels `nr`: a send of this side stops before its next chunk and tells the host; otherwise the
  // host is told at once.
  void abbrechen(int nr);
  void anfordern(const std::string& pfad);
  // The reading thread stops once chunks of `bytes` or more have arrived in all, as a helper that
  // falls behind; `weiter` lets it go on.
  void anhaltenNach(std::int64_t bytes);
  void weiter();
  bool angehalten() const;

 private:
  void lesen();
  void pingen();

  std::shared_ptr<Verbindung> v_;
  const std::filesystem::path ordner_;
  mutable std::mutex sperre_;
  std::condition_variable neu_;
  std::vector<Eingang> eingaenge_;
  std::map<std::int64_t, Empfangen> dateien_;
  std::map<std::int64_t, Dateigriff> offen_;
  std::map<std::int64_t, std::int64_t> angekommen_;
  std::set<std::int64_t> gestoppt_;
  std::set<std::int64_t> sendet_;
  std::int64_t gesamt_ = 0;
  std::optional<std::int64_t> halt_;
  bool steht_ = false;
  bool zu_ = false;
  bool ende_ = false;
  std::thread leser_;
  std::thread pinger_;
};

// A pair of connections over loopback TCP that have run the key exchange: every frame after it is
// sealed. The Linux network service must be installed. Nothing when any step failed.
struct VerschluesseltesPaar {
  std::shared_ptr<Verbindung> host;
  std::shared_ptr<Verbindung> helfer;
};
std::optional<VerschluesseltesPaar> verschluesseltesPaar();

// A file of `groesse` bytes of a fast pseudo-random pattern chosen by `saat`.
bool musterDatei(const std::filesystem::path& pfad, std::size_t groesse, std::uint64_t saat);
// The SHA-256 of a whole file in hexadecimal; empty when it cannot be read.
std::string dateiHash(const std::filesystem::path& pfad);

}  // namespace vyn::test
