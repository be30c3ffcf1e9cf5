#include "tonserver.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace vyn::test {

namespace {

bool verbindbar(const std::filesystem::path& socket) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un adresse{};
  adresse.sun_family = AF_UNIX;
  std::strncpy(adresse.sun_path, socket.c_str(), sizeof adresse.sun_path - 1);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

PrivaterTonServer::PrivaterTonServer(const std::vector<std::string>& befehle) {
  std::string vorlage = (std::filesystem::temp_directory_path() / "vyn-ton-XXXXXX").string();
  if (!::mkdtemp(vorlage.data())) return;
  ordner_ = vorlage;
  std::filesystem::create_directories(ordner_ / "heim");
  std::filesystem::create_directories(ordner_ / "lauf");
  std::filesystem::permissions(ordner_ / "lauf", std::filesystem::perms::owner_all);
  const auto socket = ordner_ / "native";
  {
    std::ofstream skript(ordner_ / "start.pa");
    for (const auto& b : befehle) skript << b << '\n';
    skript << "load-module module-native-protocol-unix socket=" << socket.string() << " auth-anonymous=1\n";
  }
  // A bare environment: no session bus and no display to announce itself on, and a home and runtime
  // folder of its own, so the user's server and settings stay untouched.
  std::vector<std::string> umgebung = {"HOME=" + (ordner_ / "heim").string(),
                                       "XDG_RUNTIME_DIR=" + (ordner_ / "lauf").string(),
                                       "XDG_CONFIG_HOME=" + (ordner_ / "heim").string(),
                                       "DBUS_SESSION_BUS_ADDRESS=disabled:", "PATH=/usr/bin:/bin"};
  // As root the server warns but runs: --system is not wanted, it would take the system-wide setup.
  std::vector<std::string> argumente = {"pulseaudio", "--daemonize=no", "-n", "-F", (ordner_ / "start.pa").string(),
                                        "--exit-idle-time=-1", "--use-pid-file=false", "--disallow-exit",
                                        "--realtime=false", "--high-priority=false",
                                        "--log-target=file:" + (ordner_ / "server.log").string(), "--log-level=info"};
  std::vector<char*> argv;
  for (auto& a : argumente) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& u : umgebung) envp.push_back(u.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_addopen(&aktionen, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&aktionen, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&aktionen, 2, "/dev/null", O_WRONLY, 0);
  const int fehler = posix_spawnp(&prozess_, "pulseaudio", &aktionen, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&aktionen);
  if (fehler != 0) {
    prozess_ = -1;
    return;
  }
  const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < ende) {
    if (verbindbar(socket)) {
      adresse_ = "unix:" + socket.string();
      return;
    }
    if (::waitpid(prozess_, nullptr, WNOHANG) == prozess_) {
      prozess_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

PrivaterTonServer::~PrivaterTonServer() {
  if (prozess_ > 0) {
    ::kill(prozess_, SIGTERM);
    ::waitpid(prozess_, nullptr, 0);
  }
  std::error_code fehler;
  if (!ordner_.empty()) std::filesystem::remove_all(ordner_, fehler);
}

std::string PrivaterTonServer::protokoll() const {
  std::ifstream datei(ordner_ / "server.log");
  std::stringstream inhalt;
  inhalt << datei.rdbuf();
  return inhalt.str();
}

}  // namespace vyn::test
