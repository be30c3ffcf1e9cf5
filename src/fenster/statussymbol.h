// The status item in the desktop's panel: a StatusNotifierItem (libayatana-appindicator3) with the
// program's icon, the title "VYN Remote macOS" and a menu made of `MenuePunkt` rows, whose actions run
// in the application's action group. The desktop needs a StatusNotifier host to show it. Main thread.
#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fenster/menue.h"

typedef struct _AppIndicator AppIndicator;

namespace vyn {

class Statussymbol final {
 public:
  // `symbolOrdner`: the icon theme folder that holds the icon `symbol`; none leaves it to the desktop's
  // theme. `aktionen` must outlive the item.
  Statussymbol(const std::string& kennung, const std::string& symbol,
               const std::optional<std::filesystem::path>& symbolOrdner, GActionGroup* aktionen);
  ~Statussymbol();
  Statussymbol(const Statussymbol&) = delete;
  Statussymbol& operator=(const Statussymbol&) = delete;

  // Replaces the whole menu. Text rows cannot be chosen; labels show their text as it is (an "_" is
  // no mnemonic).
  void menueSetzen(const std::vector<MenuePunkt>& punkte);

 private:
  AppIndicator* anzeiger_ = nullptr;
  GActionGroup* aktionen_;
};

}  // namespace vyn
