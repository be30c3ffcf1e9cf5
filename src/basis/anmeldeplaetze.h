// How many connections may be logging in at once. Each one that has not logged in yet holds a place
// from the moment it is accepted until its login is decided; beyond the bound a new connection is
// turned away before a thread or a buffer is spent on it, so peers that never log in cannot make the
// host hold threads and memory without limit. Any thread; a place may outlive the owner of the
// bound (connection threads are not joined).
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

namespace vyn {

class Anmeldeplaetze final {
 public:
  class Platz final {
   public:
    Platz(Platz&& anderer) noexcept = default;
    Platz& operator=(Platz&&) = delete;
    Platz(const Platz&) = delete;
    ~Platz() { freigeben(); }

    // Gives the place back now (the login is decided); later calls do nothing.
    void freigeben();

   private:
    friend class Anmeldeplaetze;
    explicit Platz(std::shared_ptr<std::atomic<int>> belegt) : belegt_(std::move(belegt)) {}
    std::shared_ptr<std::atomic<int>> belegt_;
  };

  explicit Anmeldeplaetze(int anzahl) : anzahl_(anzahl) {}

  // A place, or nothing while all are taken.
  std::optional<Platz> nehmen();
  int belegt() const { return belegt_->load(); }
  int anzahl() const { return anzahl_; }

 private:
  const int anzahl_;
  std::shared_ptr<std::atomic<int>> belegt_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace vyn
