#include "plattform/linux/bildwandler.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace vyn {

namespace {

// The frames a converter keeps track of at most; a capture's pool holds far fewer. One more filled
// frame makes it forget the one filled longest ago, which is then converted whole when it comes back.
constexpr std::size_t gemerkteRahmen = 8;

// BT.709 from full-range RGB to video range: Y 16 to 235, Cb and Cr 16 to 240 around 128, in fixed point.
constexpr int festBits = 16;
constexpr double gewichtR = 0.2126;
constexpr double gewichtB = 0.0722;
constexpr double gewichtG = 1 - gewichtR - gewichtB;
constexpr double lumaSkala = 219.0 / 255;
constexpr double chromaSkala = 224.0 / 255;
constexpr int fest(double w) { return static_cast<int>(w * (1 << festBits) + (w < 0 ? -0.5 : 0.5)); }
constexpr int lumaR = fest(gewichtR * lumaSkala);
constexpr int lumaG = fest(gewichtG * lumaSkala);
constexpr int lumaB = fest(gewichtB * lumaSkala);
constexpr int cbR = fest(-gewichtR * chromaSkala / (2 * (1 - gewichtB)));
constexpr int cbG = fest(-gewichtG * chromaSkala / (2 * (1 - gewichtB)));
constexpr int crG = fest(-gewichtG * chromaSkala / (2 * (1 - gewichtR)));
constexpr int crB = fest(-gewichtB * chromaSkala / (2 * (1 - gewichtR)));
// Chosen so that every grey gives exactly 128.
constexpr int cbB = -cbR - cbG;
constexpr int crR = -crG - crB;
constexpr int lumaFuss = (16 << festBits) + (1 << (festBits - 1));
// Chroma is computed from the sum of four pixels.
constexpr int chromaFuss = (128 << (festBits + 2)) + (1 << (festBits + 1));

inline std::uint32_t pixelLesen(const std::uint8_t* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// Eight 32-bit lanes, four, and eight bytes: written with the compilers' vector types, so that the
// conversion runs on vector instructions whatever the optimisation level.
typedef std::int32_t AchtZahlen __attribute__((vector_size(32)));
typedef std::int32_t VierZahlen __attribute__((vector_size(16)));
typedef std::uint8_t AchtBytes __attribute__((vector_size(8)));
typedef std::uint8_t ZweiUndDreissigBytes __attribute__((vector_size(32)));

// The low byte of each lane (every value here fits in one).
[[gnu::always_inline]] inline void niedrigeBytes(const AchtZahlen& werte, std::uint8_t* ziel) {
  const auto bytes = reinterpret_cast<ZweiUndDreissigBytes>(werte);
  const AchtBytes acht = __builtin_shufflevector(bytes, bytes, 0, 4, 8, 12, 16, 20, 24, 28);
  std::memcpy(ziel, &acht, sizeof acht);
}

// The luma of 8 pixels.
[[gnu::always_inline]] inline void luma8(const std::uint8_t* quelle, std::uint8_t* ziel) {
  AchtZahlen p;
  std::memcpy(&p, quelle, sizeof p);
  const AchtZahlen y = (((p >> 16) & 0xff) * lumaR + ((p >> 8) & 0xff) * lumaG + (p & 0xff) * lumaB + lumaFuss) >> festBits;
  niedrigeBytes(y, ziel);
}

// The Cb/Cr pairs of the 4 blocks of 8 pixels in two rows.
[[gnu::always_inline]] inline void chroma8(const std::uint8_t* oben, const std::uint8_t* unten, std::uint8_t* ziel) {
  AchtZahlen o;
  AchtZahlen u;
  std::memcpy(&o, oben, sizeof o);
  std::memcpy(&u, unten, sizeof u);
  // Each column's two pixels summed per channel, then each pair of columns.
  const AchtZahlen r = ((o >> 16) & 0xff) + ((u >> 16) & 0xff);
  const AchtZahlen g = ((o >> 8) & 0xff) + ((u >> 8) & 0xff);
  const AchtZahlen b = (o & 0xff) + (u & 0xff);
  const VierZahlen r4 = __builtin_shufflevector(r, r, 0, 2, 4, 6) + __builtin_shufflevector(r, r, 1, 3, 5, 7);
  const VierZahlen g4 = __builtin_shufflevector(g, g, 0, 2, 4, 6) + __builtin_shufflevector(g, g, 1, 3, 5, 7);
  const VierZahlen b4 = __builtin_shufflevector(b, b, 0, 2, 4, 6) + __builtin_shufflevector(b, b, 1, 3, 5, 7);
  const VierZahlen cb = (r4 * cbR + g4 * cbG + b4 * cbB + chromaFuss) >> (festBits + 2);
  const VierZahlen cr = (r4 * crR + g4 * crG + b4 * crB + chromaFuss) >> (festBits + 2);
  const AchtZahlen paare = __builtin_shufflevector(cb, cr, 0, 4, 1, 5, 2, 6, 3, 7);
  niedrigeBytes(paare, ziel);
}

// One pair of rows (`unten` is `oben` again for a lone last row) into NV12, columns `von` (even) to `bis`.
// A lone last column counts twice in its block, as a lone last row does. The last pixels that do not fill
// 8 are taken from a copy, so nothing is read or written past `bis`.
[[gnu::always_inline]] inline void nv12PaarKoerper(const std::uint8_t* oben, const std::uint8_t* unten,
                                                   std::uint8_t* lumaOben, std::uint8_t* lumaUnten,
                                                   std::uint8_t* chroma, int von, int bis, int breite) {
  int x = von;
  for (; x + 8 <= bis; x += 8) {
    const std::uint8_t* o = oben + static_cast<std::ptrdiff_t>(x) * 4;
    const std::uint8_t* u = unten + static_cast<std::ptrdiff_t>(x) * 4;
    luma8(o, lumaOben + x);
    if (lumaUnten) luma8(u, lumaUnten + x);
    chroma8(o, u, chroma + x);
  }
  if (x == bis) return;
  const int rest = bis - x;
  std::uint8_t o[32];
  std::uint8_t u[32];
  std::memcpy(o, oben + static_cast<std::ptrdiff_t>(x) * 4, static_cast<std::size_t>(rest) * 4);
  std::memcpy(u, unten + static_cast<std::ptrdiff_t>(x) * 4, static_cast<std::size_t>(rest) * 4);
  // The lanes past `rest` repeat its last pixel: at the picture's odd right edge that is the lone
  // column's missing neighbour; anywhere else their results are not kept.
  for (int i = rest; i < 8; ++i) {
    std::memcpy(o + i * 4, o + (rest - 1) * 4, 4);
    std::memcpy(u + i * 4, u + (rest - 1) * 4, 4);
  }
  std::uint8_t luma[8];
  std::uint8_t paare[8];
  luma8(o, luma);
  std::memcpy(lumaOben + x, luma, static_cast<std::size_t>(rest));
  if (lumaUnten) {
    luma8(u, luma);
    std::memcpy(lumaUnten + x, luma, static_cast<std::size_t>(rest));
  }
  chroma8(o, u, paare);
  // `bis` is even, or the picture's odd width: then the lone column's block is written too.
  std::memcpy(chroma + x, paare, static_cast<std::size_t>(bis == breite ? (rest + 1) / 2 * 2 : rest));
}

// The body made for two instruction sets: with AVX2 a whole screen converts about three times as fast.
// Chosen at the first call rather than by the loader (an ifunc): a resolver runs before the sanitizers'
// runtimes start, and their instrumented code crashes there.
__attribute__((target("avx2"))) void nv12PaarAvx2(const std::uint8_t* oben, const std::uint8_t* unten,
                                                 std::uint8_t* lumaOben, std::uint8_t* lumaUnten, std::uint8_t* chroma,
                                                 int von, int bis, int breite) {
  nv12PaarKoerper(oben, unten, lumaOben, lumaUnten, chroma, von, bis, breite);
}

void nv12PaarEinfach(const std::uint8_t* oben, const std::uint8_t* unten, std::uint8_t* lumaOben,
                     std::uint8_t* lumaUnten, std::uint8_t* chroma, int von, int bis, int breite) {
  nv12PaarKoerper(oben, unten, lumaOben, lumaUnten, chroma, von, bis, breite);
}

void nv12Paar(const std::uint8_t* oben, const std::uint8_t* unten, std::uint8_t* lumaOben, std::uint8_t* lumaUnten,
              std::uint8_t* chroma, int von, int bis, int breite) {
  static const auto umwandeln = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &nv12PaarAvx2 : &nv12PaarEinfach;
  }();
  umwandeln(oben, unten, lumaOben, lumaUnten, chroma, von, bis, breite);
}

// The first pixel at or after `von` where two rows differ; `bis` when none does.
int ersterUnterschied(const std::uint8_t* a, const std::uint8_t* b, int von, int bis) {
  constexpr int block = 16;
  int x = von;
  while (x + block <= bis && std::memcmp(a + x * 4, b + x * 4, block * 4) == 0) x += block;
  while (x < bis && pixelLesen(a + x * 4) == pixelLesen(b + x * 4)) ++x;
  return x;
}

// Past the last pixel before `bis` where two rows differ (which one does at or after `von`).
int letzterUnterschied(const std::uint8_t* a, const std::uint8_t* b, int von, int bis) {
  constexpr int block = 16;
  int x = bis;
  while (x - block >= von && std::memcmp(a + (x - block) * 4, b + (x - block) * 4, block * 4) == 0) x -= block;
  while (x > von && pixelLesen(a + (x - 1) * 4) == pixelLesen(b + (x - 1) * 4)) --x;
  return x;
}

}  // namespace

Aenderungen::Aenderungen(int breite, int hoehe)
    : breite_(std::max(breite, 0)), hoehe_(std::max(hoehe, 0)), spannen_(static_cast<std::size_t>((hoehe_ + 1) / 2)) {}

bool Aenderungen::leer() const {
  return std::all_of(spannen_.begin(), spannen_.end(), [](const Spanne& s) { return s.bis <= s.von; });
}

void Aenderungen::leeren() { std::fill(spannen_.begin(), spannen_.end(), Spanne{}); }

void Aenderungen::allesGeaendert() { std::fill(spannen_.begin(), spannen_.end(), Spanne{0, breite_}); }

void Aenderungen::spanneErweitern(std::size_t paar, int von, int bis) {
  // Whole 2 × 2 blocks: an odd start moves left, an odd end right (but not past the picture).
  von = von / 2 * 2;
  bis = std::min(breite_, (bis + 1) / 2 * 2);
  if (bis <= von) return;
  Spanne& s = spannen_[paar];
  if (s.bis <= s.von) {
    s = {von, bis};
  } else {
    s = {std::min(s.von, von), std::max(s.bis, bis)};
  }
}

void Aenderungen::hinzufuegen(int x, int y, int breite, int hoehe) {
  const int x0 = std::max(x, 0);
  const int y0 = std::max(y, 0);
  const int x1 = std::min(x + std::max(breite, 0), breite_);
  const int y1 = std::min(y + std::max(hoehe, 0), hoehe_);
  if (x1 <= x0 || y1 <= y0) return;
  for (int paar = y0 / 2; paar <= (y1 - 1) / 2; ++paar) spanneErweitern(static_cast<std::size_t>(paar), x0, x1);
}

void Aenderungen::hinzufuegen(const Aenderungen& andere) {
  const std::size_t n = std::min(spannen_.size(), andere.spannen_.size());
  for (std::size_t i = 0; i < n; ++i) spanneErweitern(i, andere.spannen_[i].von, andere.spannen_[i].bis);
}

bool Aenderungen::vergleichen(const std::uint8_t* alt, const std::uint8_t* neu, int zeilenlaenge) {
  bool anders = false;
  const auto laenge = static_cast<std::size_t>(breite_) * 4;
  for (int y = 0; y < hoehe_; ++y) {
    const std::uint8_t* a = alt + static_cast<std::ptrdiff_t>(y) * zeilenlaenge;
    const std::uint8_t* b = neu + static_cast<std::ptrdiff_t>(y) * zeilenlaenge;
    if (std::memcmp(a, b, laenge) == 0) continue;
    anders = true;
    const int von = ersterUnterschied(a, b, 0, breite_);
    spanneErweitern(static_cast<std::size_t>(y / 2), von, letzterUnterschied(a, b, von, breite_));
  }
  return anders;
}

void Bildwandler::Freigeben::operator()(SwsContext* k) const { sws_freeContext(k); }

std::unique_ptr<Bildwandler> Bildwandler::erstellen(int quellBreite, int quellHoehe, Bildformat ziel,
                                                    int zielBreite, int zielHoehe) {
  if (quellBreite <= 0 || quellHoehe <= 0 || zielBreite <= 0 || zielHoehe <= 0) return nullptr;
  auto wandler = std::make_unique<Bildwandler>(Schluessel{});
  wandler->quellBreite_ = quellBreite;
  wandler->quellHoehe_ = quellHoehe;
  wandler->format_ = ziel;
  if (zielBreite == quellBreite && zielHoehe == quellHoehe) return wandler;

  const AVPixelFormat format = ziel == Bildformat::nv12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_BGR0;
  // Bilinear scaling widens its filter when shrinking, so text stays readable at a fraction of the cost
  // of the higher-order filters.
  wandler->kontext_.reset(sws_getContext(quellBreite, quellHoehe, AV_PIX_FMT_BGR0, zielBreite, zielHoehe, format,
                                         SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!wandler->kontext_) return nullptr;
  if (ziel == Bildformat::nv12) {
    // Full-range RGB in, BT.709 video-range YCbCr out: what the encoder's stream declares.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    if (sws_setColorspaceDetails(wandler->kontext_.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16) < 0) return nullptr;
  }
  return wandler;
}

Bildwandler::~Bildwandler() = default;

void Bildwandler::wandeln(const std::uint8_t* quelle, int zeilenlaenge, Bild& ziel) {
  if (kontext_) {
    const std::uint8_t* const quellen[4] = {quelle, nullptr, nullptr, nullptr};
    const int quellZeilen[4] = {zeilenlaenge, 0, 0, 0};
    std::uint8_t* const ziele[4] = {ziel.ebene[0], ziel.ebene[1], nullptr, nullptr};
    const int zielZeilen[4] = {ziel.zeilenlaenge[0], ziel.zeilenlaenge[1], 0, 0};
    sws_scale(kontext_.get(), quellen, quellZeilen, 0, quellHoehe_, ziele, zielZeilen);
    return;
  }
  // Only this frame is known to show the source now.
  rahmen_.clear();
  ganzWandeln(quelle, zeilenlaenge, ziel);
}

void Bildwandler::wandeln(const std::uint8_t* quelle, int zeilenlaenge, Bild& ziel, const Aenderungen& geaendert) {
  if (kontext_ || geaendert.breite() != quellBreite_ || geaendert.hoehe() != quellHoehe_) {
    wandeln(quelle, zeilenlaenge, ziel);
    return;
  }
  for (auto& [ebene, offen] : rahmen_) offen.hinzufuegen(geaendert);
  auto bekannt = std::find_if(rahmen_.begin(), rahmen_.end(), [&](const auto& r) { return r.first == ziel.ebene[0]; });
  if (bekannt == rahmen_.end()) {
    if (rahmen_.size() >= gemerkteRahmen) rahmen_.erase(rahmen_.begin());
    ganzWandeln(quelle, zeilenlaenge, ziel);
    return;
  }
  bereichWandeln(quelle, zeilenlaenge, ziel, bekannt->second);
  bekannt->second.leeren();
}

void Bildwandler::ganzWandeln(const std::uint8_t* quelle, int zeilenlaenge, Bild& ziel) {
  Aenderungen alles(quellBreite_, quellHoehe_);
  alles.allesGeaendert();
  bereichWandeln(quelle, zeilenlaenge, ziel, alles);
  rahmen_.emplace_back(ziel.ebene[0], Aenderungen(quellBreite_, quellHoehe_));
}

void Bildwandler::bereichWandeln(const std::uint8_t* quelle, int zeilenlaenge, Bild& ziel,
                                 const Aenderungen& bereich) const {
  const auto& spannen = bereich.spannen();
  for (std::size_t paar = 0; paar < spannen.size(); ++paar) {
    const auto [von, bis] = spannen[paar];
    if (bis <= von) continue;
    const int y = static_cast<int>(paar) * 2;
    const bool zweiZeilen = y + 1 < quellHoehe_;
    const std::uint8_t* oben = quelle + static_cast<std::ptrdiff_t>(y) * zeilenlaenge;
    const std::uint8_t* unten = zweiZeilen ? oben + zeilenlaenge : oben;
    if (format_ == Bildformat::bgra) {
      for (int zeile = y; zeile < y + (zweiZeilen ? 2 : 1); ++zeile) {
        std::memcpy(ziel.ebene[0] + static_cast<std::ptrdiff_t>(zeile) * ziel.zeilenlaenge[0] + von * 4,
                    quelle + static_cast<std::ptrdiff_t>(zeile) * zeilenlaenge + von * 4,
                    static_cast<std::size_t>(bis - von) * 4);
      }
      continue;
    }
    std::uint8_t* lumaOben = ziel.ebene[0] + static_cast<std::ptrdiff_t>(y) * ziel.zeilenlaenge[0];
    std::uint8_t* lumaUnten = zweiZeilen ? lumaOben + ziel.zeilenlaenge[0] : nullptr;
    std::uint8_t* chroma = ziel.ebene[1] + static_cast<std::ptrdiff_t>(paar) * ziel.zeilenlaenge[1];
    nv12Paar(oben, unten, lumaOben, lumaUnten, chroma, von, bis, quellBreite_);
  }
}

}  // namespace vyn
