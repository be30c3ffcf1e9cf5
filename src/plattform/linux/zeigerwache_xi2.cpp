#include "plattform/linux/zeigerwache_xi2.h"

#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

#include "plattform/linux/linux_dienste.h"
#include "plattform/linux/x11.h"

namespace vyn {

bool xi2ZeigtBewegung(const unsigned char* maske, int laenge) {
  return maske && laenge > 0 && (XIMaskIsSet(maske, 0) || XIMaskIsSet(maske, 1));
}

namespace {

// The XTest slave of the core pointer: every motion injected through XTest comes from it, so its raw
// events are this program's own.
constexpr const char* xtestZeiger = "Virtual core XTEST pointer";

// Owns one file descriptor (the wake-up eventfd); whoever holds it closes it.
class Datei final {
 public:
  explicit Datei(int fd = -1) : fd_(fd) {}
  ~Datei() {
    if (fd_ >= 0) ::close(fd_);
  }
  Datei(Datei&& andere) noexcept : fd_(std::exchange(andere.fd_, -1)) {}
  Datei& operator=(Datei&& andere) noexcept {
    std::swap(fd_, andere.fd_);
    return *this;
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Raw motion of every master pointer through XInput2, on a thread "vyn.lokalemaus" with its own
// connection. Raw events reach the root window whatever window has the pointer or a grab. Stopping
// wakes the thread through an eventfd. `starten` and `stoppen` come from the session thread.
class Xi2ZeigerWache final : public ZeigerWache {
 public:
  explicit Xi2ZeigerWache(std::string anzeige) : anzeige_(std::move(anzeige)) {}
  ~Xi2ZeigerWache() override { stoppen(); }

  bool starten(Meldung bewegt) override {
    std::scoped_lock lock(sperre_);
    if (faden_.joinable()) return true;
    // Everything that can fail happens here, before the thread exists, so motion after `starten`
    // returned true is never missed.
    auto anzeige = x11::oeffnen(anzeige_);
    if (!anzeige) return false;
    Display* d = anzeige.get();
    int opcode = 0, ereignis = 0, fehler = 0;
    if (!XQueryExtension(d, "XInputExtension", &opcode, &ereignis, &fehler)) return false;
    // 2.2: raw events name their source device.
    int haupt = 2, neben = 2;
    if (XIQueryVersion(d, &haupt, &neben) != Success || haupt * 100 + neben < 202) return false;
    const int eigene = geraetFinden(d, xtestZeiger);
    if (eigene < 0) return false;
    unsigned char maske[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(maske, XI_RawMotion);
    XIEventMask auswahl{XIAllMasterDevices, sizeof maske, maske};
    XISelectEvents(d, DefaultRootWindow(d), &auswahl, 1);
    XSync(d, False);
    Datei wecker(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (wecker.fd() < 0) return false;
    const int weckerFd = wecker.fd();
    wecker_ = std::move(wecker);
    faden_ = std::thread([anzeige = std::move(anzeige), opcode, eigene, weckerFd, bewegt = std::move(bewegt)] {
      laufen(anzeige.get(), opcode, eigene, weckerFd, bewegt);
    });
    pthread_setname_np(faden_.native_handle(), "vyn.lokalemaus");
    return true;
  }

  void stoppen() override {
    std::scoped_lock lock(sperre_);
    if (!faden_.joinable()) return;
    const std::uint64_t eins = 1;
    [[maybe_unused]] auto n = ::write(wecker_.fd(), &eins, sizeof eins);
    faden_.join();
    wecker_ = Datei();
  }

  bool laeuft() const override {
    std::scoped_lock lock(sperre_);
    return faden_.joinable();
  }

 private:
  static int geraetFinden(Display* d, const char* name) {
    int anzahl = 0;
    XIDeviceInfo* geraete = XIQueryDevice(d, XIAllDevices, &anzahl);
    int id = -1;
    for (int i = 0; i < anzahl; ++i) {
      if (geraete[i].use == XISlavePointer && geraete[i].name && std::strcmp(geraete[i].name, name) == 0) {
        id = geraete[i].deviceid;
      }
    }
    if (geraete) XIFreeDeviceInfo(geraete);
    return id;
  }

  static void laufen(Display* d, int opcode, int eigene, int wecker, const Meldung& bewegt) {
    const int verbindung = ConnectionNumber(d);
    for (;;) {
      while (XPending(d) > 0) {
        XEvent ereignis;
        XNextEvent(d, &ereignis);
        XGenericEventCookie* keks = &ereignis.xcookie;
        if (keks->type != GenericEvent || keks->extension != opcode || !XGetEventData(d, keks)) continue;
        if (keks->evtype == XI_RawMotion) {
          const auto* roh = static_cast<const XIRawEvent*>(keks->data);
          if (roh->sourceid != eigene && xi2ZeigtBewegung(roh->valuators.mask, roh->valuators.mask_len)) bewegt();
        }
        XFreeEventData(d, keks);
      }
      pollfd warten[2] = {{verbindung, POLLIN, 0}, {wecker, POLLIN, 0}};
      if (::poll(warten, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (warten[1].revents != 0) return;
      if (warten[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
    }
  }

  const std::string anzeige_;
  mutable std::mutex sperre_;
  std::thread faden_;
  Datei wecker_;
};

}  // namespace

std::shared_ptr<ZeigerWache> xi2ZeigerWache(const std::string& anzeige) {
  return std::make_shared<Xi2ZeigerWache>(anzeige);
}

}  // namespace vyn
