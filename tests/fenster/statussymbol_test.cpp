// The status item as a StatusNotifier host sees it: registered at Debian's status-notifier-watcher on
// a private bus, its menu read and clicked through com.canonical.dbusmenu.
#include "fenster/statussymbol.h"

#include <gtest/gtest.h>
// After the test framework: Xlib's macros would clash with its names.
#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basis/sprache.h"
#include "fenster/menue.h"
#include "glib_warten.h"
#include "gtk_anzeige.h"
#include "plattform/test/test_hauptschleife.h"
#include "statusbereich.h"

namespace vyn {
namespace {

using test::laufenBis;

using Zeilen = std::vector<test::MenueZeile>;

struct StatussymbolTest : testing::Test {
  static inline std::unique_ptr<test::Statusbereich> bereich;
  static inline std::unique_ptr<test::PrivatesXvfb> xvfb;

  static void SetUpTestSuite() {
    // The bus first: GTK and the item take the session bus from the environment.
    bereich = std::make_unique<test::Statusbereich>();
    xvfb = test::gtkAufXvfb(640, 480);
  }
  static void TearDownTestSuite() {
    bereich.reset();
    xvfb.reset();
  }

  void SetUp() override {
    ASSERT_TRUE(bereich && bereich->bereit());
    ASSERT_TRUE(xvfb);
    Sprache::setzen("de");
  }

  TestZeit zeit;
};

TEST_F(StatussymbolTest, RegistersShowsItsRowsAndRunsTheChosenAction) {
  GSimpleActionGroup* gruppe = g_simple_action_group_new();
  std::map<std::string, int> gewaehlt;
  for (const char* name : {"trennen", "hauptZeigen", "infoZeigen", "updateSuchen", "beenden"}) {
    GSimpleAction* aktion = g_simple_action_new(name, nullptr);
    g_signal_connect(aktion, "activate", G_CALLBACK(+[](GSimpleAction* a, GVariant*, gpointer daten) {
                       ++(*static_cast<std::map<std::string, int>*>(daten))[g_action_get_name(G_ACTION(a))];
                     }),
                     &gewaehlt);
    g_action_map_add_action(G_ACTION_MAP(gruppe), G_ACTION(aktion));
    g_object_unref(aktion);
  }
  const std::string symbolOrdner = std::string(VYN_BAU_ORDNER) + "/share/icons";
  auto symbol = std::make_unique<Statussymbol>("de.vynwerk.remote.macos.test", "de.vynwerk.remote.macos",
                                               symbolOrdner, G_ACTION_GROUP(gruppe));
  Statuslage lage{"", "123456789", "ab_9xz", std::string("Anna")};
  symbol->menueSetzen(Menue::statusmenue(lage));

  std::vector<std::string> eintraege;
  ASSERT_TRUE(laufenBis([&] {
    eintraege = bereich->eintraege();
    return !eintraege.empty();
  }));
  ASSERT_EQ(eintraege.size(), 1u);
  std::string dienst, pfad;
  std::tie(dienst, pfad) = bereich->eintragOrt(eintraege[0]);
  ASSERT_FALSE(pfad.empty()) << eintraege[0];
  const auto text = [&](const char* name) {
    GVariant* wert = bereich->eigenschaft(dienst, pfad, "org.kde.StatusNotifierItem", name);
    std::string aus = wert && g_variant_is_of_type(wert, G_VARIANT_TYPE_STRING) ? g_variant_get_string(wert, nullptr)
                      : wert && g_variant_is_of_type(wert, G_VARIANT_TYPE_OBJECT_PATH) ? g_variant_get_string(wert, nullptr)
                                                                                       : "";
    if (wert) g_variant_unref(wert);
    return aus;
  };
  EXPECT_EQ(text("Title"), "VYN Remote");
  EXPECT_EQ(text("IconName"), "de.vynwerk.remote.macos");
  EXPECT_EQ(text("IconThemePath"), symbolOrdner);
  EXPECT_EQ(text("Status"), "Active");
  const auto menue = text("Menu");
  ASSERT_FALSE(menue.empty());

  const auto layout = [&] { return bereich->menueZeilen(dienst, menue); };
  Zeilen zeilen;
  ASSERT_TRUE(laufenBis([&] {
    zeilen = layout();
    return zeilen.size() == 11;
  })) << zeilen.size();
  // dbusmenu labels are mnemonic text: the password's "_" arrives doubled, as a literal underscore.
  EXPECT_EQ(zeilen[0].titel, "Geräte online: wird geprüft …");
  EXPECT_EQ(zeilen[1].titel, "VYN-ID 123 456 789  \u00b7  Passwort ab__9xz");
  EXPECT_EQ(zeilen[2].art, "separator");
  EXPECT_EQ(zeilen[3].titel, "Verbunden mit Anna");
  EXPECT_EQ(zeilen[4].titel, "Trennen");
  EXPECT_EQ(zeilen[10].titel, "Beenden");
  for (std::size_t i : {0u, 1u, 3u}) EXPECT_FALSE(zeilen[i].aktiv) << i;
  for (std::size_t i : {4u, 6u, 7u, 8u, 10u}) EXPECT_TRUE(zeilen[i].aktiv) << i;

  ASSERT_TRUE(bereich->klicken(dienst, menue, zeilen[4].id));
  ASSERT_TRUE(laufenBis([&] { return gewaehlt["trennen"] == 1; }));
  // A text row does nothing when clicked.
  bereich->klicken(dienst, menue, zeilen[3].id);
  laufenBis([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(gewaehlt.size(), 1u);

  // A new password and the end of the session show without the menu being opened.
  lage.passwort = "neu123";
  lage.sitzungName.reset();
  symbol->menueSetzen(Menue::statusmenue(lage));
  ASSERT_TRUE(laufenBis([&] {
    zeilen = layout();
    return zeilen.size() == 8 && zeilen[1].titel == "VYN-ID 123 456 789  \u00b7  Passwort neu123";
  }));
  bereich->klicken(dienst, menue, zeilen[3].id);
  ASSERT_TRUE(laufenBis([&] { return gewaehlt["hauptZeigen"] == 1; }));
  symbol.reset();
  g_object_unref(gruppe);
}

}  // namespace
}  // namespace vyn
