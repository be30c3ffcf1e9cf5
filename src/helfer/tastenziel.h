// Where the keys typed into a viewer window go: to the host while they belong to the picture, to the
// page while one of its own parts (a dialog, a field, a list, the chat) has them. Decided by the window
// as each key is typed, from the pointer presses that came before it, never by where the page's focus
// is when the page, lagging behind, gets round to the key: a key typed into the page's own field must
// not reach the other computer however far behind the page is.
//
// The keys belong to the picture at first and after a press on it; a press anywhere else on the page
// gives them to the page. A key sent down to the host is released there, wherever the keys belong by
// then.
//
// Threads: the main thread only.
#pragma once

#include <set>
#include <string>

namespace vyn {

class Tastenziel final {
 public:
  struct Urteil {
    // The key goes to the host (and not to the page).
    bool anHost = false;
    // A press of a key that the host already holds: the window system repeating it.
    bool wiederholt = false;
  };

  // A pointer press on the page: on the picture (`amBild`) or elsewhere.
  void zeigerDruck(bool amBild) { amBild_ = amBild; }
  // Key `name` going down or up; with `steuern` off no new key goes to the host.
  Urteil taste(const std::string& name, bool runter, bool steuern);
  // The window lost the user: the keys held have been released elsewhere.
  void vergessen() { unten_.clear(); }
  bool amBild() const { return amBild_; }

 private:
  bool amBild_ = true;
  std::set<std::string> unten_;
};

}  // namespace vyn
