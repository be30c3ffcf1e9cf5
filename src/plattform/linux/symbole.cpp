#include "plattform/linux/symbole.h"

#include "vyn/bau.h"

namespace vyn {

const std::vector<std::pair<std::string_view, std::string_view>>& Symbole::tabelle() {
  static const std::vector<std::pair<std::string_view, std::string_view>> tabelle = {
      // Cards and header of the help window; the program's own icon is installed beside the program.
      {"programm", bau::anwendungsId},
      {"lifepreserver", "help-browser-symbolic"},
      {"lock.shield", "security-high-symbolic"},
      {"person.wave.2", "avatar-default-symbolic"},
      {"link", "insert-link-symbolic"},
      {"arrow.up.arrow.down.circle", "network-transmit-receive-symbolic"},
      {"arrow.down.circle", "software-update-available-symbolic"},
      {"arrow.up.circle", "document-send-symbolic"},
      {"gearshape", "emblem-system-symbolic"},
      {"wand.and.stars", "starred-symbolic"},
      // Permission states and guides.
      {"checkmark.circle.fill", "emblem-ok-symbolic"},
      {"exclamationmark.circle", "dialog-warning-symbolic"},
      {"rectangle.dashed.badge.record", "video-display-symbolic"},
      {"hand.point.up.left", "input-mouse-symbolic"},
      // Session card and transfers.
      {"doc.badge.arrow.up", "document-send-symbolic"},
      {"mic.fill", "audio-input-microphone-symbolic"},
      {"mic.slash", "microphone-disabled-symbolic"},
      {"speaker.wave.2.fill", "audio-volume-high-symbolic"},
      // The host service's notices.
      {"exclamationmark.shield", "dialog-warning-symbolic"},
      {"checkmark.shield", "emblem-ok-symbolic"},
      {"rectangle.slash", "dialog-error-symbolic"},
  };
  return tabelle;
}

std::string Symbole::icon(std::string_view symbol) {
  for (const auto& [name, icon] : tabelle()) {
    if (name == symbol) return std::string(icon);
  }
  return ersatz;
}

}  // namespace vyn
