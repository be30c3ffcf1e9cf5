#include "basis/protokoll.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "basis/schlange.h"
#include "plattform/datei.h"
#include "plattform/pfade.h"

namespace vyn {

namespace {

Schlange& schlange() {
  static Schlange s("vyn.protokoll");
  return s;
}

std::string zeitstempel() {
  const std::time_t jetzt = std::time(nullptr);
  std::tm ortszeit{};
  localtime_r(&jetzt, &ortszeit);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &ortszeit);
  return text;
}

void allesSchreiben(int fd, std::string_view daten) {
  while (!daten.empty()) {
    const ssize_t n = ::write(fd, daten.data(), daten.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    daten.remove_prefix(static_cast<size_t>(n));
  }
}

void kuerzen(const std::filesystem::path& datei) {
  struct stat info {};
  if (::stat(datei.c_str(), &info) != 0 || static_cast<std::uintmax_t>(info.st_size) <= Protokoll::grenze) return;
  auto inhalt = ganzLesen(datei);
  if (!inhalt) return;
  const int fd = ::open(datei.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return;
  allesSchreiben(fd, std::string_view(*inhalt).substr(inhalt->size() - std::min<size_t>(inhalt->size(), Protokoll::behalten)));
  ::close(fd);
}

void anhaengen(const std::string& zeile) {
  const auto datei = Protokoll::datei();
  kuerzen(datei);
  const int fd = ::open(datei.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  allesSchreiben(fd, zeile);
  ::close(fd);
}

}  // namespace

void Protokoll::schreiben(std::string_view text) {
  std::string zeile = zeitstempel();
  zeile += "  ";
  zeile += text;
  zeile += '\n';
  schlange().einreihen([zeile = std::move(zeile)] { anhaengen(zeile); });
}

std::filesystem::path Protokoll::datei() {
  const auto ordner = Pfade::gemeinsam().datenHeim() / "VYN Remote macOS";
  std::error_code fehler;
  std::filesystem::create_directories(ordner, fehler);
  return ordner / "sitzung.log";
}

void Protokoll::leeren() { schlange().leeren(); }

}  // namespace vyn
