// Published values: state that views show and subscribe to. Written and read on the main thread only;
// worker threads post their changes to the main loop.
//
// An assignment first announces the change on the owner's `Ankuendigung` (views redraw on it), then hands
// the new value to every subscriber (before it is stored, so a subscriber that reads the field still sees
// the old value), then stores it and runs the change handler. Every assignment goes through all of it,
// an equal value included: a subscriber that cares filters repeats itself.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "plattform/hauptthread.h"

namespace vyn {

// Ends a subscription when it is dropped or `beenden` is called.
class Abo final {
 public:
  Abo() = default;
  explicit Abo(std::function<void()> ende) : ende_(std::move(ende)) {}
  Abo(Abo&& anderes) noexcept : ende_(std::exchange(anderes.ende_, nullptr)) {}
  Abo& operator=(Abo&& anderes) noexcept {
    if (this != &anderes) {
      beenden();
      ende_ = std::exchange(anderes.ende_, nullptr);
    }
    return *this;
  }
  Abo(const Abo&) = delete;
  Abo& operator=(const Abo&) = delete;
  ~Abo() { beenden(); }
  void beenden() {
    if (auto e = std::exchange(ende_, nullptr)) e();
  }

 private:
  std::function<void()> ende_;
};

// A list of receivers that survives receivers ending their subscription while it is being sent.
template <class... Args>
class Empfaengerliste final {
 public:
  Abo abonnieren(std::function<void(const Args&...)> empfaenger) {
    const auto nummer = ++zaehler_;
    (*liste_)[nummer] = std::move(empfaenger);
    std::weak_ptr<Liste> schwach = liste_;
    return Abo([schwach, nummer] {
      if (auto liste = schwach.lock()) liste->erase(nummer);
    });
  }

  void senden(const Args&... werte) const {
    // A copy, so receivers may subscribe or end subscriptions while the list is being sent.
    auto kopie = *liste_;
    for (auto& [nummer, empfaenger] : kopie) {
      if (liste_->count(nummer)) empfaenger(werte...);
    }
  }

 private:
  using Liste = std::map<unsigned long, std::function<void(const Args&...)>>;
  std::shared_ptr<Liste> liste_ = std::make_shared<Liste>();
  unsigned long zaehler_ = 0;
};

// The owner's "something will change" signal.
using Ankuendigung = Empfaengerliste<>;

template <class T>
class Veroeffentlicht final {
 public:
  explicit Veroeffentlicht(T anfang, Ankuendigung* objekt = nullptr) : wert_(std::move(anfang)), objekt_(objekt) {}
  Veroeffentlicht(const Veroeffentlicht&) = delete;
  Veroeffentlicht& operator=(const Veroeffentlicht&) = delete;

  const T& wert() const { return wert_; }
  const T& operator()() const { return wert_; }

  void setzen(T neu) {
    nurHauptthread();
    if (objekt_) objekt_->senden();
    empfaenger_.senden(neu);
    wert_ = std::move(neu);
    if (nachAenderung_) nachAenderung_(wert_);
  }

  // The receiver gets the current value at once, then every assigned value.
  Abo abonnieren(std::function<void(const T&)> empfaenger) {
    nurHauptthread();
    empfaenger(wert_);
    return empfaenger_.abonnieren(std::move(empfaenger));
  }

  // Runs after every assignment, on the assigning thread, once the new value is stored.
  void beiAenderung(std::function<void(const T&)> handler) { nachAenderung_ = std::move(handler); }

 private:
  T wert_;
  Ankuendigung* objekt_;
  Empfaengerliste<T> empfaenger_;
  std::function<void(const T&)> nachAenderung_;
};

}  // namespace vyn
