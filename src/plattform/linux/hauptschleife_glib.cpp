#include "plattform/linux/hauptschleife_glib.h"

#include <glib.h>

#include <atomic>
#include <thread>

namespace vyn {

namespace {

using Arbeit = Hauptschleife::Arbeit;

gboolean einmalAusfuehren(gpointer daten) {
  (*static_cast<Arbeit*>(daten))();
  return G_SOURCE_REMOVE;
}

void arbeitLoeschen(gpointer daten) { delete static_cast<Arbeit*>(daten); }

guint alsMillisekunden(Hauptschleife::Dauer dauer) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(dauer).count();
  return ms <= 0 ? 0 : static_cast<guint>(std::min<long long>(ms, G_MAXUINT));
}

// Adds a source to the default context from any thread; GLib's source functions are thread-safe.
guint anfuegen(GSource* quelle, GSourceFunc funktion, Arbeit arbeit) {
  g_source_set_callback(quelle, funktion, new Arbeit(std::move(arbeit)), arbeitLoeschen);
  const guint nummer = g_source_attach(quelle, g_main_context_default());
  g_source_unref(quelle);
  return nummer;
}

class GlibHauptschleife final : public Hauptschleife {
 public:
  GlibHauptschleife() : haupt_(std::this_thread::get_id()) {}

  void posten(Arbeit arbeit) override {
    // An idle source at default priority rather than g_main_context_invoke: invoke would run the work
    // inline on the main thread, and callers rely on posted work running after they return.
    GSource* quelle = g_idle_source_new();
    g_source_set_priority(quelle, G_PRIORITY_DEFAULT);
    anfuegen(quelle, einmalAusfuehren, std::move(arbeit));
  }

  void spaeter(Dauer dauer, Arbeit arbeit) override {
    anfuegen(g_timeout_source_new(alsMillisekunden(dauer)), einmalAusfuehren, std::move(arbeit));
  }

  Takt takt(Dauer intervall, Arbeit arbeit) override {
    auto aktiv = std::make_shared<std::atomic<bool>>(true);
    const guint nummer = anfuegen(g_timeout_source_new(alsMillisekunden(intervall)),
                                  [](gpointer daten) -> gboolean {
                                    (*static_cast<Arbeit*>(daten))();
                                    return G_SOURCE_CONTINUE;
                                  },
                                  [aktiv, arbeit = std::move(arbeit)] {
                                    if (*aktiv) arbeit();
                                  });
    return Takt([aktiv, nummer] {
      *aktiv = false;
      if (GSource* quelle = g_main_context_find_source_by_id(g_main_context_default(), nummer)) {
        g_source_destroy(quelle);
      }
    });
  }

  bool istHauptthread() const override { return std::this_thread::get_id() == haupt_; }

 private:
  std::thread::id haupt_;
};

}  // namespace

std::shared_ptr<Hauptschleife> glibHauptschleife() { return std::make_shared<GlibHauptschleife>(); }

}  // namespace vyn
