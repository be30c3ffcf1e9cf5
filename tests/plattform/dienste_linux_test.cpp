// gtest comes before the X headers, whose macros would break it.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "plattform/datei.h"
#include "plattform/linux/linux_dienste.h"
#include "plattform/linux/wachhalter_logind.h"
#include "plattform/neustart.h"
#include "hilfsprozess.h"
#include "testordner.h"
#include "xvfb.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

// A bus of its own with a stand-in for logind that records the inhibit request and hands out one end of
// a pipe as the lock: the test sees the lock released when the other end reports end-of-file.
class LogindAttrappe {
 public:
  LogindAttrappe() : bus_({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"}) {
    adresse_ = bus_.zeile();
    faden_ = std::thread([this] { laufen(); });
    std::unique_lock lock(sperre_);
    bereitCv_.wait_for(lock, 10s, [this] { return bereit_; });
  }

  ~LogindAttrappe() {
    if (schleife_) g_main_loop_quit(schleife_);
    faden_.join();
    if (leseEnde_ >= 0) ::close(leseEnde_);
  }

  const std::string& adresse() const { return adresse_; }
  bool bereit() const { return bereit_ && namensBesitz_; }
  std::string anfrage() {
    std::scoped_lock lock(sperre_);
    return anfrage_;
  }
  int leseEnde() const { return leseEnde_; }
  int aufrufe() const { return aufrufe_; }

 private:
  void laufen() {
    GMainContext* kontext = g_main_context_new();
    g_main_context_push_thread_default(kontext);
    schleife_ = g_main_loop_new(kontext, FALSE);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        adresse_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    static const char* xml =
        "<node><interface name='org.freedesktop.login1.Manager'><method name='Inhibit'>"
        "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='h' direction='out'/></method></interface></node>";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable tabelle = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameter,
           GDBusMethodInvocation* aufruf, gpointer daten) {
          auto* selbst = static_cast<LogindAttrappe*>(daten);
          const gchar *was, *wer, *warum, *modus;
          g_variant_get(parameter, "(&s&s&s&s)", &was, &wer, &warum, &modus);
          int rohr[2];
          if (::pipe2(rohr, O_CLOEXEC) != 0) return;
          {
            std::scoped_lock lock(selbst->sperre_);
            selbst->anfrage_ = std::string(was) + "|" + wer + "|" + warum + "|" + modus;
            selbst->leseEnde_ = rohr[0];
            ++selbst->aufrufe_;
          }
          GUnixFDList* liste = g_unix_fd_list_new_from_array(&rohr[1], 1);  // takes the descriptor
          g_dbus_method_invocation_return_value_with_unix_fd_list(aufruf, g_variant_new("(h)", 0), liste);
          g_object_unref(liste);
        },
        nullptr, nullptr, {}};
    if (bus) {
      g_dbus_connection_register_object(bus, "/org/freedesktop/login1", info->interfaces[0], &tabelle, this,
                                        nullptr, nullptr);
      GVariant* antwort = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.login1", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      namensBesitz_ = antwort != nullptr;
      if (antwort) g_variant_unref(antwort);
    }
    {
      std::scoped_lock lock(sperre_);
      bereit_ = true;
    }
    bereitCv_.notify_all();
    g_main_loop_run(schleife_);
    if (bus) g_object_unref(bus);
    g_dbus_node_info_unref(info);
    g_main_loop_unref(schleife_);
    g_main_context_pop_thread_default(kontext);
    g_main_context_unref(kontext);
  }

  test::Hilfsprozess bus_;
  std::string adresse_;
  std::thread faden_;
  GMainLoop* schleife_ = nullptr;
  std::mutex sperre_;
  std::condition_variable bereitCv_;
  bool bereit_ = false;
  bool namensBesitz_ = false;
  std::string anfrage_;
  int leseEnde_ = -1;
  int aufrufe_ = 0;
};

bool gibtEndeDerDatei(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, ms) <= 0) return false;
  char c;
  return ::read(fd, &c, 1) == 0;
}

TEST(LogindWachhalter, HoldsAnIdleInhibitorUntilReleased) {
  LogindAttrappe logind;
  ASSERT_TRUE(logind.bereit()) << "no private bus";
  auto wach = logindWachhalter(logind.adresse());
  ASSERT_TRUE(wach->nehmen("VYN Remote macOS: Fernzugriff an"));
  EXPECT_EQ(logind.anfrage(), "idle|VYN Remote macOS|VYN Remote macOS: Fernzugriff an|block");
  EXPECT_TRUE(wach->nehmen("zweimal"));
  EXPECT_EQ(logind.aufrufe(), 1);
  EXPECT_FALSE(gibtEndeDerDatei(logind.leseEnde(), 100));
  wach->freigeben();
  EXPECT_TRUE(gibtEndeDerDatei(logind.leseEnde(), 5000));
}

TEST(LogindWachhalter, NoLogindMeansNoHold) {
  EXPECT_FALSE(logindWachhalter("unix:path=/nonexistent/bus")->nehmen("x"));
}

TEST(Neustart, PassesAPathWithBlanksAndQuotesWhole) {
  const auto ordner = test::wurzel() / "ein \"seltsamer\" Ordner $HOME";
  std::filesystem::create_directories(ordner);
  const auto programm = ordner / "programm";
  const auto marke = test::wurzel() / "gestartet";
  std::ofstream(programm) << "#!/bin/sh\necho \"$0\" > '" << marke.string() << "'\n";
  std::filesystem::permissions(programm, std::filesystem::perms::owner_all);
  ASSERT_TRUE(neuStartenNach(programm));
  for (int i = 0; i < 200 && !std::filesystem::exists(marke); ++i) std::this_thread::sleep_for(50ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(ganzLesen(marke).value_or(""), programm.string() + "\n");
  EXPECT_EQ(eigenesProgramm().filename(), "plattform_linux_test");
}

TEST(X11Freigaben, GrantedOnlyWithADisplayAndXTest) {
  test::PrivatesXvfb xvfb(640, 480);
  ASSERT_TRUE(xvfb.laeuft());
  auto da = x11Freigaben(xvfb.name());
  EXPECT_TRUE(da->bildschirmFrei());
  EXPECT_TRUE(da->steuerungFrei());
  auto weg = x11Freigaben(":99999");
  EXPECT_FALSE(weg->bildschirmFrei());
  EXPECT_FALSE(weg->steuerungFrei());
}

}  // namespace
}  // namespace vyn
