#include "speicherwache.h"

#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstdio>

#include "umgebung.h"

namespace vyn::fuzz {

namespace {

std::atomic<long long> lebend{0};
std::atomic<long long> hoechstens{0};

void beimHolen(const volatile void*, std::size_t groesse) {
  const auto jetzt = lebend.fetch_add(static_cast<long long>(groesse), std::memory_order_relaxed) +
                     static_cast<long long>(groesse);
  auto bisher = hoechstens.load(std::memory_order_relaxed);
  while (jetzt > bisher && !hoechstens.compare_exchange_weak(bisher, jetzt, std::memory_order_relaxed)) {
  }
}

void beimFreigeben(const volatile void* zeiger) {
  // Only blocks of this allocator are counted; anything else was never added.
  if (!zeiger || !__sanitizer_get_ownership(zeiger)) return;
  lebend.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(zeiger)), std::memory_order_relaxed);
}

void einhaken() {
  static const bool eingehakt = __sanitizer_install_malloc_and_free_hooks(beimHolen, beimFreigeben) != 0;
  if (!eingehakt) verletzt("malloc hooks could not be installed");
}

}  // namespace

Speicherwache::Speicherwache(std::size_t grenze) : grenze_(grenze) {
  einhaken();
  anfang_ = lebend.load();
  hoechstens.store(anfang_);
}

Speicherwache::~Speicherwache() {
  if (spitze() > grenze_) {
    std::fprintf(stderr, "vyn fuzz: %zu bytes allocated at once for this input, the budget is %zu\n", spitze(), grenze_);
    verletzt("allocation far beyond the input");
  }
}

std::size_t Speicherwache::spitze() const {
  const auto wert = hoechstens.load() - anfang_;
  return wert > 0 ? static_cast<std::size_t>(wert) : 0;
}

}  // namespace vyn::fuzz
