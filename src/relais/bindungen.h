// The lasting binding of each device ID to the credential that first registered it, in an SQLite file
// so that it outlives a restart of the relay. Only a SHA-256 hash of the credential is stored: a copy
// of the file does not let anyone register as a device. Used by the relay's loop thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "basis/bytes.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vyn {

class Bindungen final {
 public:
  enum class Ergebnis {
    neu,     // the ID was free and is now bound to this credential
    eigen,   // the ID is already bound to this credential
    fremd,   // the ID is bound to another credential
    fehler,  // the database could not answer
  };

  // Opens or creates the file; nothing (and a German reason in `fehler`) when that fails.
  static std::unique_ptr<Bindungen> oeffnen(const std::filesystem::path& datei, std::string& fehler);

  // Only `oeffnen` can make one.
  class Zugang {
    friend class Bindungen;
    Zugang() = default;
  };
  explicit Bindungen(Zugang) {}
  ~Bindungen();

  // Binds a free ID, or tells whether the ID's binding is this credential's.
  Ergebnis binden(const std::string& id, BytesSicht geheimHash);
  // Whether the ID is bound to this credential (false when the database cannot answer).
  bool gehoert(const std::string& id, BytesSicht geheimHash);

 private:
  struct DbSchliessen {
    void operator()(sqlite3* db) const;
  };
  struct AnweisungLoeschen {
    void operator()(sqlite3_stmt* anweisung) const;
  };
  using Anweisung = std::unique_ptr<sqlite3_stmt, AnweisungLoeschen>;

  // The stored hash of the ID: empty when the ID is free, nothing on a database error.
  std::optional<Bytes> hashVon(const std::string& id);

  std::unique_ptr<sqlite3, DbSchliessen> db;
  Anweisung lesen;
  Anweisung einfuegen;
};

}  // namespace vyn
