#include "xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace vyn::test {

PrivatesXvfb::PrivatesXvfb(int breite, int hoehe) {
  int rohr[2];
  if (::pipe(rohr) != 0) return;
  // Xvfb picks a free display number itself and writes it to -displayfd once it is ready.
  const std::string fd = std::to_string(rohr[1]);
  const std::string bildschirm = std::to_string(breite) + "x" + std::to_string(hoehe) + "x24";
  std::vector<std::string> argumente = {"Xvfb", "-displayfd", fd, "-screen", "0", bildschirm,
                                        "-nolisten", "tcp", "-noreset"};
  std::vector<char*> argv;
  for (auto& a : argumente) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_addclose(&aktionen, rohr[0]);
  posix_spawn_file_actions_addopen(&aktionen, 2, "/dev/null", O_WRONLY, 0);
  const int fehler = posix_spawnp(&prozess_, "Xvfb", &aktionen, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&aktionen);
  ::close(rohr[1]);
  if (fehler != 0) {
    prozess_ = -1;
    ::close(rohr[0]);
    return;
  }
  std::string gelesen;
  pollfd p{rohr[0], POLLIN, 0};
  while (gelesen.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0) {
    char puffer[32];
    const ssize_t n = ::read(rohr[0], puffer, sizeof puffer);
    if (n <= 0) break;
    gelesen.append(puffer, static_cast<size_t>(n));
  }
  ::close(rohr[0]);
  if (auto ende = gelesen.find('\n'); ende != std::string::npos) name_ = ":" + gelesen.substr(0, ende);
}

PrivatesXvfb::~PrivatesXvfb() {
  if (prozess_ > 0) {
    ::kill(prozess_, SIGTERM);
    ::waitpid(prozess_, nullptr, 0);
  }
}

}  // namespace vyn::test
