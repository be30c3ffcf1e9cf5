#include "plattform/linux/linux_dienste.h"
#include "plattform/linux/x11.h"

namespace vyn {

namespace {

// XRandR monitors as displays; each question opens a short connection of its own, so any thread may ask.
class X11Bildschirme final : public Bildschirme {
 public:
  explicit X11Bildschirme(std::string anzeige) : anzeige_(std::move(anzeige)) {}

  std::vector<Bildschirm> liste() override {
    auto anzeige = x11::oeffnen(anzeige_);
    if (!anzeige) return {};
    return x11::monitore(anzeige.get());
  }

 private:
  std::string anzeige_;
};

}  // namespace

std::shared_ptr<Bildschirme> x11Bildschirme(std::string anzeige) {
  return std::make_shared<X11Bildschirme>(std::move(anzeige));
}

}  // namespace vyn
