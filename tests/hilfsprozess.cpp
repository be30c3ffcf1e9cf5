#include "hilfsprozess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vyn::test {

Hilfsprozess::Hilfsprozess(std::vector<std::string> argumente) {
  int rohr[2];
  if (::pipe2(rohr, O_CLOEXEC) != 0) return;
  std::vector<char*> argv;
  for (auto& a : argumente) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  // dup2 clears close-on-exec on the copy, so the child keeps exactly descriptor 3.
  posix_spawn_file_actions_adddup2(&aktionen, rohr[1], 3);
  // Neither output goes to the test's: a helper that outlives a crashed test would hold the test
  // runner's pipe open, and the runner would wait for it until its time-out.
  posix_spawn_file_actions_addopen(&aktionen, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&aktionen, 2, "/dev/null", O_WRONLY, 0);
  const int fehler = posix_spawnp(&prozess_, argv[0], &aktionen, nullptr, argv.data(), environ);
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
    char puffer[256];
    const ssize_t n = ::read(rohr[0], puffer, sizeof puffer);
    if (n <= 0) break;
    gelesen.append(puffer, static_cast<size_t>(n));
  }
  ::close(rohr[0]);
  if (auto ende = gelesen.find('\n'); ende != std::string::npos) zeile_ = gelesen.substr(0, ende);
}

int ausfuehren(std::vector<std::string> argumente) {
  std::vector<char*> argv;
  for (auto& a : argumente) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_addopen(&aktionen, 1, "/dev/null", O_WRONLY, 0);
  pid_t prozess = -1;
  const int fehler = posix_spawnp(&prozess, argv[0], &aktionen, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&aktionen);
  if (fehler != 0) return -1;
  int status = 0;
  if (::waitpid(prozess, &status, 0) != prozess) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Hilfsprozess::signal(int nummer) const { return prozess_ > 0 && ::kill(prozess_, nummer) == 0; }

Hilfsprozess::~Hilfsprozess() {
  if (prozess_ > 0) {
    ::kill(prozess_, SIGTERM);
    ::waitpid(prozess_, nullptr, 0);
  }
}

}  // namespace vyn::test
