// What the benchmarks measure with alike: rates, medians and quantiles, the CPU time of threads, and
// the plain loopback TCP pair that several of them take as their reference.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vyn::bench {

double mbProSekunde(std::size_t bytes, std::chrono::steady_clock::duration dauer);
// Ends the benchmark with a message when a step it measures failed: a rate of failed work means nothing.
void gelungen(bool gut, const char* was);
// The value at quantile `q` (0.5: the median) of the values; 0 for none.
double quantil(std::vector<double> werte, double q);
inline double median(std::vector<double> werte) { return quantil(std::move(werte), 0.5); }

// One figure of a benchmark's result: printed as "RESULT <name> <value> <unit>" with `stellen` decimals.
struct Messwert {
  const char* name;
  double wert;
  const char* einheit;
  int stellen = 3;
};
// Prints the figures in order as the benchmark's last lines (the form the tools that collect them read)
// and flushes them, so that nothing printed later on stderr lands between them.
void ergebnisseDrucken(std::initializer_list<Messwert> werte);

// The calling thread's CPU seconds.
double cpuSekunden();
// The CPU seconds of this process's threads named `name` (a thread that is not ours to instrument, such
// as a connection's sender).
double cpuSekundenVon(const std::string& name);

// Two connected loopback TCP sockets with no-delay, closed with the object.
class TcpPaar final {
 public:
  static std::optional<TcpPaar> oeffnen();
  TcpPaar(TcpPaar&& anderes) noexcept;
  TcpPaar& operator=(TcpPaar&&) = delete;
  ~TcpPaar();

  int aus() const { return aus_; }
  int ein() const { return ein_; }

  // What the reference costs: `anzahl` copies of `muster` written on a thread of their own and read
  // here, in chunks of the pattern's size. Nothing when the transfer broke off.
  struct Ergebnis {
    double mbs = 0;
    double schreiberCpu = 0;
    double leserCpu = 0;
  };
  std::optional<Ergebnis> uebertragen(std::span<const std::uint8_t> muster, std::size_t anzahl);

 private:
  TcpPaar(int aus, int ein) : aus_(aus), ein_(ein) {}
  int aus_ = -1;
  int ein_ = -1;
};

}  // namespace vyn::bench
