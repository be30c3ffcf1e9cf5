#include "plattform/linux/linux_dienste.h"

namespace vyn {

namespace {

// The input of an X display: XTest injectors and XInput2 watches, each on a connection of its own.
class X11Eingabesystem final : public Eingabesystem {
 public:
  explicit X11Eingabesystem(std::string anzeige) : anzeige_(std::move(anzeige)) {}
  std::shared_ptr<Eingeber> eingeber() override { return xtestEingeber(anzeige_); }
  std::shared_ptr<ZeigerWache> zeigerWache() override { return xi2ZeigerWache(anzeige_); }

 private:
  std::string anzeige_;
};

}  // namespace

std::shared_ptr<Eingabesystem> x11Eingabesystem(std::string anzeige) {
  return std::make_shared<X11Eingabesystem>(std::move(anzeige));
}

}  // namespace vyn
