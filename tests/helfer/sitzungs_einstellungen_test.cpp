#include "helfer/sitzungs_einstellungen.h"

#include <gtest/gtest.h>

namespace vyn {
namespace {

json alsJson(const Bytes& bytes) { return json::parse(std::string(bytes.begin(), bytes.end())); }

TEST(SitzungsEinstellungen, StoredValuesStayButTheDisplayAndSteeringStartAfresh) {
  struct Fall {
    const char* was;
    json gespeichert;
    json erwartet;
  };
  const Fall faelle[] = {
      {"nothing stored", json(),
       {{"qualitaet", "hoch"}, {"fps", 15}, {"anpassen", "einpassen"}, {"steuern", true},
        {"zwischenablage", false}, {"chatOffen", false}, {"monitor", 0}}},
      {"another display and no steering stored",
       {{"monitor", 2}, {"steuern", false}, {"fps", 30}, {"qualitaet", "schnell"}, {"anpassen", "original"},
        {"zwischenablage", true}, {"chatOffen", true}},
       {{"qualitaet", "schnell"}, {"fps", 30}, {"anpassen", "original"}, {"steuern", true},
        {"zwischenablage", true}, {"chatOffen", true}, {"monitor", 0}}},
      {"values of any type are kept, unknown keys too",
       {{"fps", "viele"}, {"zwischenablage", nullptr}, {"fremd", 1}},
       {{"qualitaet", "hoch"}, {"fps", "viele"}, {"anpassen", "einpassen"}, {"steuern", true},
        {"zwischenablage", nullptr}, {"chatOffen", false}, {"monitor", 0}, {"fremd", 1}}},
      {"not an object", json::array({1}),
       {{"qualitaet", "hoch"}, {"fps", 15}, {"anpassen", "einpassen"}, {"steuern", true},
        {"zwischenablage", false}, {"chatOffen", false}, {"monitor", 0}}},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.was);
    EXPECT_EQ(SitzungsEinstellungen(fall.gespeichert, "hoch").werte(), fall.erwartet);
  }
}

TEST(SitzungsEinstellungen, ThePageChangesWhatItSendsAndTheStoreKeepsNeitherDisplayNorSteering) {
  SitzungsEinstellungen e(json::object(), "mittel");
  e.uebernehmen({{"qualitaet", "schnell"}, {"fps", 30}, {"monitor", 1}, {"steuern", false}, {"anpassen", nullptr},
                 {"chatOffen", true}, {"zwischenablage", true}});
  EXPECT_EQ(e.werte()["qualitaet"], "schnell");
  EXPECT_EQ(e.werte()["monitor"], 1);
  EXPECT_EQ(e.werte()["anpassen"], "einpassen");  // null leaves a value as it was
  EXPECT_EQ(e.werte()["chatOffen"], false);       // not one of the page's settings keys
  EXPECT_FALSE(e.steuern());
  EXPECT_TRUE(e.zwischenablage());
  EXPECT_EQ(e.gemerkt(), (json{{"qualitaet", "schnell"}, {"fps", 30}, {"anpassen", "einpassen"},
                               {"zwischenablage", true}, {"chatOffen", false}}));
  EXPECT_EQ(alsJson(e.nachricht("hell", false)),
            (json{{"qualitaet", "schnell"}, {"fps", 30}, {"monitor", 1}, {"zwischenablage", true},
                  {"design", "hell"}, {"bildOk", true}, {"h264", false}}));

  // Only the Boolean true turns clipboard sync on; only the Boolean false turns steering off.
  e.uebernehmen({{"zwischenablage", "ja"}, {"steuern", 0}});
  EXPECT_FALSE(e.zwischenablage());
  EXPECT_TRUE(e.steuern());
  EXPECT_EQ(alsJson(e.nachricht("vyn", true))["zwischenablage"], false);
}

}  // namespace
}  // namespace vyn
