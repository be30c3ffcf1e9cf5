// The picture slot of a viewer window: the newest picture of the remote screen with its number, the
// page's picture requests that wait for a newer one, and what the statistics tick and the silence and
// video checks read, all under one lock. A picture is shared from the connection (or the decoder) to
// the window that draws it and to the requests: a JPEG that came is answered with its own bytes, and
// a decoded picture's JPEG is made once, when the first request is answered with it.
//
// The statistics count the pictures published, or, once the window draws them itself
// (`gezeigteZaehlen`), the pictures it reports drawn.
//
// The page asks with the number of the newest picture it has (0 for none). It gets a newer picture at
// once when there is one; otherwise its request waits for the next picture, at most `wartezeit`, and
// then gets "nothing new" (204) while the connection is open, or "gone" (410) once it is closed.
//
// Threads: the receive thread publishes and stamps; the main thread asks (`abfragen`), ticks and
// ends; the time-outs run on the main loop. Any operation may be called from any thread; the lock is
// never held while an answer is given.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "basis/bytes.h"
#include "helfer/fernbild.h"
#include "plattform/uhr.h"

namespace vyn {

class Bildfach final : public std::enable_shared_from_this<Bildfach> {
  struct Bau {
    explicit Bau() = default;
  };

 public:
  using Jpeg = std::shared_ptr<const Bytes>;
  using Bild = std::shared_ptr<const Fernbild>;

  // The answer to one picture request: 200 with the picture and its number, 204 or 410 without.
  struct Antwort {
    int status = 204;
    Jpeg bild;
    std::int64_t nr = 0;
  };
  using Beantworter = std::function<void(Antwort)>;

  // How long a request waits for a newer picture.
  static constexpr Uhr::Dauer wartezeit = std::chrono::milliseconds(3000);

  // What the statistics tick takes: the counters since the last tick (then zero) and how long no
  // message came.
  struct Stand {
    std::int64_t bilder = 0;
    std::int64_t bytes = 0;
    Uhr::Dauer stille{};
  };

  // The video path's time stamps, for the check that video packets still give pictures.
  struct Video {
    std::optional<Uhr::Zeitpunkt> erstesPaket;
    Uhr::Zeitpunkt letztesPaket{};
    Uhr::Zeitpunkt letztesBild{};
  };

  enum class Herkunft {
    // A JPEG message: its bytes count for the statistics here.
    jpegNachricht,
    // A decoded video picture: its packet's bytes were counted on arrival.
    video,
  };

  // `offen` tells whether the connection can still bring pictures; it must answer at once (it is asked
  // under the lock, so that a request is parked or refused against one state of the slot).
  static std::shared_ptr<Bildfach> erstellen(std::function<bool()> offen);
  Bildfach(Bau, std::function<bool()> offen);
  // Requests still waiting get 410: the window that would have answered them is gone.
  ~Bildfach();
  Bildfach(const Bildfach&) = delete;
  Bildfach& operator=(const Bildfach&) = delete;

  // Any message arrived.
  void datenGekommen();
  void videoPaket(std::size_t bytes);
  void dateiStueck(std::size_t bytes);

  // Makes `bild` the newest picture and answers every waiting request with it. Its number.
  std::int64_t veroeffentlichen(Bild bild, Herkunft herkunft);
  // A JPEG alone (no pixels to draw).
  std::int64_t veroeffentlichen(Jpeg jpeg, Herkunft herkunft);
  // The newest picture and its number; none before the first.
  std::pair<Bild, std::int64_t> neuestes() const;
  // From now on the statistics count `gezeigt` calls instead of publications.
  void gezeigteZaehlen();
  // The window drew a picture it had not drawn before.
  void gezeigt();

  // A picture request with the number of the newest picture the page has. Answers now or later, once.
  void abfragen(std::int64_t n, Beantworter beantworter);
  // The connection ended or the window closes: every waiting request gets 204 or 410 now.
  void alleEntlassen();

  Stand zaehlerNehmen();
  Video video() const;
  Uhr::Zeitpunkt letztesBild() const;
  std::int64_t bildNr() const;
  std::size_t wartende() const;

  // The number in the query of a picture request: item "n", read as a decimal integer; 0 when
  // there is none or it is anything else.
  static std::int64_t nummer(std::string_view abfrage);

 private:
  struct Wartend {
    std::uint64_t kennung;
    std::int64_t n;
    Beantworter beantworter;
  };

  void zeitUm(std::uint64_t kennung);
  Antwort schluss() const;
  // 200 with the picture's JPEG, or what `schluss` says when none can be made.
  Antwort mitBild(const Bild& bild, std::int64_t nr) const;

  const std::function<bool()> offen_;
  mutable std::mutex sperre_;
  Bild bild_;
  std::int64_t bildNr_ = 0;
  bool gezeigteZaehlen_ = false;
  std::vector<Wartend> wartende_;
  std::uint64_t naechsteKennung_ = 0;
  std::int64_t bilderZaehler_ = 0;
  std::int64_t bytesZaehler_ = 0;
  Uhr::Zeitpunkt letzteDaten_;
  Uhr::Zeitpunkt letztesBild_{};
  Video video_;
};

}  // namespace vyn
