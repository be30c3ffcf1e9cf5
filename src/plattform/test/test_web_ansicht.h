// Web windows without a display, for tests of what the program does around a page: each view records
// what it was told, and the test plays the page and the engine through the view's receiver. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plattform/web_ansicht.h"

namespace vyn {

// A scheme request whose answers are recorded.
class TestSchemaAufgabe final : public SchemaAufgabe {
 public:
  explicit TestSchemaAufgabe(std::string adresse) : adresse_(std::move(adresse)) {}
  const std::string& adresse() const override { return adresse_; }
  void antworten(int s, const Kopfzeilen& k, GeteilteBytes d) override {
    ++antworten_;
    status = s;
    kopf = k;
    daten = std::move(d);
  }
  void abbrechen() override { ++abgebrochen; }

  int antwortenAnzahl() const { return antworten_; }
  // The value of a header field as sent (exact name), or empty.
  std::string feld(const std::string& name) const {
    for (const auto& [n, w] : kopf) {
      if (n == name) return w;
    }
    return {};
  }
  std::string text() const { return daten ? std::string(daten->begin(), daten->end()) : std::string(); }

  int status = 0;
  Kopfzeilen kopf;
  GeteilteBytes daten;
  int abgebrochen = 0;

 private:
  std::string adresse_;
  int antworten_ = 0;
};

class TestWebAnsicht final : public WebAnsicht {
 public:
  explicit TestWebAnsicht(WebAnsichtAufbau a) : aufbau(std::move(a)), farbe(aufbau.hintergrund) {}

  void hintergrundSetzen(FensterFarbe f) override { farbe = f; }
  void maximiertZeigen() override {
    istSichtbar = true;
    istMaximiert = true;
    ++gezeigt;
  }
  void vornHolen() override {
    istSichtbar = true;
    istMinimiert = false;
    ++vorgeholt;
  }
  void minimieren() override { istMinimiert = true; }
  void maximiertUmschalten() override { istMaximiert = !istMaximiert; }
  bool maximiert() const override { return istMaximiert; }
  bool minimiert() const override { return istMinimiert; }
  void vollbildSetzen(bool an) override { istVollbild = an; }
  bool vollbild() const override { return istVollbild; }
  void verbergen() override { istSichtbar = false; }
  bool sichtbar() const override { return istSichtbar; }
  void* einheimisch() const override { return nullptr; }

  void verbinden(std::weak_ptr<WebAnsichtZiel> z) override { ziel_ = std::move(z); }
  void laden(const std::string& a) override {
    geladen.push_back(a);
    dokument = a;
  }
  void neuLaden() override { ++neuGeladen; }
  void skriptAusfuehren(const std::string& skript) override { skripte.push_back(skript); }
  void nachrichtenAbmelden() override { abgemeldet = true; }
  std::string adresse() const override { return dokument; }
  void kuerzelAnSeite(std::function<bool()> frage) override { kuerzel = std::move(frage); }

  // The receiver, or nullptr once it is gone.
  std::shared_ptr<WebAnsichtZiel> ziel() const { return ziel_.lock(); }
  // The page posts a text, as long as it is still registered.
  void posten(const std::string& text) {
    if (auto z = ziel(); z && !abgemeldet) z->seitenNachricht(text, dokument);
  }
  // The page asks for an address; the request is failed as cancelled when the receiver is gone.
  std::shared_ptr<TestSchemaAufgabe> anfragen(const std::string& adresse) {
    auto aufgabe = std::make_shared<TestSchemaAufgabe>(adresse);
    if (auto z = ziel()) {
      z->schemaAnfrage(aufgabe);
    } else {
      aufgabe->abbrechen();
    }
    return aufgabe;
  }

  WebAnsichtAufbau aufbau;
  FensterFarbe farbe;
  std::string dokument;
  std::vector<std::string> geladen;
  std::vector<std::string> skripte;
  std::function<bool()> kuerzel;
  int neuGeladen = 0;
  int gezeigt = 0;
  int vorgeholt = 0;
  bool abgemeldet = false;
  bool istSichtbar = false;
  bool istMaximiert = false;
  bool istMinimiert = false;
  bool istVollbild = false;

 private:
  std::weak_ptr<WebAnsichtZiel> ziel_;
};

// Makes test views and keeps a plain pointer to each, in the order made (they live as long as their window).
class TestWebAnsichten final : public WebAnsichten {
 public:
  std::unique_ptr<WebAnsicht> erzeugen(const WebAnsichtAufbau& aufbau) override {
    auto ansicht = std::make_unique<TestWebAnsicht>(aufbau);
    gemacht.push_back(ansicht.get());
    return ansicht;
  }
  TestWebAnsicht& letzte() { return *gemacht.back(); }

  std::vector<TestWebAnsicht*> gemacht;
};

}  // namespace vyn
