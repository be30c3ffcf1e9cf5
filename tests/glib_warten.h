// Waiting in a test for something that GLib's default main context delivers: runs the context until
// `fertig` holds or the limit of real time has passed.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <thread>

namespace vyn::test {

inline bool laufenBis(const std::function<bool()>& fertig,
                      std::chrono::milliseconds grenze = std::chrono::seconds(10)) {
  const auto ende = std::chrono::steady_clock::now() + grenze;
  while (!fertig()) {
    if (std::chrono::steady_clock::now() >= ende) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace vyn::test
