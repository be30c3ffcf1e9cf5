// What the benchmarks measure with alike: rates, medians and quantiles, the CPU time of threads, and
// the plain loopback TCP pair that several of them take as their reference.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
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
// The CPU seconds of this process's threads so far, by thread name.
std::map<std::string, double> fadenCpu();
// The CPU seconds of a process so far, from /proc/<pid>/stat; 0 when it cannot be read.
double prozessCpu(pid_t pid);
// This process's children whose name (as /proc cuts it to 15 characters) begins with `name`.
std::vector<pid_t> kinder(const std::string& name);
// Prints "<titel>: CPU je GiB (Median):" and, for each thread or process of the rounds' CPU seconds
// that spent at least 0.02 s, its median over the rounds.
void cpuMedianeDrucken(const char* titel, const std::vector<std::map<std::string, double>>& runden);

// What a measuring child printed and how its run ended: `grund` is empty when it printed what was asked
// for, else it says why the run failed (its exit, its signal, or the time that ran out).
struct Kindlauf {
  std::string ausgabe;
  std::string grund;
};
// Runs `argumente` (the first one a path) with `umgebung` as its environment, its standard output into a
// pipe and its error output to /dev/null, in a process group of its own, until `fertig` holds for what
// it printed, it ends, or `frist` has passed; then ends what is left of its group and reaps it. Nothing
// waits for the pipe's end: a descendant that inherited the output (a bus daemon) may hold it for ever.
// A child that answered gets a few seconds to end by itself, so its own clean-up runs.
Kindlauf kindLaufen(std::vector<std::string> argumente, std::vector<std::string> umgebung,
                    std::chrono::seconds frist, const std::function<bool(const std::string&)>& fertig);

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
