#include "basis/schluesseltausch.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basis/krypto.h"

namespace vyn {

namespace {

// Everything of the wire form before the point's two coordinates: SEQUENCE, the algorithm
// (id-ecPublicKey, prime256v1), BIT STRING of 66 bytes without unused bits, uncompressed point.
constexpr std::uint8_t derKopf[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01, 0x06,
                                    0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};
static_assert(sizeof derKopf + 64 == Schluesseltausch::derLaenge);

struct Loeschen {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
  void operator()(BIGNUM* zahl) const { BN_clear_free(zahl); }
  void operator()(EC_GROUP* gruppe) const { EC_GROUP_free(gruppe); }
  void operator()(EC_POINT* punkt) const { EC_POINT_free(punkt); }
  void operator()(OSSL_PARAM_BLD* bau) const { OSSL_PARAM_BLD_free(bau); }
  void operator()(OSSL_PARAM* parameter) const { OSSL_PARAM_free(parameter); }
};
template <class T>
using Halter = std::unique_ptr<T, Loeschen>;

// The peer's key, accepted only in the exact wire form: `d2i_PUBKEY` alone would also take other
// curves, explicit parameters, compressed points and trailing bytes.
std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> gegenstelle(BytesSicht der) {
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> ergebnis(nullptr, EVP_PKEY_free);
  if (der.size() != Schluesseltausch::derLaenge || !std::equal(std::begin(derKopf), std::end(derKopf), der.begin())) {
    return ergebnis;
  }
  const unsigned char* zeiger = der.data();
  ergebnis.reset(d2i_PUBKEY(nullptr, &zeiger, static_cast<long>(der.size())));
  if (!ergebnis || zeiger != der.data() + der.size() || !EVP_PKEY_is_a(ergebnis.get(), "EC")) {
    ergebnis.reset();
    return ergebnis;
  }
  // The point must lie on the curve (an attacker's point off it would leak bits of our key).
  Halter<EVP_PKEY_CTX> pruefung(EVP_PKEY_CTX_new_from_pkey(nullptr, ergebnis.get(), nullptr));
  if (!pruefung || EVP_PKEY_public_check(pruefung.get()) != 1) ergebnis.reset();
  return ergebnis;
}

}  // namespace

void Schluesseltausch::PkeyLoeschen::operator()(evp_pkey_st* schluessel) const { EVP_PKEY_free(schluessel); }

Schluesseltausch::Schluesseltausch() : privat_(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")) {
  // Without a key there is no safe handshake; this only happens when the library is broken.
  if (!privat_) {
    std::fputs("vyn: no P-256 key could be generated\n", stderr);
    std::abort();
  }
}

Schluesseltausch::Schluesseltausch(std::unique_ptr<evp_pkey_st, PkeyLoeschen> privat) : privat_(std::move(privat)) {}
Schluesseltausch::~Schluesseltausch() = default;
Schluesseltausch::Schluesseltausch(Schluesseltausch&&) noexcept = default;
Schluesseltausch& Schluesseltausch::operator=(Schluesseltausch&&) noexcept = default;

std::optional<Schluesseltausch> Schluesseltausch::ausSkalar(BytesSicht skalar) {
  Halter<BIGNUM> d(BN_bin2bn(skalar.data(), static_cast<int>(skalar.size()), nullptr));
  Halter<EC_GROUP> gruppe(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
  if (!d || !gruppe || BN_is_zero(d.get()) || BN_cmp(d.get(), EC_GROUP_get0_order(gruppe.get())) >= 0) return std::nullopt;
  Halter<EC_POINT> punkt(EC_POINT_new(gruppe.get()));
  std::uint8_t oeffentlich[65];
  if (!punkt || EC_POINT_mul(gruppe.get(), punkt.get(), d.get(), nullptr, nullptr, nullptr) != 1 ||
      EC_POINT_point2oct(gruppe.get(), punkt.get(), POINT_CONVERSION_UNCOMPRESSED, oeffentlich, sizeof oeffentlich,
                         nullptr) != sizeof oeffentlich) {
    return std::nullopt;
  }
  Halter<OSSL_PARAM_BLD> bau(OSSL_PARAM_BLD_new());
  if (!bau || OSSL_PARAM_BLD_push_utf8_string(bau.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) != 1 ||
      OSSL_PARAM_BLD_push_BN(bau.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get()) != 1 ||
      OSSL_PARAM_BLD_push_octet_string(bau.get(), OSSL_PKEY_PARAM_PUB_KEY, oeffentlich, sizeof oeffentlich) != 1) {
    return std::nullopt;
  }
  Halter<OSSL_PARAM> parameter(OSSL_PARAM_BLD_to_param(bau.get()));
  Halter<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* schluessel = nullptr;
  if (!parameter || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &schluessel, EVP_PKEY_KEYPAIR, parameter.get()) != 1) {
    return std::nullopt;
  }
  return Schluesseltausch(std::unique_ptr<evp_pkey_st, PkeyLoeschen>(schluessel));
}

Bytes Schluesseltausch::oeffentlich() const {
  unsigned char* der = nullptr;
  const int laenge = i2d_PUBKEY(privat_.get(), &der);
  Bytes ergebnis;
  if (laenge > 0) ergebnis.assign(der, der + laenge);
  OPENSSL_free(der);
  return ergebnis;
}

std::optional<Schluesselpaar> Schluesseltausch::ableiten(BytesSicht andere, BytesSicht zufall, BytesSicht g,
                                                         BytesSicht h) const {
  auto fremd = gegenstelle(andere);
  if (!fremd) return std::nullopt;
  Halter<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, privat_.get(), nullptr));
  Bytes geheimnis(32);
  std::size_t laenge = geheimnis.size();
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), fremd.get()) != 1 ||
      EVP_PKEY_derive(ctx.get(), geheimnis.data(), &laenge) != 1 || laenge != geheimnis.size()) {
    return std::nullopt;
  }
  const Bytes material = Krypto::sha256(geheimnis);
  OPENSSL_cleanse(geheimnis.data(), geheimnis.size());
  Bytes salz(zufall.begin(), zufall.end());
  salz.insert(salz.end(), g.begin(), g.end());
  salz.insert(salz.end(), h.begin(), h.end());
  Schluesselpaar paar{};
  const auto hin = Krypto::hkdf(material, salz, alsBytes(etikettHostZuHelfer), 32);
  const auto zurueck = Krypto::hkdf(material, salz, alsBytes(etikettHelferZuHost), 32);
  std::copy(hin.begin(), hin.end(), paar.hostZuHelfer.begin());
  std::copy(zurueck.begin(), zurueck.end(), paar.helferZuHost.begin());
  return paar;
}

}  // namespace vyn
