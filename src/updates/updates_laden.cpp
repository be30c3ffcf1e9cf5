#include "updates/updates.h"

namespace vyn {

Updates::Geholt Updates::holen(Melden) { return {std::nullopt, "noch nicht eingebaut"}; }

}  // namespace vyn
