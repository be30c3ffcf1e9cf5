#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plattform/linux/linux_dienste.h"

namespace vyn {

namespace {

// How long any answer of the sound server may take before the operation counts as failed.
constexpr pa_usec_t frist = 2 * PA_USEC_PER_SEC;
// The playback stream aims at 100 ms between writing and hearing; a burst from the network may queue
// up to one second, and what goes beyond is dropped by the server rather than waited for.
constexpr std::uint32_t zielBytes = 1'600 * sizeof(float);
constexpr std::uint32_t hoechstBytes = 16'000 * sizeof(float);
// Playback begins (and resumes after running dry) as soon as 10 ms are queued.
constexpr std::uint32_t anlaufBytes = 160 * sizeof(float);

// The threaded main loop's lock, unless the caller is the loop's own thread, which already holds it.
class SchleifenSperre final {
 public:
  explicit SchleifenSperre(pa_threaded_mainloop* schleife)
      : schleife_(schleife), aktiv_(!pa_threaded_mainloop_in_thread(schleife)) {
    if (aktiv_) pa_threaded_mainloop_lock(schleife_);
  }
  ~SchleifenSperre() {
    if (aktiv_) pa_threaded_mainloop_unlock(schleife_);
  }
  SchleifenSperre(const SchleifenSperre&) = delete;
  SchleifenSperre& operator=(const SchleifenSperre&) = delete;

 private:
  pa_threaded_mainloop* schleife_;
  bool aktiv_;
};

void wecken(pa_threaded_mainloop* schleife) { pa_threaded_mainloop_signal(schleife, 0); }

// Waits, with the loop's lock held, until `fertig` holds or the time limit passes; the loop's
// callbacks wake the waiter. False on time-out.
bool warten(pa_threaded_mainloop* schleife, const std::function<bool()>& fertig) {
  struct Wecker {
    pa_threaded_mainloop* schleife;
    bool abgelaufen = false;
  } wecker{schleife};
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(schleife);
  timeval zeit{};
  pa_gettimeofday(&zeit);
  pa_timeval_add(&zeit, frist);
  pa_time_event* ereignis = api->time_new(
      api, &zeit,
      [](pa_mainloop_api*, pa_time_event*, const timeval*, void* daten) {
        auto* w = static_cast<Wecker*>(daten);
        w->abgelaufen = true;
        wecken(w->schleife);
      },
      &wecker);
  while (!fertig() && !wecker.abgelaufen) pa_threaded_mainloop_wait(schleife);
  api->time_free(ereignis);
  return fertig();
}

bool beendet(pa_stream_state_t zustand) {
  return zustand == PA_STREAM_FAILED || zustand == PA_STREAM_TERMINATED;
}

// One connection to the sound server with its own loop thread; streams share it and keep it alive.
// Any thread uses it under the loop's lock.
class PulseVerbindung final {
  struct Schluessel {};

 public:
  explicit PulseVerbindung(Schluessel)
      : schleife_(pa_threaded_mainloop_new()),
        kontext_(schleife_ ? pa_context_new(pa_threaded_mainloop_get_api(schleife_), "VYN Remote") : nullptr) {}
  PulseVerbindung(const PulseVerbindung&) = delete;
  PulseVerbindung& operator=(const PulseVerbindung&) = delete;

  static std::shared_ptr<PulseVerbindung> aufbauen(const std::string& server, std::string& fehler) {
    auto v = std::make_shared<PulseVerbindung>(Schluessel{});
    if (!v->schleife_ || !v->kontext_) {
      fehler = "kein Speicher";
      return nullptr;
    }
    pa_context_set_state_callback(
        v->kontext_, [](pa_context*, void* s) { wecken(static_cast<pa_threaded_mainloop*>(s)); }, v->schleife_);
    if (pa_threaded_mainloop_start(v->schleife_) < 0) {
      fehler = "Tonschleife startet nicht";
      return nullptr;
    }
    SchleifenSperre sperre(v->schleife_);
    // No automatic start of a server: without a running sound server this fails, and says so.
    if (pa_context_connect(v->kontext_, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      fehler = pa_strerror(pa_context_errno(v->kontext_));
      return nullptr;
    }
    const bool bereit = warten(v->schleife_, [&] {
      const pa_context_state_t z = pa_context_get_state(v->kontext_);
      return z == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(z);
    });
    if (!bereit) {
      fehler = "Tonserver antwortet nicht";
      return nullptr;
    }
    if (pa_context_get_state(v->kontext_) != PA_CONTEXT_READY) {
      fehler = pa_strerror(pa_context_errno(v->kontext_));
      return nullptr;
    }
    return v;
  }

  ~PulseVerbindung() {
    if (!schleife_) return;
    if (kontext_) {
      SchleifenSperre sperre(schleife_);
      pa_context_set_state_callback(kontext_, nullptr, nullptr);
      pa_context_disconnect(kontext_);
      pa_context_unref(kontext_);
    }
    pa_threaded_mainloop* schleife = schleife_;
    if (pa_threaded_mainloop_in_thread(schleife)) {
      // The last stream died inside a callback: the loop cannot stop its own thread.
      std::thread([schleife] {
        pa_threaded_mainloop_stop(schleife);
        pa_threaded_mainloop_free(schleife);
      }).detach();
    } else {
      pa_threaded_mainloop_stop(schleife);
      pa_threaded_mainloop_free(schleife);
    }
  }

  bool lebt() {
    SchleifenSperre sperre(schleife_);
    return pa_context_get_state(kontext_) == PA_CONTEXT_READY;
  }

  pa_threaded_mainloop* schleife() const { return schleife_; }
  pa_context* kontext() const { return kontext_; }

  std::string fehler() const { return pa_strerror(pa_context_errno(kontext_)); }

 private:
  pa_threaded_mainloop* schleife_;
  pa_context* kontext_;
};

pa_stream* stromMachen(PulseVerbindung& v, const char* name, std::uint32_t rate) {
  const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, rate, 1};
  pa_stream* strom = pa_stream_new(v.kontext(), name, &format, nullptr);
  if (strom) {
    pa_stream_set_state_callback(
        strom, [](pa_stream*, void* s) { wecken(static_cast<pa_threaded_mainloop*>(s)); }, v.schleife());
  }
  return strom;
}

// Ends a stream; the caller holds the loop's lock. No callback of it runs afterwards.
void stromBeenden(pa_stream* strom) {
  pa_stream_set_state_callback(strom, nullptr, nullptr);
  pa_stream_set_read_callback(strom, nullptr, nullptr);
  pa_stream_disconnect(strom);
  pa_stream_unref(strom);
}

bool bereitWerden(PulseVerbindung& v, pa_stream* strom) {
  warten(v.schleife(), [&] {
    const pa_stream_state_t z = pa_stream_get_state(strom);
    return z == PA_STREAM_READY || beendet(z);
  });
  return pa_stream_get_state(strom) == PA_STREAM_READY;
}

// Waits for an operation to finish (its callback wakes the waiter); the caller holds the lock.
void abwarten(PulseVerbindung& v, pa_operation* op) {
  if (!op) return;
  warten(v.schleife(), [&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
  if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
  pa_operation_unref(op);
}

// One playback stream; written by the owner's thread under the loop's lock, never waiting.
class PulseWiedergabe final : public TonWiedergabe {
 public:
  PulseWiedergabe(std::shared_ptr<PulseVerbindung> v, pa_stream* strom) : v_(std::move(v)), strom_(strom) {}
  ~PulseWiedergabe() override {
    SchleifenSperre sperre(v_->schleife());
    stromBeenden(strom_);
  }

  bool schreiben(std::span<const float> proben) override {
    SchleifenSperre sperre(v_->schleife());
    if (pa_stream_get_state(strom_) != PA_STREAM_READY) return false;
    // Writing never waits: the data is copied, and beyond the queue's bound the server drops it, so a
    // stalled server never holds up the caller.
    return pa_stream_write(strom_, proben.data(), proben.size_bytes(), nullptr, 0, PA_SEEK_RELATIVE) == 0;
  }

 private:
  std::shared_ptr<PulseVerbindung> v_;
  pa_stream* strom_;
};

// One capture stream. Opened and started by the owner's thread; its fragments arrive on the loop's
// thread, which assembles them into blocks and calls the handler there.
class PulseAufnahme final : public TonAufnahme {
 public:
  PulseAufnahme(std::shared_ptr<PulseVerbindung> v, pa_stream* strom, std::uint32_t rate)
      : v_(std::move(v)), strom_(strom), rate_(rate) {}
  ~PulseAufnahme() override {
    // Under the loop's lock no read callback runs, and after it none can start.
    SchleifenSperre sperre(v_->schleife());
    stromBeenden(strom_);
  }

  std::uint32_t rate() const override { return rate_; }

  bool starten(std::size_t blockFrames, Block handler) override {
    if (rate_ == 0 || blockFrames == 0) return false;
    SchleifenSperre sperre(v_->schleife());
    handler_ = std::move(handler);
    block_.assign(blockFrames, 0.0f);
    gefuellt_ = 0;
    pa_stream_set_read_callback(
        strom_, [](pa_stream*, std::size_t, void* a) { static_cast<PulseAufnahme*>(a)->lesen(); }, this);
    struct Ausgang {
      pa_threaded_mainloop* schleife;
      int erfolg = 0;
    } ausgang{v_->schleife()};
    abwarten(*v_, pa_stream_cork(
                      strom_, 0,
                      [](pa_stream*, int erfolg, void* a) {
                        auto* aus = static_cast<Ausgang*>(a);
                        aus->erfolg = erfolg;
                        wecken(aus->schleife);
                      },
                      &ausgang));
    if (ausgang.erfolg && pa_stream_get_state(strom_) == PA_STREAM_READY) return true;
    pa_stream_set_read_callback(strom_, nullptr, nullptr);
    handler_ = nullptr;
    return false;
  }

 private:
  // On the loop's thread: gathers the server's fragments into blocks of the agreed size.
  void lesen() {
    while (pa_stream_readable_size(strom_) > 0) {
      const void* daten = nullptr;
      std::size_t bytes = 0;
      if (pa_stream_peek(strom_, &daten, &bytes) < 0 || bytes == 0) return;
      const std::size_t proben = bytes / sizeof(float);
      for (std::size_t i = 0; i < proben;) {
        const std::size_t n = std::min(proben - i, block_.size() - gefuellt_);
        if (daten) {
          std::memcpy(block_.data() + gefuellt_, static_cast<const float*>(daten) + i, n * sizeof(float));
        } else {
          // A hole in the stream is silence.
          std::fill_n(block_.begin() + static_cast<std::ptrdiff_t>(gefuellt_), n, 0.0f);
        }
        gefuellt_ += n;
        i += n;
        if (gefuellt_ == block_.size()) {
          gefuellt_ = 0;
          if (handler_) handler_(block_);
        }
      }
      pa_stream_drop(strom_);
    }
  }

  std::shared_ptr<PulseVerbindung> v_;
  pa_stream* strom_;
  std::uint32_t rate_;
  Block handler_;
  std::vector<float> block_;
  std::size_t gefuellt_ = 0;
};

// Whether the stream records from a real input rather than the echo of an output.
bool echterEingang(PulseVerbindung& v, pa_stream* strom) {
  struct Antwort {
    pa_threaded_mainloop* schleife;
    bool gefunden = false;
    bool monitor = false;
  } antwort{v.schleife()};
  abwarten(v, pa_context_get_source_info_by_index(
                  v.kontext(), pa_stream_get_device_index(strom),
                  [](pa_context*, const pa_source_info* info, int ende, void* a) {
                    auto* antwort = static_cast<Antwort*>(a);
                    if (ende == 0 && info) {
                      antwort->gefunden = true;
                      antwort->monitor = info->monitor_of_sink != PA_INVALID_INDEX;
                    }
                    wecken(antwort->schleife);
                  },
                  &antwort));
  return antwort.gefunden && !antwort.monitor;
}

// The sound system on the user's sound server (or the one named). Any thread opens streams; the
// connection is made on first use and made again after the server went away.
class PulseTonSystem final : public TonSystem {
 public:
  explicit PulseTonSystem(std::string server) : server_(std::move(server)) {}

  WiedergabeErgebnis wiedergabeStarten() override {
    std::string fehler;
    auto v = verbindung(fehler);
    if (!v) return {nullptr, fehler};
    SchleifenSperre sperre(v->schleife());
    pa_stream* strom = stromMachen(*v, "Wiedergabe", 16'000);
    if (!strom) return {nullptr, v->fehler()};
    pa_buffer_attr puffer{};
    puffer.maxlength = hoechstBytes;
    puffer.tlength = zielBytes;
    puffer.prebuf = anlaufBytes;
    puffer.minreq = static_cast<std::uint32_t>(-1);
    puffer.fragsize = static_cast<std::uint32_t>(-1);
    if (pa_stream_connect_playback(strom, nullptr, &puffer, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0 ||
        !bereitWerden(*v, strom)) {
      std::string grund = pa_stream_get_state(strom) == PA_STREAM_CREATING ? "Tonserver antwortet nicht" : v->fehler();
      stromBeenden(strom);
      return {nullptr, grund};
    }
    return {std::make_unique<PulseWiedergabe>(v, strom), {}};
  }

  std::unique_ptr<TonAufnahme> aufnahmeOeffnen() override {
    std::string fehler;
    auto v = verbindung(fehler);
    if (!v) return nullptr;
    SchleifenSperre sperre(v->schleife());
    // The stream is in the wire's format: the server mixes the channels down to one and converts the
    // input's own rate with its resampler, which keeps its state from block to block and low-passes
    // what would fold into the speech band.
    pa_stream* strom = stromMachen(*v, "Mikrofon", 16'000);
    if (!strom) return nullptr;
    pa_buffer_attr puffer{};
    puffer.maxlength = static_cast<std::uint32_t>(-1);
    puffer.tlength = static_cast<std::uint32_t>(-1);
    puffer.prebuf = static_cast<std::uint32_t>(-1);
    puffer.minreq = static_cast<std::uint32_t>(-1);
    // Fragments of about one block of the owner (85 ms): a larger one would delay the speech.
    puffer.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(85'000, pa_stream_get_sample_spec(strom)));
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(strom, nullptr, &puffer, flags) < 0 || !bereitWerden(*v, strom)) {
      stromBeenden(strom);
      return nullptr;
    }
    std::uint32_t rate = pa_stream_get_sample_spec(strom)->rate;
    if (!echterEingang(*v, strom)) rate = 0;
    return std::make_unique<PulseAufnahme>(v, strom, rate);
  }

 private:
  std::shared_ptr<PulseVerbindung> verbindung(std::string& fehler) {
    std::scoped_lock lock(sperre_);
    if (!v_ || !v_->lebt()) v_ = PulseVerbindung::aufbauen(server_, fehler);
    return v_;
  }

  std::string server_;
  std::mutex sperre_;
  std::shared_ptr<PulseVerbindung> v_;
};

}  // namespace

std::shared_ptr<TonSystem> pulseTonSystem(std::string server) {
  return std::make_shared<PulseTonSystem>(std::move(server));
}

}  // namespace vyn
