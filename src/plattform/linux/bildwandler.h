// Scales a BGRA picture into a frame and converts it to the frame's format (BGRA, or NV12 in BT.709
// video range). Made once per capture stream for fixed sizes; one thread uses it.
//
// At the source's own size the converter works area by area, so that a frame of the capture's pool needs
// only what changed since it was last filled: told what changed between two calls, it keeps for every
// frame it has filled what changed since, and converts just that when the frame comes back. NV12 is then
// converted here (each chroma pair from the mean of its 2 × 2 pixels, so a changed pixel touches its own
// luma sample and its block's chroma pair, nothing else); a scaled frame goes through libswscale whole.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "plattform/bildquelle.h"

struct SwsContext;

namespace vyn {

// What changed in a picture of 32-bit pixels: for each pair of rows (one row of 4:2:0 chroma) the
// columns from the leftmost to the rightmost changed pixel, widened to whole 2 × 2 blocks. Coarse on
// purpose: two changes in one pair of rows count as the span between them.
class Aenderungen final {
 public:
  struct Spanne {
    int von = 0;
    int bis = 0;  // past the last column; nothing changed where `bis` <= `von`
    bool operator==(const Spanne&) const = default;
  };

  Aenderungen() = default;
  // Nothing changed yet in a picture of that size.
  Aenderungen(int breite, int hoehe);

  int breite() const { return breite_; }
  int hoehe() const { return hoehe_; }
  bool leer() const;
  // One span per pair of rows, from the top.
  const std::vector<Spanne>& spannen() const { return spannen_; }

  void leeren();
  void allesGeaendert();
  // A changed rectangle; what lies outside the picture is left out.
  void hinzufuegen(int x, int y, int breite, int hoehe);
  // What changed in another record of the same size.
  void hinzufuegen(const Aenderungen& andere);
  // Compares two pictures of this size (`zeilenlaenge` bytes a row, 4 bytes a pixel) and adds every pixel
  // that differs. True when any does.
  bool vergleichen(const std::uint8_t* alt, const std::uint8_t* neu, int zeilenlaenge);

 private:
  void spanneErweitern(std::size_t paar, int von, int bis);

  int breite_ = 0;
  int hoehe_ = 0;
  std::vector<Spanne> spannen_;
};

class Bildwandler final {
  // Only `erstellen` makes converters.
  struct Schluessel {
    explicit Schluessel() = default;
  };

 public:
  // Null when the scaler cannot be made for these sizes.
  static std::unique_ptr<Bildwandler> erstellen(int quellBreite, int quellHoehe, Bildformat ziel, int zielBreite,
                                                int zielHoehe);
  explicit Bildwandler(Schluessel) {}
  ~Bildwandler();
  Bildwandler(const Bildwandler&) = delete;
  Bildwandler& operator=(const Bildwandler&) = delete;

  // `quelle` holds quellHoehe rows of quellBreite BGRA pixels, `zeilenlaenge` bytes apart. `ziel` has
  // the format and size given at creation and comes from one pool for the converter's life. Converts the
  // whole picture; what the converter knew about its other frames no longer holds.
  void wandeln(const std::uint8_t* quelle, int zeilenlaenge, Bild& ziel);
  // The same, where `geaendert` (of the source's size) holds every pixel in which `quelle` differs from
  // the source of the previous call: a frame this converter has filled before then gets only the areas
  // changed since, any other frame the whole picture.
  void wandeln(const std::uint8_t* quelle, int zeilenlaenge, Bild& ziel, const Aenderungen& geaendert);

 private:
  struct Freigeben {
    void operator()(SwsContext* k) const;
  };
  // At the source's size: the whole picture, and `ziel` noted as showing the source now.
  void ganzWandeln(const std::uint8_t* quelle, int zeilenlaenge, Bild& ziel);
  void bereichWandeln(const std::uint8_t* quelle, int zeilenlaenge, Bild& ziel, const Aenderungen& bereich) const;

  int quellBreite_ = 0;
  int quellHoehe_ = 0;
  Bildformat format_ = Bildformat::bgra;
  // Null when the frame has the source's size: then the converter does the work area by area.
  std::unique_ptr<SwsContext, Freigeben> kontext_;
  // The frames filled so far (by their first plane) with what changed in the source since.
  std::vector<std::pair<const std::uint8_t*, Aenderungen>> rahmen_;
};

}  // namespace vyn
