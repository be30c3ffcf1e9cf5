#include "test_betrachter.h"

#include <pthread.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <algorithm>

#include "basis/medien_griffe.h"

namespace vyn::test {

namespace {

using namespace std::chrono_literals;
using Art = NachrichtenArt;

constexpr auto schluesselAbstand = 500ms;
constexpr auto pingAbstand = 2s;
constexpr auto pingVerfall = 10s;

Bytes nutzlast(std::string_view text) { return Bytes(alsBytes(text).begin(), alsBytes(text).end()); }

std::uint64_t msSeit1970() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

void fadenName(const char* name) { ::pthread_setname_np(::pthread_self(), name); }

}  // namespace

// JPEG through libjpeg-turbo, H.264 through libavcodec (low delay, one thread) with libswscale for the
// colours; used by the decoding thread alone.
class TestBetrachter::Dekodierer {
 public:
  enum class Ergebnis { bild, schluesselbildFehlt, fehler };

  Dekodierer() : jpeg_(tjInitDecompress()) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) return;
    kontext_.reset(avcodec_alloc_context3(codec));
    if (!kontext_) return;
    kontext_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    kontext_->thread_count = 1;
    offen_ = avcodec_open2(kontext_.get(), codec, nullptr) == 0;
  }

  std::shared_ptr<Bildpunkte> jpeg(const Bytes& daten) {
    if (!jpeg_) return nullptr;
    int breite = 0, hoehe = 0, unterabtastung = 0, farbraum = 0;
    if (tjDecompressHeader3(jpeg_.get(), daten.data(), daten.size(), &breite, &hoehe, &unterabtastung, &farbraum) != 0) {
      return nullptr;
    }
    auto b = std::make_shared<Bildpunkte>();
    b->breite = breite;
    b->hoehe = hoehe;
    b->rgb.resize(static_cast<std::size_t>(breite) * static_cast<std::size_t>(hoehe) * 3);
    if (tjDecompress2(jpeg_.get(), daten.data(), daten.size(), b->rgb.data(), breite, 0, hoehe, TJPF_RGB, 0) != 0) {
      return nullptr;
    }
    return b;
  }

  // `daten`: the whole payload of message 12 (5 header bytes, then Annex B).
  Ergebnis h264(const Bytes& daten, std::shared_ptr<Bildpunkte>& aus) {
    if (!offen_ || daten.size() < 6) return Ergebnis::fehler;
    parameterSuchen(daten);
    // Without both parameter sets nothing can be decoded; the host must send a key frame.
    if (!sps_ || !pps_) return Ergebnis::schluesselbildFehlt;
    if (av_new_packet(paket_.get(), static_cast<int>(daten.size() - 5)) < 0) return Ergebnis::fehler;
    std::copy(daten.begin() + 5, daten.end(), paket_->data);
    const int gesendet = avcodec_send_packet(kontext_.get(), paket_.get());
    av_packet_unref(paket_.get());
    if (gesendet < 0 || avcodec_receive_frame(kontext_.get(), rahmen_.get()) < 0) return Ergebnis::fehler;
    aus = rgb(*rahmen_);
    av_frame_unref(rahmen_.get());
    return aus ? Ergebnis::bild : Ergebnis::fehler;
  }

 private:
  void parameterSuchen(const Bytes& d) {
    for (std::size_t i = 5; i + 3 < d.size(); ++i) {
      if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
        const int typ = d[i + 3] & 0x1f;
        sps_ = sps_ || typ == 7;
        pps_ = pps_ || typ == 8;
        i += 2;
      }
    }
  }

  std::shared_ptr<Bildpunkte> rgb(const AVFrame& f) {
    wandler_.reset(sws_getCachedContext(wandler_.release(), f.width, f.height, static_cast<AVPixelFormat>(f.format),
                                        f.width, f.height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!wandler_) return nullptr;
    // The colours as the stream declares them (the host says BT.709, video range).
    const int* koeffizienten = sws_getCoefficients(f.colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
    sws_setColorspaceDetails(wandler_.get(), koeffizienten, f.color_range == AVCOL_RANGE_JPEG ? 1 : 0, koeffizienten,
                             1, 0, 1 << 16, 1 << 16);
    auto b = std::make_shared<Bildpunkte>();
    b->breite = f.width;
    b->hoehe = f.height;
    b->rgb.resize(static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height) * 3);
    std::uint8_t* ziele[4] = {b->rgb.data(), nullptr, nullptr, nullptr};
    const int zeilen[4] = {f.width * 3, 0, 0, 0};
    sws_scale(wandler_.get(), f.data, f.linesize, 0, f.height, ziele, zeilen);
    return b;
  }

  TjGriff jpeg_;
  AvKontext kontext_;
  AvPaket paket_{av_packet_alloc()};
  AvRahmen rahmen_{av_frame_alloc()};
  SwsKontext wandler_;
  bool offen_ = false;
  bool sps_ = false;
  bool pps_ = false;
};

TestBetrachter::TestBetrachter(std::shared_ptr<Verbindung> v, Optionen optionen)
    : v_(std::move(v)), optionen_(std::move(optionen)) {
  leser_ = std::thread([this] {
    fadenName("test.lesen");
    lesen();
  });
  dekodierer_ = std::thread([this] {
    fadenName("test.dekodieren");
    dekodieren();
  });
  takt_ = std::thread([this] {
    fadenName("test.takt");
    takten();
  });
}

TestBetrachter::~TestBetrachter() {
  {
    std::scoped_lock lock(sperre_);
    halt_ = true;
  }
  geaendert_.notify_all();
  v_->schliessen();
  leser_.join();
  dekodierer_.join();
  takt_.join();
}

bool TestBetrachter::einstellen(const Einstellungen& e) {
  const json o = {{"qualitaet", e.qualitaet}, {"fps", e.fps},   {"monitor", e.monitor},
                  {"zwischenablage", e.zwischenablage}, {"design", "vyn"}, {"bildOk", true},
                  {"h264", e.h264}};
  return senden(Art::helferEinstellungen, nutzlast(Json::text(o)));
}

bool TestBetrachter::maus(int x, int y, int art, int delta) {
  const auto rad = static_cast<std::uint16_t>(static_cast<std::int16_t>(delta));
  return senden(Art::mausEreignis, {static_cast<std::uint8_t>(x & 0xff), static_cast<std::uint8_t>((x >> 8) & 0xff),
                                    static_cast<std::uint8_t>(y & 0xff), static_cast<std::uint8_t>((y >> 8) & 0xff),
                                    static_cast<std::uint8_t>(art), static_cast<std::uint8_t>(rad & 0xff),
                                    static_cast<std::uint8_t>(rad >> 8)});
}

bool TestBetrachter::taste(int code, bool runter) {
  return senden(Art::tastenEreignis, {static_cast<std::uint8_t>(code & 0xff), static_cast<std::uint8_t>((code >> 8) & 0xff),
                                      static_cast<std::uint8_t>(runter ? 1 : 0)});
}

bool TestBetrachter::ablage(const std::string& text) { return senden(Art::ablageText, nutzlast(text)); }

bool TestBetrachter::ende() { return senden(Art::sitzungEnde); }

bool TestBetrachter::senden(NachrichtenArt art, Bytes inhalt) { return v_->senden(art, std::move(inhalt)); }

void TestBetrachter::schliessen() { v_->schliessen(); }

std::vector<Empfang> TestBetrachter::bilder() const {
  std::scoped_lock lock(sperre_);
  return bilder_;
}

std::vector<Verbindung::Nachricht> TestBetrachter::nachrichten(NachrichtenArt art) const {
  std::scoped_lock lock(sperre_);
  std::vector<Verbindung::Nachricht> treffer;
  for (const auto& n : nachrichten_) {
    if (n.art == art) treffer.push_back(n);
  }
  return treffer;
}

TestBetrachter::Zaehler TestBetrachter::zaehler() const {
  std::scoped_lock lock(sperre_);
  return zaehler_;
}

bool TestBetrachter::beendet() const {
  std::scoped_lock lock(sperre_);
  return zu_;
}

std::optional<Empfang> TestBetrachter::warteAufBild(const Pruefung& pruefung, std::chrono::milliseconds grenze,
                                                    std::uint64_t ab) {
  std::unique_lock lock(sperre_);
  for (const auto& e : bilder_) {
    if (e.nr >= ab && e.pixel && pruefung(e, *e.pixel)) return e;
  }
  gesucht_ = &pruefung;
  gesuchtAb_ = ab;
  gefunden_.reset();
  geaendert_.wait_for(lock, grenze, [&] { return gefunden_.has_value(); });
  gesucht_ = nullptr;
  return std::exchange(gefunden_, std::nullopt);
}

bool TestBetrachter::warteAufNachricht(NachrichtenArt art,
                                       const std::function<bool(const Verbindung::Nachricht&)>& pruefung,
                                       std::chrono::milliseconds grenze) {
  std::unique_lock lock(sperre_);
  return geaendert_.wait_for(lock, grenze, [&] {
    return std::any_of(nachrichten_.begin(), nachrichten_.end(),
                       [&](const Verbindung::Nachricht& n) { return n.art == art && pruefung(n); });
  });
}

bool TestBetrachter::warteAufEnde(std::chrono::milliseconds grenze) {
  std::unique_lock lock(sperre_);
  return geaendert_.wait_for(lock, grenze, [&] { return zu_; });
}

void TestBetrachter::lesen() {
  while (auto n = v_->lesen()) {
    const auto ankunft = Zeit::now();
    if (n->art == Art::bildJpeg || n->art == Art::videoPaket) {
      // The host paces its pictures by these acknowledgements: they go out before anything else.
      v_->senden(Art::bildQuittung);
      const BildArt art = n->art == Art::bildJpeg                     ? BildArt::jpeg
                          : !n->inhalt.empty() && n->inhalt[0] == 1 ? BildArt::schluessel
                                                                      : BildArt::delta;
      std::scoped_lock lock(sperre_);
      const std::uint64_t nr = bilder_.size();
      bilder_.push_back({nr, ankunft, n->inhalt.size(), art, false, 0, 0, nullptr});
      ++zaehler_.quittungen;
      auftraege_.push_back({nr, art, std::move(n->inhalt)});
      geaendert_.notify_all();
      continue;
    }
    std::scoped_lock lock(sperre_);
    if (n->art == Art::laufzeitPong && n->inhalt.size() >= 8) {
      std::uint64_t wert = 0;
      for (int i = 7; i >= 0; --i) wert = (wert << 8) | n->inhalt[static_cast<std::size_t>(i)];
      if (wert != 0 && wert == pingWert_) {
        zaehler_.rttMs = static_cast<int>(msSeit1970() - wert);
        ++zaehler_.pongs;
        pingWert_ = 0;
      }
    }
    nachrichten_.push_back(std::move(*n));
    geaendert_.notify_all();
  }
  std::scoped_lock lock(sperre_);
  zu_ = true;
  geaendert_.notify_all();
}

void TestBetrachter::dekodieren() {
  Dekodierer dekodierer;
  while (true) {
    Auftrag auftrag;
    {
      std::unique_lock lock(sperre_);
      geaendert_.wait(lock, [&] { return halt_ || !auftraege_.empty(); });
      if (halt_) return;
      auftrag = std::move(auftraege_.front());
      auftraege_.pop_front();
    }
    std::shared_ptr<Bildpunkte> pixel;
    if (auftrag.art == BildArt::jpeg) {
      pixel = dekodierer.jpeg(auftrag.inhalt);
    } else {
      switch (dekodierer.h264(auftrag.inhalt, pixel)) {
        case Dekodierer::Ergebnis::bild:
          break;
        case Dekodierer::Ergebnis::schluesselbildFehlt:
          schluesselAnfordern();
          break;
        case Dekodierer::Ergebnis::fehler: {
          {
            std::scoped_lock lock(sperre_);
            ++zaehler_.dekodierFehler;
          }
          schluesselAnfordern();
          break;
        }
      }
    }
    if (pixel) ergebnis(auftrag.nr, std::move(pixel));
  }
}

void TestBetrachter::ergebnis(std::uint64_t nr, std::shared_ptr<const Bildpunkte> pixel) {
  Empfang kopie;
  {
    std::scoped_lock lock(sperre_);
    auto& e = bilder_[nr];
    e.dekodiert = true;
    e.breite = pixel->breite;
    e.hoehe = pixel->hoehe;
    e.pixel = pixel;
    mitPixeln_.push_back(nr);
    while (mitPixeln_.size() > optionen_.behalten) {
      bilder_[mitPixeln_.front()].pixel.reset();
      mitPixeln_.pop_front();
    }
    if (gesucht_ && !gefunden_ && nr >= gesuchtAb_ && (*gesucht_)(e, *pixel)) {
      gefunden_ = e;
      gefunden_->pixel = pixel;
      geaendert_.notify_all();
    }
    kopie = e;
  }
  if (optionen_.beimBild) optionen_.beimBild(kopie, *pixel);
}

void TestBetrachter::schluesselAnfordern() {
  const auto jetzt = Zeit::now();
  {
    std::scoped_lock lock(sperre_);
    if (letzteAnfrage_ && jetzt - *letzteAnfrage_ < schluesselAbstand) return;
    letzteAnfrage_ = jetzt;
    ++zaehler_.schluesselAnfragen;
  }
  v_->senden(Art::schluesselbildAnfrage);
}

void TestBetrachter::takten() {
  std::unique_lock lock(sperre_);
  while (!geaendert_.wait_for(lock, pingAbstand, [&] { return halt_; })) {
    const auto jetzt = Zeit::now();
    // One ping outstanding at a time; an unanswered one is replaced after a while.
    if (pingWert_ != 0 && jetzt - pingZeit_ <= pingVerfall) continue;
    const std::uint64_t wert = msSeit1970();
    pingWert_ = wert;
    pingZeit_ = jetzt;
    Bytes inhalt(8);
    for (std::size_t i = 0; i < 8; ++i) inhalt[i] = static_cast<std::uint8_t>(wert >> (8 * i));
    lock.unlock();
    v_->senden(Art::laufzeitPing, std::move(inhalt));
    lock.lock();
  }
}

}  // namespace vyn::test
