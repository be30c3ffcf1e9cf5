#include "plattform/webadresse.h"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace vyn {

namespace {

struct UriLoeschen {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using Uri = std::unique_ptr<GUri, UriLoeschen>;

constexpr auto uriArt = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED_PATH | G_URI_FLAGS_ENCODED_QUERY |
                                               G_URI_FLAGS_ENCODED_FRAGMENT);

std::optional<Webadresse> ausUri(const Uri& uri, std::string_view text) {
  if (!uri) return std::nullopt;
  const char* host = g_uri_get_host(uri.get());
  if (!host || !*host) return std::nullopt;
  Webadresse adresse;
  // GLib lower-cases the scheme; the one written is the text up to the first colon.
  const auto doppelpunkt = text.find(':');
  if (doppelpunkt == std::string_view::npos) return std::nullopt;
  adresse.schema = std::string(text.substr(0, doppelpunkt));
  adresse.host = host;
  if (const int port = g_uri_get_port(uri.get()); port > 0) adresse.port = static_cast<std::uint16_t>(port);
  const std::string pfad = g_uri_get_path(uri.get());
  adresse.pfad = pfad.empty() ? "/" : pfad;
  if (const char* abfrage = g_uri_get_query(uri.get())) adresse.abfrage = abfrage;
  return adresse;
}

// The parts are what is fetched, written out again by `text`: a host that only its escapes made what it
// is (an escaped "/", "@" or ":" in it) would then be read as another host, or none. Such an address
// is refused.
std::optional<Webadresse> eindeutig(std::optional<Webadresse> adresse) {
  if (!adresse) return std::nullopt;
  const auto text = adresse->text();
  if (ausUri(Uri(g_uri_parse(text.c_str(), uriArt, nullptr)), text) != adresse) return std::nullopt;
  return adresse;
}

// Whether `text` begins with a scheme and its ":": a letter, then letters, digits, "+", "-" or ".".
// GLib's own check interns every scheme it is shown, so outside references would grow its string
// table for as long as the process runs.
bool hatSchema(std::string_view text) {
  const auto doppelpunkt = text.find(':');
  if (doppelpunkt == 0 || doppelpunkt == std::string_view::npos || !g_ascii_isalpha(text[0])) return false;
  return std::all_of(text.begin() + 1, text.begin() + static_cast<std::ptrdiff_t>(doppelpunkt), [](char c) {
    return g_ascii_isalnum(c) || c == '+' || c == '-' || c == '.';
  });
}

}  // namespace

std::optional<Webadresse> Webadresse::lesen(std::string_view text) {
  // A NUL would end the text early for the parser; what it dropped would be what another one reads.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string kopie(text);
  return eindeutig(ausUri(Uri(g_uri_parse(kopie.c_str(), uriArt, nullptr)), kopie));
}

std::optional<Webadresse> Webadresse::aufloesen(const Webadresse& basis, std::string_view verweis) {
  if (verweis.empty() || verweis.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string kopie(verweis);
  const Uri basisUri(g_uri_parse(basis.text().c_str(), uriArt, nullptr));
  if (!basisUri) return std::nullopt;
  const Uri ziel(g_uri_parse_relative(basisUri.get(), kopie.c_str(), uriArt, nullptr));
  if (!ziel) return std::nullopt;
  // A relative reference keeps the base's scheme as the base wrote it.
  char* absolut = g_uri_to_string(ziel.get());
  std::string text = absolut ? absolut : "";
  g_free(absolut);
  if (!hatSchema(kopie)) {
    const auto doppelpunkt = text.find(':');
    if (doppelpunkt != std::string::npos) text = basis.schema + text.substr(doppelpunkt);
    return eindeutig(ausUri(ziel, text));
  }
  return eindeutig(ausUri(ziel, kopie));
}

std::string Webadresse::text() const {
  std::string t = schema + "://";
  // An IPv6 address needs its brackets back.
  // Appended piece by piece: g++ 12 at -O3 reports a false overlap for "literal" + string.
  if (host.find(':') != std::string::npos) {
    t += '[';
    t += host;
    t += ']';
  } else {
    t += host;
  }
  if (port) {
    t += ':';
    t += std::to_string(*port);
  }
  t += pfad;
  if (abfrage) {
    t += '?';
    t += *abfrage;
  }
  return t;
}

}  // namespace vyn
