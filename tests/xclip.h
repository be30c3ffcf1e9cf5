// The clipboard seen from another X client: xclip processes that copy into it or read it out, while
// the test's own main loop serves its side.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "glib_warten.h"

extern char** environ;

namespace vyn::test {

// One xclip process; ended with the test.
class Xclip final {
 public:
  Xclip(std::vector<std::string> argumente, int eingabe, int ausgabe) {
    argumente.insert(argumente.begin(), "xclip");
    std::vector<char*> argv;
    for (auto& a : argumente) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawn_file_actions_adddup2(&aktionen, eingabe, 0);
    posix_spawn_file_actions_adddup2(&aktionen, ausgabe, 1);
    posix_spawn_file_actions_addopen(&aktionen, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&prozess_, "xclip", &aktionen, nullptr, argv.data(), environ) != 0) prozess_ = -1;
    posix_spawn_file_actions_destroy(&aktionen);
  }
  ~Xclip() {
    if (prozess_ > 0) {
      ::kill(prozess_, SIGTERM);
      ::waitpid(prozess_, nullptr, 0);
    }
  }
  Xclip(const Xclip&) = delete;
  Xclip& operator=(const Xclip&) = delete;
  bool laeuft() const { return prozess_ > 0; }
  // Whether it has ended; reaps it.
  bool beendet() {
    if (prozess_ > 0 && ::waitpid(prozess_, nullptr, WNOHANG) == prozess_) prozess_ = -1;
    return prozess_ <= 0;
  }

 private:
  pid_t prozess_ = -1;
};

// Another client reads the clipboard as UTF-8 text while this loop serves it; empty when it holds none.
inline std::string zwischenablageAuslesen() {
  int rohr[2];
  if (::pipe2(rohr, O_CLOEXEC) != 0) return {};
  // Only this end waits for nothing; xclip writes to a normal, blocking pipe.
  ::fcntl(rohr[0], F_SETFL, O_NONBLOCK);
  const int nichts = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  Xclip leser({"-selection", "clipboard", "-t", "UTF8_STRING", "-o"}, nichts, rohr[1]);
  ::close(rohr[1]);
  ::close(nichts);
  std::string gelesen;
  bool offen = true;
  laufenBis([&] {
    char puffer[65536];
    ssize_t n;
    while ((n = ::read(rohr[0], puffer, sizeof puffer)) > 0) gelesen.append(puffer, static_cast<std::size_t>(n));
    if (n == 0) offen = false;
    return !offen && leser.beendet();
  });
  ::close(rohr[0]);
  return gelesen;
}

}  // namespace vyn::test
