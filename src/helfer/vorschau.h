// The previews of a remote screen for the favourites list: a viewer window keeps at most two, the
// first picture of its session and the first one at least 8 s later. Each is the picture made small
// (longest side at most 400 pixels, aspect kept, never enlarged) and stored as a JPEG in the device's
// preview file; the file is replaced whole, so a reader never sees half a picture.
//
// Threads: `merken` from one thread (the viewer's receive thread), which it never keeps waiting: the
// picture is made small and written on the global queue. `verkleinern` anywhere.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "basis/bytes.h"
#include "helfer/fernbild.h"
#include "plattform/uhr.h"

namespace vyn {

class Vorschau final {
 public:
  static constexpr int hoechstens = 2;
  static constexpr Uhr::Dauer abstand = std::chrono::seconds(8);
  static constexpr int kante = 400;
  static constexpr int qualitaet = 78;
  // A picture that claims a longer side is refused before it is read.
  static constexpr int groessteSeite = Fernbild::groessteSeite;

  // `ziel` gives the preview file of a device ID (it may create the folder); it is asked on the
  // calling thread of `merken`. An ID without digits gets no previews.
  Vorschau(std::string id, std::function<std::filesystem::path(const std::string&)> ziel);

  // Offers a published picture; stores it when the rules above allow (a decoded picture's JPEG is
  // then made on the queue).
  void merken(std::shared_ptr<const Fernbild> bild);
  void merken(std::shared_ptr<const Bytes> jpeg);
  int anzahl() const { return anzahl_; }

  // `jpeg` with its longest side brought down to `kante` (a smaller picture keeps its size), as a JPEG
  // of `qualitaet`. Nothing when the picture cannot be read or has a side longer than `groessteSeite`.
  static std::optional<Bytes> verkleinern(BytesSicht jpeg, int kante, int qualitaet);

 private:
  const std::string id_;
  const std::function<std::filesystem::path(const std::string&)> ziel_;
  int anzahl_ = 0;
  std::optional<Uhr::Zeitpunkt> naechste_;
};

}  // namespace vyn
