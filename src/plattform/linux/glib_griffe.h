// Owning handles for what GLib's C calls hand out, each freed with the call that belongs to it.
#pragma once

#include <gio/gio.h>

#include <memory>

namespace vyn {

template <class T>
struct GObjektFrei {
  void operator()(T* o) const { g_object_unref(o); }
};
template <class T>
using GObjekt = std::unique_ptr<T, GObjektFrei<T>>;

struct GFehlerFrei {
  void operator()(GError* e) const { g_error_free(e); }
};
using GFehler = std::unique_ptr<GError, GFehlerFrei>;

struct GVarianteFrei {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using GVariante = std::unique_ptr<GVariant, GVarianteFrei>;

}  // namespace vyn
