#include "basis/weckruf.h"

#include <algorithm>

namespace vyn {

Weckruf::Weckruf() : g_(std::make_shared<Glocke>()) {}

std::uint64_t Weckruf::stand() const {
  std::scoped_lock lock(g_->sperre);
  return g_->stand;
}

void Weckruf::wecken() const {
  {
    std::scoped_lock lock(g_->sperre);
    ++g_->stand;
  }
  g_->geweckt.notify_all();
}

void Weckruf::warten(std::uint64_t seit, Uhr::Dauer dauer, const std::function<bool()>& bereit) const {
  auto& uhr = Uhr::gemeinsam();
  std::uint64_t nr = 0;
  {
    std::scoped_lock lock(g_->sperre);
    nr = ++g_->wartezahl;
  }
  // The clock's thread may fire after this object is gone; it holds the bell itself.
  const auto termin = uhr.nach(dauer, [g = g_, nr] {
    {
      std::scoped_lock lock(g->sperre);
      g->abgelaufen = std::max(g->abgelaufen, nr);
    }
    g->geweckt.notify_all();
  });
  {
    std::unique_lock lock(g_->sperre);
    g_->geweckt.wait(lock, [&] { return g_->abgelaufen >= nr || g_->stand != seit || (bereit && bereit()); });
  }
  uhr.absagen(termin);
}

}  // namespace vyn
