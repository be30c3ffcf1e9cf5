// A server program started for one test (Xvfb, a bus daemon): it reports readiness by writing one line
// to descriptor 3, and it is ended when the test is done with it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vyn::test {

class Hilfsprozess final {
 public:
  // Starts `argumente` (the program is looked up in PATH) with descriptor 3 as a pipe and standard
  // output and error on /dev/null, and waits up to 20 s for the first line the program writes to descriptor 3.
  explicit Hilfsprozess(std::vector<std::string> argumente);
  ~Hilfsprozess();
  Hilfsprozess(const Hilfsprozess&) = delete;
  Hilfsprozess& operator=(const Hilfsprozess&) = delete;

  // The first line, without its line feed; empty when the program did not start or said nothing.
  const std::string& zeile() const { return zeile_; }
  // Sends the program a signal; false when it is not running.
  bool signal(int nummer) const;
  // The process, for a benchmark that reads its memory; -1 when it did not start.
  pid_t pid() const { return prozess_; }

 private:
  pid_t prozess_ = -1;
  std::string zeile_;
};

// Runs a program (looked up in PATH) to its end, standard output on /dev/null; its exit status, or -1 when
// it did not start or did not exit by itself.
int ausfuehren(std::vector<std::string> argumente);

}  // namespace vyn::test
