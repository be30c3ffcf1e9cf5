// LAN discovery: a helper broadcasts "VYNR-SUCHE|<ID>" to UDP 47811, and the host with that ID answers
// "VYNR-HIER|<ID>|<name>|mac|47810" to the sender. Both sides live here, so the datagrams are defined once.
// The searcher blocks its calling worker thread; the responder runs on a thread of its own.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vyn {

class Heimnetz final {
 public:
  static constexpr std::uint16_t suchPort = 47811;
  static constexpr std::uint16_t verbindungsPort = 47810;

  struct Fund {
    std::string adresse;  // dotted IPv4
    std::string name;
    std::string typ;
  };

  struct Schnittstelle {
    std::uint32_t adresse = 0;  // host byte order
    std::uint32_t maske = 0;
    bool oben = false;
    bool loopback = false;
  };

  static std::string suchText(std::string_view id);
  // The responder's rule: after dropping empty fields exactly "VYNR-SUCHE" and `id`.
  static bool istSucheNach(std::string_view datagramm, std::string_view id);
  static std::string antwortText(std::string_view id, std::string_view rechnername);
  // The searcher's rule: at least four fields (empty ones kept), "VYNR-HIER" and `id` first; gives
  // name and type.
  static std::optional<std::pair<std::string, std::string>> antwortLesen(std::string_view datagramm,
                                                                          std::string_view id);

  // 255.255.255.255 first, then the broadcast address of every interface that is up and not loopback,
  // in the system's order, duplicates kept.
  static std::vector<std::uint32_t> ziele(const std::vector<Schnittstelle>& schnittstellen);
  // The system's IPv4 interfaces; nothing when they cannot be read.
  static std::optional<std::vector<Schnittstelle>> schnittstellen();

  // Searches for `id` for `ms` milliseconds, sending to every target every 0.5 s. `ziele` and `port`
  // may be given (tests); by default the broadcast targets of this machine and port 47811.
  static std::optional<Fund> suchen(std::string_view id, int ms,
                                    std::optional<std::vector<std::uint32_t>> ziele = std::nullopt,
                                    std::uint16_t port = suchPort);

  // The host's responder: a thread that answers every datagram for which `antwort` gives a text.
  // `port` 0 binds a free port (tests).
  class Antworter final {
   public:
    using Antwort = std::function<std::optional<std::string>(std::string_view datagramm)>;
    // Nothing when the socket cannot be opened or bound.
    static std::unique_ptr<Antworter> starten(Antwort antwort, std::uint16_t port = suchPort);
    ~Antworter();
    std::uint16_t port() const { return port_; }

    struct Schluessel {};  // only `starten` makes a responder
    Antworter(Schluessel, int fd, int wecker, std::uint16_t port, Antwort antwort);

   private:
    void laufen();
    int fd_;
    int wecker_;
    std::uint16_t port_;
    Antwort antwort_;
    std::thread faden_;
  };
};

}  // namespace vyn
