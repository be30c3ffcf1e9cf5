// The routes of the helper side to a device it wants to help: the LAN search by broadcast, the relay's
// "zu" (the relay joins this channel to the device, which then carries the peer connection) with the
// login behind it, and the relay's "online" query for the favourites. No state; every operation
// blocks its calling worker thread (the connect flow's global queue, the main window's online check)
// and never runs on the main thread. Several may run at once on different threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "basis/heimnetz.h"
#include "basis/kanal.h"
#include "helfer/helfer.h"

namespace vyn::Helfer {

// How long the relay may take to answer "zu" (it waits for the host to accept) and "online".
inline constexpr auto zuFrist = std::chrono::seconds(25);
inline constexpr auto onlineFrist = std::chrono::seconds(10);
// The relay looks at no more IDs than this in one "online" query.
inline constexpr std::size_t maxOnlineIds = 500;

// Searches the LAN for `id` for `ms` milliseconds. `ziele` and `port` are for tests; by default the
// broadcast targets of this machine and the discovery port.
std::optional<Heimnetz::Fund> suchen(std::string_view id, int ms,
                                     std::optional<std::vector<std::uint32_t>> ziele = std::nullopt,
                                     std::uint16_t port = Heimnetz::suchPort);

// The outcome of "zu": the joined channel, or the reason. The channel's next bytes are the host's.
struct Zugang {
  std::unique_ptr<Kanal> kanal;
  std::optional<std::string> grund;
};

// Asks the relay at `server` ("host:port") for a connection to `id`. The reason is the relay's
// "grund" when it refused with a text, else "server" (unreachable, no answer within `zuFrist`, no
// usable answer).
Zugang zu(std::string_view server, std::string_view id);

// "zu", then the login on the joined channel. Without a channel: a failure with the code word
// "offline", "keineAntwort" or "voll" as the relay said it, any other outcome "server"; the failure
// names the asked ID, the address "Internet" and the type "windows".
// `angefragt` as in `Angaben`: the login has reached the host.
HelferErgebnis ueberServer(std::string_view server, std::string_view id, std::string_view passwort,
                           std::string_view anzeigename, std::string_view eigeneId, std::string_view design,
                           const std::function<void()>& angefragt = {});

// Which of `ids` are registered at the relay now. Only distinct IDs of nine ASCII digits are asked
// about, at most the first `maxOnlineIds`; without any, the answer is the empty set and no channel is
// opened. Nothing when the relay cannot be asked, does not answer within `onlineFrist` or refuses.
std::optional<std::set<std::string>> online(std::string_view server, const std::vector<std::string>& ids);

}  // namespace vyn::Helfer
