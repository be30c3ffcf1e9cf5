// The main menu and the status menu as data, in German, English and a language the program does not
// have (French falls back to English).
#include "fenster/menue.h"

#include <gtest/gtest.h>

#include "basis/sprache.h"
#include "vyn/bau.h"

namespace vyn {
namespace {

using Art = MenuePunkt::Art;

// One line per item: "titel|aktion|taste", "---" for a separator, "[titel]" for a text row.
std::vector<std::string> zeilen(const std::vector<MenuePunkt>& punkte) {
  std::vector<std::string> aus;
  for (const auto& p : punkte) {
    switch (p.art) {
      case Art::trenner:
        aus.push_back("---");
        break;
      case Art::text:
        aus.push_back("[" + p.titel + "]");
        break;
      case Art::aktion:
        aus.push_back(p.titel + "|" + p.aktion + "|" + p.taste);
        break;
    }
  }
  return aus;
}

struct Sprachfall {
  const char* sprache;
  bool deutsch;
};
const Sprachfall sprachen[] = {{"de", true}, {"en", false}, {"fr", false}};

TEST(Menue, TheMainMenuInEachLanguage) {
  const std::string web = "https://" + std::string(bau::webHost);
  for (const auto& s : sprachen) {
    SCOPED_TRACE(s.sprache);
    Sprache::setzen(s.sprache);
    const auto menue = Menue::hauptmenue();
    ASSERT_EQ(menue.size(), 4u);
    const auto t = [&](const char* de, const char* en) { return std::string(s.deutsch ? de : en); };
    EXPECT_EQ(menue[0].titel, "VYN Remote");
    EXPECT_EQ(zeilen(menue[0].punkte),
              (std::vector<std::string>{t("Über VYN Remote", "About VYN Remote") + "|ueber|",
                                        t("Nach Updates suchen …", "Check for updates …") + "|updateSuchen|", "---",
                                        t("Einstellungen …", "Settings …") + "|einstellungen|<Control>comma", "---",
                                        t("VYN Remote beenden", "Quit VYN Remote") + "|beenden|<Control>q"}));
    EXPECT_EQ(menue[1].titel, t("Bearbeiten", "Edit"));
    EXPECT_EQ(zeilen(menue[1].punkte),
              (std::vector<std::string>{t("Widerrufen", "Undo") + "|widerrufen|<Control>z",
                                        t("Wiederholen", "Redo") + "|wiederholen|<Shift><Control>z", "---",
                                        t("Ausschneiden", "Cut") + "|ausschneiden|<Control>x",
                                        t("Kopieren", "Copy") + "|kopieren|<Control>c",
                                        t("Einsetzen", "Paste") + "|einsetzen|<Control>v",
                                        t("Alles auswählen", "Select All") + "|allesAuswaehlen|<Control>a"}));
    EXPECT_EQ(menue[2].titel, t("Fenster", "Window"));
    EXPECT_EQ(zeilen(menue[2].punkte),
              (std::vector<std::string>{t("Hauptfenster", "Main window") + "|hauptZeigen|<Control>1",
                                        t("Hilfe bekommen (Infofenster)", "Get help (info window)") + "|infoZeigen|<Control>2",
                                        "---", t("Minimieren", "Minimize") + "|minimieren|<Control>m",
                                        t("Maximieren", "Maximize") + "|zoomen|", t("Vollbild", "Full Screen") + "|vollbild|F11"}));
    EXPECT_EQ(menue[3].titel, t("Hilfe", "Help"));
    EXPECT_EQ(zeilen(menue[3].punkte),
              (std::vector<std::string>{t("VYN Remote Hilfe", "VYN Remote Help") + "|hilfeZeigen|<Control>question",
                                        web + "|webseite|"}));
  }
}

TEST(Menue, TheStatusMenuWithAndWithoutASession) {
  for (const auto& s : sprachen) {
    SCOPED_TRACE(s.sprache);
    Sprache::setzen(s.sprache);
    const auto t = [&](const char* de, const char* en) { return std::string(s.deutsch ? de : en); };
    const std::string idZeile = "[" + t("VYN-ID ", "VYN ID ") + "123 456 789  \u00b7  " + t("Passwort ", "Password ") + "a_b9Xz]";
    const std::vector<std::string> schluss = {"---", t("Öffnen", "Open") + "|hauptZeigen|",
                                              t("Hilfe bekommen", "Get help") + "|infoZeigen|",
                                              t("Nach Updates suchen", "Check for updates") + "|updateSuchen|", "---",
                                              t("Beenden", "Quit") + "|beenden|"};
    Statuslage lage{"", "123456789", "a_b9Xz", std::nullopt};
    auto ohne = zeilen(Menue::statusmenue(lage));
    ASSERT_EQ(ohne.size(), 8u);
    EXPECT_EQ(ohne[0], "[" + t("Geräte online: wird geprüft …", "Devices online: checking …") + "]");
    EXPECT_EQ(ohne[1], idZeile);
    EXPECT_EQ(std::vector<std::string>(ohne.begin() + 2, ohne.end()), schluss);

    lage.onlineText = "Geräte online: 2 von 5";
    lage.sitzungName = "Anna <Support>";
    auto mit = zeilen(Menue::statusmenue(lage));
    ASSERT_EQ(mit.size(), 11u);
    EXPECT_EQ(mit[0], "[Geräte online: 2 von 5]");
    EXPECT_EQ(mit[1], idZeile);
    EXPECT_EQ(mit[2], "---");
    EXPECT_EQ(mit[3], "[" + t("Verbunden mit ", "Connected to ") + "Anna <Support>]");
    EXPECT_EQ(mit[4], t("Trennen", "Disconnect") + "|trennen|");
    EXPECT_EQ(std::vector<std::string>(mit.begin() + 5, mit.end()), schluss);
  }
}

}  // namespace
}  // namespace vyn
