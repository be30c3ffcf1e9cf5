// Remembers when the person at this desktop last moved the mouse, so the helper's plain moves can
// yield to them. The session thread starts and stops it; the watch's thread "vyn.lokalemaus" records
// motion; the session's receive thread asks `haeltZurueck`.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "plattform/uhr.h"
#include "plattform/zeigerwache.h"

namespace vyn {

class LokaleMaus final {
 public:
  // How long a local move holds back the helper's plain moves.
  static constexpr std::chrono::milliseconds sperrzeit{600};

  explicit LokaleMaus(std::shared_ptr<ZeigerWache> wache);
  ~LokaleMaus();
  LokaleMaus(const LokaleMaus&) = delete;
  LokaleMaus& operator=(const LokaleMaus&) = delete;

  // Starts the watch once; a running watch stays. When motion cannot be watched here it logs so and
  // the rule stays off.
  void starten();
  void stoppen();
  // True while the last local move is less than `sperrzeit` ago.
  bool haeltZurueck() const;

 private:
  // Shared with the watch's report, which may run until `stoppen` returns.
  struct Zeit {
    std::mutex sperre;
    std::optional<Uhr::Zeitpunkt> zuletzt;
  };

  std::shared_ptr<Zeit> zeit_ = std::make_shared<Zeit>();
  std::shared_ptr<ZeigerWache> wache_;
};

}  // namespace vyn
