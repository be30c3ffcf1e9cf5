// Parts written in their order through system calls that each take as many bytes as they can (writev,
// sendmsg): it lays out the rest as the next call's pieces and follows how far the bytes taken reach.
//
// Usage:
//   Teilfolge folge(teile);
//   while (!folge.fertig()) {
//     iovec stuecke[Teilfolge::hoechstens];
//     const auto n = ::writev(fd, stuecke, folge.auslegen(stuecke));
//     ...                                  // errors as the call needs them
//     folge.weiter(n);
//   }
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace vyn {

class Teilfolge final {
 public:
  // Pieces beyond this many go with a later call (the system's limit is larger).
  static constexpr std::size_t hoechstens = 64;

  explicit Teilfolge(std::span<const std::span<const std::uint8_t>> teile) : teile_(teile) {}

  // Every byte has been taken.
  bool fertig() {
    while (teil_ < teile_.size() && versatz_ == teile_[teil_].size()) {
      ++teil_;
      versatz_ = 0;
    }
    return teil_ == teile_.size();
  }

  // The rest from where the bytes taken reach, as at most `hoechstens` pieces (empty parts left out);
  // gives their number.
  int auslegen(std::span<iovec, hoechstens> stuecke) const {
    std::size_t anzahl = 0;
    for (std::size_t i = teil_; i < teile_.size() && anzahl < hoechstens; ++i) {
      const auto rest = teile_[i].subspan(i == teil_ ? versatz_ : 0);
      if (!rest.empty()) stuecke[anzahl++] = {const_cast<std::uint8_t*>(rest.data()), rest.size()};
    }
    return static_cast<int>(anzahl);
  }

  // A call took `n` more bytes.
  void weiter(std::size_t n) {
    while (n > 0 && teil_ < teile_.size()) {
      const auto offen = teile_[teil_].size() - versatz_;
      if (n < offen) {
        versatz_ += n;
        return;
      }
      n -= offen;
      ++teil_;
      versatz_ = 0;
    }
  }

 private:
  std::span<const std::span<const std::uint8_t>> teile_;
  // The first part not yet taken whole, and how much of it is.
  std::size_t teil_ = 0;
  std::size_t versatz_ = 0;
};

}  // namespace vyn
