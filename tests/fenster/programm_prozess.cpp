#include "programm_prozess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "glib_warten.h"

extern char** environ;

namespace vyn::test {

ProgrammProzess::~ProgrammProzess() {
  if (eingabe_ >= 0) ::close(eingabe_);
  if (laeuft()) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  // The program's output ends with it, and so does the reader (also when a child of the program still
  // holds the pipe: it has none, every descriptor is close-on-exec).
  if (leser_.joinable()) leser_.join();
}

bool ProgrammProzess::starten(const std::string& programm, const std::vector<std::string>& argumente,
                              const std::vector<std::string>& umgebung) {
  int aus[2];
  int ein[2];
  if (::pipe2(aus, O_CLOEXEC) != 0) return false;
  if (::pipe2(ein, O_CLOEXEC) != 0) {
    ::close(aus[0]);
    ::close(aus[1]);
    return false;
  }
  std::vector<std::string> env = umgebung;
  for (char** e = environ; *e; ++e) {
    const std::string eintrag = *e;
    const auto name = eintrag.substr(0, eintrag.find('=') + 1);
    bool ersetzt = false;
    for (const auto& u : umgebung) ersetzt = ersetzt || u.rfind(name, 0) == 0;
    if (!ersetzt) env.push_back(eintrag);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{programm};
  args.insert(args.end(), argumente.begin(), argumente.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_adddup2(&aktionen, ein[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&aktionen, aus[1], STDOUT_FILENO);
  const int fehler = ::posix_spawn(&pid_, programm.c_str(), &aktionen, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&aktionen);
  ::close(ein[0]);
  ::close(aus[1]);
  if (fehler != 0) {
    pid_ = -1;
    ::close(ein[1]);
    ::close(aus[0]);
    return false;
  }
  eingabe_ = ein[1];
  leser_ = std::thread([this, fd = aus[0]] {
    char puffer[1024];
    for (;;) {
      const auto n = ::read(fd, puffer, sizeof puffer);
      if (n <= 0) break;
      std::scoped_lock lock(sperre_);
      ausgabe_.append(puffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
  });
  return true;
}

std::string ProgrammProzess::ausgabe() {
  std::scoped_lock lock(sperre_);
  return ausgabe_;
}

bool ProgrammProzess::laeuft() {
  if (pid_ <= 0 || status_) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}

std::optional<int> ProgrammProzess::ende(std::chrono::milliseconds grenze) {
  laufenBis([this] { return !laeuft(); }, grenze);
  return status_;
}

std::optional<std::string> ProgrammProzess::fragen(const std::string& befehl, std::chrono::milliseconds grenze) {
  const std::string nr = std::to_string(++befehle_);
  const std::string zeile = nr + " " + befehl + "\n";
  if (eingabe_ < 0 || ::write(eingabe_, zeile.data(), zeile.size()) != static_cast<ssize_t>(zeile.size())) {
    return std::nullopt;
  }
  // At the start of a line: a page's answer may carry any text.
  const std::string marke = "\nsonde " + nr + " ";
  std::optional<std::string> antwort;
  laufenBis([&] {
    // Appended, not "\n" + ausgabe(): g++ 12 at -O3 warns falsely of overlap in the latter.
    std::string text = "\n";
    text += ausgabe();
    const auto anfang = text.find(marke);
    const auto ende = anfang == std::string::npos ? anfang : text.find('\n', anfang + marke.size());
    if (ende == std::string::npos) return false;
    antwort = text.substr(anfang + marke.size(), ende - anfang - marke.size());
    return true;
  }, grenze);
  return antwort;
}

}  // namespace vyn::test
