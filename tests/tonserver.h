// A private sound server for one test: its own runtime folder and socket, the modules the test names,
// and nothing of the user's setup. Works as root and as a normal user.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vyn::test {

class PrivaterTonServer final {
 public:
  // `befehle`: lines of the server's start script ("load-module …", "set-default-source …"); the
  // socket module is added by the server itself.
  explicit PrivaterTonServer(const std::vector<std::string>& befehle);
  ~PrivaterTonServer();
  PrivaterTonServer(const PrivaterTonServer&) = delete;
  PrivaterTonServer& operator=(const PrivaterTonServer&) = delete;

  // The address for clients ("unix:…/native"); empty when the server did not start.
  const std::string& adresse() const { return adresse_; }
  bool laeuft() const { return !adresse_.empty(); }
  // The server's log, for failure messages.
  std::string protokoll() const;

 private:
  pid_t prozess_ = -1;
  std::filesystem::path ordner_;
  std::string adresse_;
};

}  // namespace vyn::test
