// Listings of this computer's folders for the helper: one folder's visible entries (folders first, in
// the order a file manager shows them), or for the empty path the starting points (the user's home
// folder, always, then those of its Desktop, Documents, Downloads and Pictures that exist, then the
// mounted volumes).
//
// Threads: `antwort` from any thread; calls share nothing and may run at the same time. `beantworten`
// from any thread (the session's receive thread): it only queues the work on the global queue.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "basis/json.h"
#include "basis/verbindung.h"

namespace vyn {

class Ordnerliste final {
 public:
  // Entries beyond these are left out of an answer without notice.
  static constexpr std::size_t hoechstOrdner = 1500;
  static constexpr std::size_t hoechstDateien = 3000;

  // The answer object for one request. It never fails: a folder that cannot be listed gives an answer
  // with the system's description of the error and no entries.
  static json antwort(const std::string& pfad);

  // Builds the answer on the global queue and sends it on `v` as a folder answer; returns at once.
  // Every request is answered, each as soon as its own listing is done, unless the connection has gone.
  static void beantworten(std::weak_ptr<Verbindung> v, std::string pfad);

  Ordnerliste() = delete;
};

}  // namespace vyn
