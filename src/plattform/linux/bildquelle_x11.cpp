#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <pthread.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "plattform/linux/bildwandler.h"
#include "plattform/linux/linux_dienste.h"
#include "plattform/linux/x11.h"

namespace vyn {

namespace {

using Zeit = std::chrono::steady_clock;

// How often the capture looks at the whole monitor even without a damage report (a safety net for
// drawing the server does not report), and checks that the monitor is still there as it was.
constexpr auto kontrollAbstand = std::chrono::seconds(1);

struct Rechteck {
  int x = 0;
  int y = 0;
  int breite = 0;
  int hoehe = 0;

  bool schneidet(const Rechteck& r) const {
    return r.x < x + breite && x < r.x + r.breite && r.y < y + hoehe && y < r.y + r.hoehe;
  }
  bool operator==(const Rechteck&) const = default;
};

// One picture of the monitor as the server gives it: an XImage over shared memory (MIT-SHM) or, where
// the server cannot share memory with us, over memory of our own filled with XGetSubImage.
class Abzug final {
 public:
  static std::unique_ptr<Abzug> geteilt(Display* d, Visual* visual, int tiefe, int breite, int hoehe,
                                        x11::Fehlerfalle& falle) {
    auto abzug = std::make_unique<Abzug>(d);
    abzug->bild_ = XShmCreateImage(d, visual, static_cast<unsigned>(tiefe), ZPixmap, nullptr, &abzug->segment_,
                                   static_cast<unsigned>(breite), static_cast<unsigned>(hoehe));
    if (!abzug->bild_) return nullptr;
    const auto groesse = static_cast<std::size_t>(abzug->bild_->bytes_per_line) * static_cast<std::size_t>(hoehe);
    abzug->segment_.shmid = shmget(IPC_PRIVATE, groesse, IPC_CREAT | 0600);
    if (abzug->segment_.shmid < 0) return nullptr;
    void* adresse = shmat(abzug->segment_.shmid, nullptr, 0);
    // Marked for removal at once: the segment then vanishes when both sides have detached, even when
    // this process dies.
    shmctl(abzug->segment_.shmid, IPC_RMID, nullptr);
    if (adresse == reinterpret_cast<void*>(-1)) return nullptr;
    abzug->segment_.shmaddr = abzug->bild_->data = static_cast<char*>(adresse);
    abzug->segment_.readOnly = False;
    falle.leeren();
    const bool verbunden = XShmAttach(d, &abzug->segment_) && XSync(d, False) && !falle.fehler();
    falle.leeren();
    if (!verbunden) return nullptr;
    abzug->verbunden_ = true;
    return abzug;
  }

  static std::unique_ptr<Abzug> eigen(Display* d, Visual* visual, int tiefe, int breite, int hoehe) {
    auto abzug = std::make_unique<Abzug>(d);
    abzug->bild_ = XCreateImage(d, visual, static_cast<unsigned>(tiefe), ZPixmap, 0, nullptr,
                                static_cast<unsigned>(breite), static_cast<unsigned>(hoehe), 32, 0);
    if (!abzug->bild_) return nullptr;
    eigenerSpeicher_t speicher(static_cast<char*>(
        std::calloc(static_cast<std::size_t>(abzug->bild_->bytes_per_line), static_cast<std::size_t>(hoehe))));
    if (!speicher) return nullptr;
    abzug->speicher_ = std::move(speicher);
    abzug->bild_->data = abzug->speicher_.get();
    return abzug;
  }

  explicit Abzug(Display* d) : anzeige_(d) {}
  ~Abzug() {
    if (verbunden_) XShmDetach(anzeige_, &segment_);
    if (bild_) {
      // The pixels belong to the segment or to `speicher_`, not to Xlib.
      bild_->data = nullptr;
      XDestroyImage(bild_);
    }
    if (segment_.shmaddr) shmdt(segment_.shmaddr);
  }
  Abzug(const Abzug&) = delete;
  Abzug& operator=(const Abzug&) = delete;

  bool holen(Window wurzel, int x, int y) {
    if (verbunden_) return XShmGetImage(anzeige_, wurzel, bild_, x, y, AllPlanes);
    return XGetSubImage(anzeige_, wurzel, x, y, static_cast<unsigned>(bild_->width),
                        static_cast<unsigned>(bild_->height), AllPlanes, ZPixmap, bild_, 0, 0) != nullptr;
  }

  XImage& bild() { return *bild_; }
  std::uint8_t* daten() { return reinterpret_cast<std::uint8_t*>(bild_->data); }
  int zeilenlaenge() const { return bild_->bytes_per_line; }

 private:
  struct Freigeben {
    void operator()(char* p) const { std::free(p); }
  };
  using eigenerSpeicher_t = std::unique_ptr<char, Freigeben>;

  Display* anzeige_;
  XImage* bild_ = nullptr;
  XShmSegmentInfo segment_{};
  bool verbunden_ = false;
  eigenerSpeicher_t speicher_;
};

// The cursor as XFixes reports it, in global coordinates.
struct Maus {
  Rechteck flaeche;
  unsigned long serie = 0;

  bool operator==(const Maus&) const = default;
};

struct Freigeben {
  void operator()(void* p) const { XFree(p); }
};

// The X11 work of one capture stream. It lives on the stream's thread from start to end, with its own
// X connection; nothing in it is touched by another thread.
class Greifer final {
 public:
  Greifer(std::string anzeigeName, bool geteilterSpeicher, Bildquelle::Auftrag auftrag)
      : anzeigeName_(std::move(anzeigeName)), geteilterSpeicher_(geteilterSpeicher), auftrag_(std::move(auftrag)),
        monitor_{auftrag_.bildschirm.x, auftrag_.bildschirm.y, auftrag_.bildschirm.breite, auftrag_.bildschirm.hoehe},
        vorrat_(auftrag_.format, auftrag_.breite, auftrag_.hoehe, auftrag_.tiefe) {}

  ~Greifer() {
    if (!anzeige_) return;
    Display* d = anzeige_.get();
    if (schaden_) XDamageDestroy(d, schaden_);
    if (region_) XFixesDestroyRegion(d, region_);
    vorne_.reset();
    hinten_.reset();
    XSync(d, False);
  }

  std::optional<std::pair<Bildquelle::Stufe, Quellfehler>> vorbereiten() {
    using Stufe = Bildquelle::Stufe;
    anzeige_ = x11::oeffnen(anzeigeName_);
    if (!anzeige_) return std::pair{Stufe::aufnahme, quellfehler(Quellgrund::anzeigeFehlt)};
    Display* d = anzeige_.get();
    wurzel_ = DefaultRootWindow(d);
    if (auto fehler = monitorPruefen()) return std::pair{Stufe::aufnahme, *fehler};

    const int bildschirm = DefaultScreen(d);
    Visual* visual = DefaultVisual(d, bildschirm);
    const int tiefe = DefaultDepth(d, bildschirm);
    const int b = monitor_.breite;
    const int h = monitor_.hoehe;
    int version = 0;
    int unterversion = 0;
    Bool pixmaps = False;
    if (geteilterSpeicher_ && XShmQueryVersion(d, &version, &unterversion, &pixmaps)) {
      vorne_ = Abzug::geteilt(d, visual, tiefe, b, h, falle_);
      if (vorne_) hinten_ = Abzug::geteilt(d, visual, tiefe, b, h, falle_);
      if (!hinten_) vorne_.reset();
    }
    if (!vorne_) {
      vorne_ = Abzug::eigen(d, visual, tiefe, b, h);
      hinten_ = Abzug::eigen(d, visual, tiefe, b, h);
    }
    if (!vorne_ || !hinten_) return std::pair{Stufe::ausgabe, quellfehler(Quellgrund::speicherFehlt)};
    // The scaler and the cursor drawing read 32-bit pixels with red, green and blue in the low three
    // bytes, which is what a 24- or 32-bit TrueColor server gives on this machine.
    const XImage& muster = vorne_->bild();
    if (muster.bits_per_pixel != 32 || muster.byte_order != LSBFirst || muster.red_mask != 0xff0000 ||
        muster.green_mask != 0xff00 || muster.blue_mask != 0xff) {
      return std::pair{Stufe::ausgabe, quellfehler(Quellgrund::formatFremd)};
    }
    wandler_ = Bildwandler::erstellen(b, h, auftrag_.format, auftrag_.breite, auftrag_.hoehe);
    if (!wandler_) return std::pair{Stufe::ausgabe, quellfehler(Quellgrund::wandlerFehlt)};
    geaendert_ = Aenderungen(b, h);

    int ereignis = 0;
    int fehler = 0;
    if (XFixesQueryExtension(d, &ereignis, &fehler) && XFixesQueryVersion(d, &version, &unterversion) &&
        version >= 2) {
      mausDa_ = true;
      if (XDamageQueryExtension(d, &schadenEreignis_, &fehler) && XDamageQueryVersion(d, &version, &unterversion)) {
        schaden_ = XDamageCreate(d, wurzel_, XDamageReportNonEmpty);
        region_ = XFixesCreateRegion(d, nullptr, 0);
      }
    }
    // The first grab shows that capturing works before the caller is told so.
    if (!hinten_->holen(wurzel_, monitor_.x, monitor_.y)) return std::pair{Stufe::aufnahme, xFehler()};
    XSync(d, False);
    if (auto f = verbindungsFehler()) return std::pair{Stufe::aufnahme, *f};
    std::swap(vorne_, hinten_);
    naechsteKontrolle_ = Zeit::now() + kontrollAbstand;
    return std::nullopt;
  }

  // One tick: takes a free frame, looks for changes and delivers a frame when there is one. Gives the
  // reason when the stream must end.
  std::optional<Quellfehler> takt(const Bildquelle::Empfaenger& empfaenger) {
    bool nachsehen = false;
    if (Zeit::now() >= naechsteKontrolle_) {
      naechsteKontrolle_ = Zeit::now() + kontrollAbstand;
      if (auto fehler = monitorPruefen()) return fehler;
      nachsehen = true;
    }
    auto rahmen = vorrat_.nehmen();
    // Every frame is still held downstream: skip this tick; the change is still there next time.
    if (!rahmen) return std::nullopt;

    bool pixelNeu = erstes_;
    // The damage report is taken before the grab: what is drawn in between is both in this grab and
    // reported for the next tick, never lost. What changed is then found by comparing the grabs, not
    // taken from the report: the server reports whole repaints, and none for some drawing.
    if (schadenGemeldet() || nachsehen || !schaden_) {
      // Only an error of the grab itself ends the stream, not one left over from an earlier request.
      falle_.leeren();
      if (!hinten_->holen(wurzel_, monitor_.x, monitor_.y)) return xFehler();
      if (geaendert_.vergleichen(vorne_->daten(), hinten_->daten(), vorne_->zeilenlaenge())) {
        std::swap(vorne_, hinten_);
        pixelNeu = true;
      }
    }
    const Maus maus = mausLesen();
    const bool mausNeu = maus != gezeigt_ && (maus.flaeche.schneidet(monitor_) || gezeigt_.flaeche.schneidet(monitor_));
    if (auto f = verbindungsFehler()) return f;
    if (!pixelNeu && !mausNeu) return std::nullopt;

    // The cursor is drawn into the picture, so where it was and where it is now changed too.
    for (const Rechteck& r : {gezeigt_.flaeche, maus.flaeche}) {
      geaendert_.hinzufuegen(r.x - monitor_.x, r.y - monitor_.y, r.breite, r.hoehe);
    }
    mausZeichnenUndWandeln(maus, *rahmen);
    geaendert_.leeren();
    gezeigt_ = maus;
    erstes_ = false;
    empfaenger(std::move(rahmen));
    return std::nullopt;
  }

 private:
  std::optional<Quellfehler> monitorPruefen() {
    const auto liste = x11::monitore(anzeige_.get());
    if (auto f = verbindungsFehler()) return f;
    const auto& gesucht = auftrag_.bildschirm;
    auto gefunden = std::find_if(liste.begin(), liste.end(), [&](const Bildschirm& b) { return b.id == gesucht.id; });
    if (gefunden == liste.end()) return quellfehler(Quellgrund::bildschirmFehlt);
    if (Rechteck{gefunden->x, gefunden->y, gefunden->breite, gefunden->hoehe} != monitor_) {
      return quellfehler(Quellgrund::bildschirmGeaendert);
    }
    return std::nullopt;
  }

  // Whether anything was drawn on this monitor since the last look. Empties the damage record.
  bool schadenGemeldet() {
    if (!schaden_) return false;
    Display* d = anzeige_.get();
    bool gemeldet = false;
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == schadenEreignis_ + XDamageNotify) gemeldet = true;
    }
    if (!gemeldet) return false;
    XDamageSubtract(d, schaden_, None, region_);
    int anzahl = 0;
    XRectangle grenzen{};
    std::unique_ptr<XRectangle, Freigeben> flaechen(XFixesFetchRegionAndBounds(d, region_, &anzahl, &grenzen));
    for (int i = 0; i < anzahl; ++i) {
      const auto& r = flaechen.get()[i];
      if (monitor_.schneidet({r.x, r.y, r.width, r.height})) return true;
    }
    return false;
  }

  Maus mausLesen() {
    if (!mausDa_) return {};
    std::unique_ptr<XFixesCursorImage, Freigeben> bild(XFixesGetCursorImage(anzeige_.get()));
    if (!bild) return {};
    Maus maus{{bild->x - bild->xhot, bild->y - bild->yhot, bild->width, bild->height}, bild->cursor_serial};
    if (maus.serie != mausSerie_ || mausPixel_.size() != static_cast<std::size_t>(bild->width) * bild->height) {
      mausSerie_ = maus.serie;
      // XFixes hands each 32-bit premultiplied ARGB pixel in a long.
      mausPixel_.assign(bild->pixels, bild->pixels + static_cast<std::size_t>(bild->width) * bild->height);
    }
    return maus;
  }

  // Draws the cursor into the grabbed picture, scales and converts it into the frame, and puts the
  // pixels under the cursor back, so the grab stays the screen's own picture for the next comparison.
  void mausZeichnenUndWandeln(const Maus& maus, Bild& rahmen) {
    XImage& bild = vorne_->bild();
    std::uint8_t* pixel = vorne_->daten();
    const int zeile = bild.bytes_per_line;
    const int x0 = std::max(maus.flaeche.x, monitor_.x);
    const int y0 = std::max(maus.flaeche.y, monitor_.y);
    const int x1 = std::min(maus.flaeche.x + maus.flaeche.breite, monitor_.x + monitor_.breite);
    const int y1 = std::min(maus.flaeche.y + maus.flaeche.hoehe, monitor_.y + monitor_.hoehe);
    const bool zeichnen = x0 < x1 && y0 < y1;
    const auto breite = static_cast<std::size_t>(zeichnen ? x1 - x0 : 0);
    if (zeichnen) {
      unterMaus_.resize(breite * 4 * static_cast<std::size_t>(y1 - y0));
      for (int y = y0; y < y1; ++y) {
        std::uint8_t* ziel = pixel + static_cast<std::ptrdiff_t>(y - monitor_.y) * zeile + (x0 - monitor_.x) * 4;
        std::memcpy(unterMaus_.data() + static_cast<std::size_t>(y - y0) * breite * 4, ziel, breite * 4);
        const unsigned long* quelle = mausPixel_.data() +
                                      static_cast<std::ptrdiff_t>(y - maus.flaeche.y) * maus.flaeche.breite +
                                      (x0 - maus.flaeche.x);
        for (std::size_t i = 0; i < breite; ++i, ziel += 4) {
          const auto argb = static_cast<std::uint32_t>(quelle[i]);
          const std::uint32_t rest = 255 - (argb >> 24);
          for (int kanal = 0; kanal < 3; ++kanal) {
            const std::uint32_t farbe = (argb >> (8 * kanal)) & 0xff;
            ziel[kanal] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, farbe + (ziel[kanal] * rest + 127) / 255));
          }
        }
      }
    }
    if (erstes_) {
      wandler_->wandeln(pixel, zeile, rahmen);
    } else {
      wandler_->wandeln(pixel, zeile, rahmen, geaendert_);
    }
    if (zeichnen) {
      for (int y = y0; y < y1; ++y) {
        std::memcpy(pixel + static_cast<std::ptrdiff_t>(y - monitor_.y) * zeile + (x0 - monitor_.x) * 4,
                    unterMaus_.data() + static_cast<std::size_t>(y - y0) * breite * 4, breite * 4);
      }
    }
  }

  std::optional<Quellfehler> verbindungsFehler() {
    if (falle_.verloren()) return quellfehler(Quellgrund::verbindungVerloren);
    return std::nullopt;
  }

  Quellfehler xFehler() {
    if (falle_.verloren()) return quellfehler(Quellgrund::verbindungVerloren);
    if (const auto& f = falle_.fehler()) return {x11::Fehlerfalle::text(anzeige_.get(), f->error_code), f->error_code};
    return quellfehler(Quellgrund::abzugFehlt);
  }

  std::string anzeigeName_;
  bool geteilterSpeicher_;
  Bildquelle::Auftrag auftrag_;
  Rechteck monitor_;
  Bildvorrat vorrat_;
  // Declared before every X resource, so it outlives their clean-up.
  x11::Fehlerfalle falle_;
  x11::Anzeige anzeige_;
  Window wurzel_ = None;
  // `vorne_` holds the monitor's latest picture, `hinten_` takes the next grab; they swap on a change.
  std::unique_ptr<Abzug> vorne_;
  std::unique_ptr<Abzug> hinten_;
  std::unique_ptr<Bildwandler> wandler_;
  // What changed in the monitor's picture since the last converted frame.
  Aenderungen geaendert_;
  Damage schaden_ = None;
  int schadenEreignis_ = 0;
  XserverRegion region_ = None;
  bool mausDa_ = false;
  unsigned long mausSerie_ = 0;
  std::vector<unsigned long> mausPixel_;
  std::vector<std::uint8_t> unterMaus_;
  Maus gezeigt_;
  bool erstes_ = true;
  Zeit::time_point naechsteKontrolle_;
};

// A running capture: one thread "vyn.bildquelle" that ticks at the frame rate.
class X11Bildstrom final : public Bildstrom {
 public:
  X11Bildstrom() = default;
  ~X11Bildstrom() override {
    {
      std::scoped_lock lock(sperre_);
      halt_ = true;
    }
    wecker_.notify_all();
    if (faden_.joinable()) faden_.join();
  }

  // Blocks until the thread has prepared the capture; gives the failure when it could not.
  std::optional<std::pair<Bildquelle::Stufe, Quellfehler>> starten(std::string anzeige, bool geteilt,
                                                                   Bildquelle::Auftrag auftrag,
                                                                   Bildquelle::Empfaenger empfaenger,
                                                                   Bildquelle::Ende ende) {
    std::promise<std::optional<std::pair<Bildquelle::Stufe, Quellfehler>>> bereit;
    auto ergebnis = bereit.get_future();
    faden_ = std::thread([this, anzeige = std::move(anzeige), geteilt, auftrag = std::move(auftrag),
                          empfaenger = std::move(empfaenger), ende = std::move(ende),
                          bereit = std::move(bereit)]() mutable {
      pthread_setname_np(pthread_self(), "vyn.bildquelle");
      const auto abstand = std::chrono::duration_cast<Zeit::duration>(std::chrono::duration<double>(
          1.0 / std::max(auftrag.bildrate, 1)));
      Greifer greifer(std::move(anzeige), geteilt, std::move(auftrag));
      auto fehler = greifer.vorbereiten();
      const bool gescheitert = fehler.has_value();
      bereit.set_value(std::move(fehler));
      if (gescheitert) return;
      auto naechster = Zeit::now();
      while (true) {
        {
          std::unique_lock lock(sperre_);
          if (wecker_.wait_until(lock, naechster, [this] { return halt_; })) return;
        }
        // After a stall the ticks resume at the frame rate instead of catching up in a burst.
        naechster = std::max(naechster + abstand, Zeit::now());
        if (auto ursache = greifer.takt(empfaenger)) {
          ende(*ursache);
          return;
        }
      }
    });
    return ergebnis.get();
  }

 private:
  std::mutex sperre_;
  std::condition_variable wecker_;
  bool halt_ = false;
  std::thread faden_;
};

class X11Bildquelle final : public Bildquelle {
 public:
  X11Bildquelle(std::string anzeige, bool geteilterSpeicher)
      : anzeige_(std::move(anzeige)), geteilterSpeicher_(geteilterSpeicher) {}

  Start starten(const Auftrag& auftrag, Empfaenger empfaenger, Ende ende) override {
    auto strom = std::make_unique<X11Bildstrom>();
    auto fehler = strom->starten(anzeige_, geteilterSpeicher_, auftrag, std::move(empfaenger), std::move(ende));
    if (fehler) return {nullptr, fehler->first, fehler->second};
    return {std::move(strom), Stufe::aufnahme, {}};
  }

 private:
  std::string anzeige_;
  bool geteilterSpeicher_;
};

}  // namespace

std::shared_ptr<Bildquelle> x11Bildquelle(std::string anzeige, bool geteilterSpeicher) {
  return std::make_shared<X11Bildquelle>(std::move(anzeige), geteilterSpeicher);
}

}  // namespace vyn
