// The names of this computer and its user, as both sides of a login present them: the host in its
// greeting and hello, the helper in its login message. Read fresh at every call (a rename counts at
// once); any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vyn {

class Rechner final {
 public:
  // The name shown for this computer when the system has none.
  static constexpr const char* ersatzName = "Mac";

  // The pretty host name the desktop shows (the one the host name service keeps in
  // /etc/machine-info), else the host name, else `ersatzName`.
  static std::string name();
  static std::string name(const std::filesystem::path& maschinenInfo);
  // The login name of the user running this process.
  static std::string anmeldename();
  // The user's full name from the password database, else the login name.
  static std::string vollerName();

  // PRETTY_HOSTNAME of a machine-info text (environment-file syntax: shell quoting and escapes);
  // nothing when it is missing or blank.
  static std::optional<std::string> schoenerName(std::string_view maschinenInfo);
};

}  // namespace vyn
