// What the main menu and the status item's menu hold, as plain data in the current interface language:
// the shell builds its GTK menus from it, and tests read it without a display. Any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vyn {

struct MenuePunkt {
  enum class Art {
    aktion,  // runs `aktion`
    text,    // shows `titel`, cannot be chosen
    trenner,
  };
  Art art = Art::aktion;
  std::string titel;
  // The action's name in the application's action group ("app." + it), empty for text and separator.
  std::string aktion;
  // A GTK accelerator ("<Control>comma"), empty when the item has none.
  std::string taste;
};

struct Untermenue {
  std::string titel;
  std::vector<MenuePunkt> punkte;
};

// What the status menu shows of the host service.
struct Statuslage {
  std::string onlineText;  // empty until the first online check of the favourites has finished
  std::string id;          // nine digits
  std::string passwort;
  std::optional<std::string> sitzungName;  // set exactly while a host session runs
};

class Menue final {
 public:
  static std::vector<Untermenue> hauptmenue();
  static std::vector<MenuePunkt> statusmenue(const Statuslage& lage);
  // The maker's address as the help menu shows it and the browser opens it.
  static std::string webseite();
};

}  // namespace vyn
