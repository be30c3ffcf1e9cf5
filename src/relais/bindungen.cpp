#include "relais/bindungen.h"

#include <openssl/crypto.h>
#include <sqlite3.h>

#include <chrono>
#include <optional>

namespace vyn {

void Bindungen::DbSchliessen::operator()(sqlite3* db) const { sqlite3_close_v2(db); }
void Bindungen::AnweisungLoeschen::operator()(sqlite3_stmt* anweisung) const { sqlite3_finalize(anweisung); }

std::unique_ptr<Bindungen> Bindungen::oeffnen(const std::filesystem::path& datei, std::string& fehler) {
  auto b = std::make_unique<Bindungen>(Zugang());
  sqlite3* roh = nullptr;
  const int rc = sqlite3_open_v2(datei.c_str(), &roh,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  b->db.reset(roh);
  if (rc != SQLITE_OK) {
    fehler = "Datenbank " + datei.string() + " lässt sich nicht öffnen: " + (roh ? sqlite3_errmsg(roh) : "?");
    return nullptr;
  }
  sqlite3_busy_timeout(roh, 2'000);
  // WAL keeps a first registration's insert cheap: a commit appends to the log without waiting for
  // the disk; a crash loses at most the last bindings, whose devices then simply bind again.
  const char* anlegen =
      "PRAGMA journal_mode=WAL;"
      "PRAGMA synchronous=NORMAL;"
      "CREATE TABLE IF NOT EXISTS bindung ("
      "  id TEXT PRIMARY KEY NOT NULL,"
      "  hash BLOB NOT NULL,"
      "  seit INTEGER NOT NULL"
      ") WITHOUT ROWID;";
  char* meldung = nullptr;
  if (sqlite3_exec(roh, anlegen, nullptr, nullptr, &meldung) != SQLITE_OK) {
    fehler = "Datenbank " + datei.string() + " ist nicht nutzbar: " + (meldung ? meldung : "?");
    sqlite3_free(meldung);
    return nullptr;
  }
  auto vorbereiten = [&](const char* sql, Anweisung& ziel) {
    sqlite3_stmt* anweisung = nullptr;
    const bool gut = sqlite3_prepare_v3(roh, sql, -1, SQLITE_PREPARE_PERSISTENT, &anweisung, nullptr) == SQLITE_OK;
    ziel.reset(anweisung);
    return gut;
  };
  if (!vorbereiten("SELECT hash FROM bindung WHERE id = ?1", b->lesen) ||
      !vorbereiten("INSERT INTO bindung (id, hash, seit) VALUES (?1, ?2, ?3)", b->einfuegen)) {
    fehler = "Datenbank " + datei.string() + ": " + sqlite3_errmsg(roh);
    return nullptr;
  }
  return b;
}

Bindungen::~Bindungen() {
  // Statements first: the connection closes only once none is left.
  lesen.reset();
  einfuegen.reset();
}

std::optional<Bytes> Bindungen::hashVon(const std::string& id) {
  sqlite3_stmt* s = lesen.get();
  sqlite3_reset(s);
  sqlite3_bind_text(s, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
  const int rc = sqlite3_step(s);
  std::optional<Bytes> ergebnis;
  if (rc == SQLITE_ROW) {
    const auto* daten = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, 0));
    const int laenge = sqlite3_column_bytes(s, 0);
    ergebnis = Bytes(daten, daten + laenge);
  } else if (rc == SQLITE_DONE) {
    ergebnis = Bytes();
  }
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  return ergebnis;
}

namespace {

bool gleich(BytesSicht a, BytesSicht b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

Bindungen::Ergebnis Bindungen::binden(const std::string& id, BytesSicht geheimHash) {
  auto gespeichert = hashVon(id);
  if (!gespeichert) return Ergebnis::fehler;
  if (!gespeichert->empty()) return gleich(*gespeichert, geheimHash) ? Ergebnis::eigen : Ergebnis::fremd;

  sqlite3_stmt* s = einfuegen.get();
  sqlite3_reset(s);
  const auto seit = std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
  sqlite3_bind_text(s, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
  sqlite3_bind_blob(s, 2, geheimHash.data(), static_cast<int>(geheimHash.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(s, 3, seit);
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  return rc == SQLITE_DONE ? Ergebnis::neu : Ergebnis::fehler;
}

bool Bindungen::gehoert(const std::string& id, BytesSicht geheimHash) {
  auto gespeichert = hashVon(id);
  return gespeichert && !gespeichert->empty() && gleich(*gespeichert, geheimHash);
}

}  // namespace vyn
