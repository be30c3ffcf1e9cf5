// What the viewer window reads from its page's command payloads and from the host's file messages (52,
// 53, 54, 56), as typed values. A page value that is missing or of another type takes the command's
// default: numbers count only when whole (5.0 among them), switches only as JSON Booleans, and nothing
// here reports a payload error. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "basis/bytes.h"
#include "basis/json.h"
#include "basis/nachrichten_art.h"
#include "helfer/zeigerfeld.h"

namespace vyn {

class BetrachterNutzlast final {
 public:
  // ---- The page's commands ----

  // "maus": the values as the page sent them, 0 when not whole; the message limits each to its field.
  struct Maus {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t aktion = 0;
    std::int64_t rad = 0;
  };
  static Maus maus(const json& p);

  // "taste": the page's key code, 1…65535 ("vk"; 0 for anything else, which sends nothing), and
  // whether the key goes down ("r").
  struct Taste {
    int vk = 0;
    bool runter = false;
  };
  static Taste taste(const json& p);

  // "zeigerFeld": where the page shows the host's display ("bild"), where the pointer steers it
  // ("flaeche"), what covers that ("luecken", a list) and whether steering is on ("an"; false); each
  // rectangle {x, y, b, h} in the page's pixels, a number missing counting as 0 and a rectangle that is
  // not an object as none. None without a "bild" of some size.
  static std::optional<Zeigerfeld::Feld> zeigerFeld(const json& p);

  // "kombi": the combination's name ("k"; empty).
  static std::string kombi(const json& p);

  // "text", "app", "chat" and "gastFenster": the message and the text the host gets as it is; none for
  // any other name.
  struct Text {
    NachrichtenArt art;
    std::string text;
  };
  static std::optional<Text> text(std::string_view name, const json& p);

  // "chatOffen": whether the chat panel is open ("an"; false).
  static bool chatOffen(const json& p);

  // "ausschnitt": the action and the picture as base64 PNG text (both empty by default).
  struct Ausschnitt {
    std::string aktion;
    std::string png;
  };
  static Ausschnitt ausschnitt(const json& p);

  // "ordner" and "holen": the host's path ("pfad"; empty, which lists the host's places).
  static std::string pfad(const json& p);
  // "zeigeDatei": the path to reveal; none without a text "pfad" (then the receive folder is shown).
  static std::optional<std::string> zeigePfad(const json& p);
  // "abbrechen": the transfer's number ("nr"; 0).
  static std::int64_t nummer(const json& p);

  // "sprechen": the microphone goes on ("an"; false).
  static bool sprechen(const json& p);
  // "tonSetzen": the playback volume in percent ("lautstaerke"; 100), limited to 50…200.
  static constexpr std::int64_t leisesteLautstaerke = 50;
  static constexpr std::int64_t lautesteLautstaerke = 200;
  static std::int64_t lautstaerke(const json& p);

  // ---- The host's file messages ----

  // 52: a file the host starts to send. None without an integer "nr" that the pieces' signed 32 bits
  // carry (no piece could find the file). The size is at least 0, the name "datei" when it is not a
  // text; the name is still the host's and must be cleaned before it becomes a path.
  struct DateiKopf {
    std::int64_t nr = 0;
    std::int64_t groesse = 0;
    std::string name;
    std::optional<std::string> art;
  };
  static std::optional<DateiKopf> dateiKopf(BytesSicht nutzlast);

  // 53: one piece, its number and its bytes (a view into `nutzlast`); none when shorter than the number.
  struct DateiStueck {
    std::int64_t nr = 0;
    BytesSicht inhalt;
  };
  static std::optional<DateiStueck> dateiStueck(BytesSicht nutzlast);

  // 54 and 56: the transfer's number; none without an integer "nr".
  static std::optional<std::int64_t> dateiNummer(BytesSicht nutzlast);
};

}  // namespace vyn
