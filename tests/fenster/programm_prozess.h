// The program as a child process of a test: started with the test's environment and the test's own
// variables in place of the same names, its standard output collected by a thread, its standard input
// a pipe for the probe's commands (tests/fenster/programm_sonde.cpp). Ended with SIGTERM when the object
// goes, unless it has ended before.
//
// Waiting runs GLib's default main context, so a test that serves D-Bus calls in this process keeps
// serving them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vyn::test {

class ProgrammProzess final {
 public:
  ProgrammProzess() = default;
  ~ProgrammProzess();
  ProgrammProzess(const ProgrammProzess&) = delete;
  ProgrammProzess& operator=(const ProgrammProzess&) = delete;

  // `umgebung`: "NAME=wert" entries that replace or add to this process's environment.
  bool starten(const std::string& programm, const std::vector<std::string>& argumente,
               const std::vector<std::string>& umgebung);

  std::string ausgabe();
  bool laeuft();
  // Waits for the process to end; its exit status (128 + signal when a signal ended it), nothing when
  // it still runs after `grenze`.
  std::optional<int> ende(std::chrono::milliseconds grenze);
  // Sends a probe command and waits for its answer; nothing when none came within `grenze`.
  std::optional<std::string> fragen(const std::string& befehl,
                                    std::chrono::milliseconds grenze = std::chrono::seconds(10));

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  int eingabe_ = -1;
  int befehle_ = 0;
  std::thread leser_;
  std::mutex sperre_;
  std::string ausgabe_;
};

}  // namespace vyn::test
