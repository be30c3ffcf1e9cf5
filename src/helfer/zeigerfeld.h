// The pointer over a viewer's picture, taken from the window system rather than from the page: the
// page's engine hands pointer moves to the page only in step with its drawing, while the picture
// changes with every move (the host's pointer is part of it). The page still decides what the picture
// is: it reports where the host's display is shown, the part of the page where the pointer steers it,
// what covers that part, and whether steering is on (`Feld`). From that this turns the view's pointer
// events into message 20 payloads, in the order they came.
//
// As the page did: a move steers while the pointer is over the steering part, and anywhere while a
// button pressed there is held (the drag goes on outside); a press sends the pointer's place first;
// a notch of the wheel is ±120, up positive, a fine-grained wheel adding up to notches; positions are
// 0…65535 across the shown display, clamped at its edges. A button pressed here is released here
// wherever the pointer is, also once steering went off, so nothing stays pressed at the host.
//
// Threads: the main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "basis/bytes.h"
#include "plattform/web_ansicht.h"

namespace vyn {

class Zeigerfeld final {
 public:
  // A rectangle of the page, in its CSS pixels.
  struct Rechteck {
    double x = 0;
    double y = 0;
    double b = 0;
    double h = 0;
    bool enthaelt(double px, double py) const { return px >= x && px < x + b && py >= y && py < y + h; }
  };

  // What the page reports.
  struct Feld {
    // Where the host's whole display is shown (it may reach beyond `flaeche` when shown 1:1).
    Rechteck bild;
    // The part of the page where the pointer steers.
    Rechteck flaeche;
    // What lies over `flaeche` and keeps its pointer events (a dialog).
    std::vector<Rechteck> luecken;
    // Steering is on and the session runs.
    bool an = false;
  };

  static constexpr int raste = 120;

  // The page's newest report; none while no picture has a size.
  void setzen(std::optional<Feld> feld);
  // The message 20 payloads for one pointer event, in order (none, one, or a move and a press).
  std::vector<Bytes> ereignis(const ZeigerEreignis& e);
  // The window lost the user: whatever was held has been released elsewhere.
  void vergessen();
  // Whether the point lies on the part of the page that steers the host, under none of the page's own
  // dialogs, whether steering is on or not; false before the page's first report.
  bool amBild(double x, double y) const;

 private:
  bool steuert(double x, double y) const;
  // Message 20 at the place of `e`, which becomes the last place sent.
  Bytes maus(const ZeigerEreignis& e, int aktion, int rad = 0);

  std::optional<Feld> feld_;
  // Buttons pressed over the picture and not released (1 left, 2 middle, 3 right).
  std::set<int> gedrueckt_;
  double radRest_ = 0;
  std::int64_t letztesX_ = 0;
  std::int64_t letztesY_ = 0;
};

}  // namespace vyn
