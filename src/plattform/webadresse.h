// An address on the web, parsed once: the parts that are checked are the parts that are fetched, so
// no second parser can read another host out of the same text. Free of shared state; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vyn {

struct Webadresse {
  // The scheme as written (not lower-cased): "HTTPS://…" keeps its capitals.
  std::string schema;
  // Percent-decoded; an international name in its ASCII form.
  std::string host;
  std::optional<std::uint16_t> port;
  // Both still percent-encoded; the path begins with "/", the query is without its "?".
  std::string pfad = "/";
  std::optional<std::string> abfrage;

  // Nothing for a text that is not an absolute address with a host, or whose host only its escapes
  // make what it is (the address written again from the parts would name another host). User
  // information and the fragment are dropped: neither is ever sent.
  static std::optional<Webadresse> lesen(std::string_view text);
  // The target of a redirect: `verweis` (absolute, or relative to `basis`), parsed as `lesen` does.
  static std::optional<Webadresse> aufloesen(const Webadresse& basis, std::string_view verweis);

  // The address made of exactly these parts.
  std::string text() const;

  bool operator==(const Webadresse&) const = default;
};

}  // namespace vyn
