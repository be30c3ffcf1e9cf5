#include "plattform/linux/linux_dienste.h"
#include "plattform/linux/tcp_transport.h"
#include "plattform/linux/tls_transport.h"

namespace vyn {

namespace {

class LinuxNetzzugang final : public Netzzugang {
 public:
  std::unique_ptr<Transport> tcp(const std::string& host, std::uint16_t port) override {
    return std::make_unique<TcpTransport>(host, port);
  }

  std::unique_ptr<Transport> tls(const std::string& host, std::uint16_t port,
                                 const std::optional<std::filesystem::path>& zusatzCA) override {
    return std::make_unique<TlsTransport>(host, port, zusatzCA);
  }

  std::unique_ptr<Lauscher> lauschen(const std::string& adresse, std::uint16_t port) override {
    return TcpLauscher::oeffnen(adresse, port);
  }
};

}  // namespace

std::shared_ptr<Netzzugang> linuxNetzzugang() { return std::make_shared<LinuxNetzzugang>(); }

}  // namespace vyn
