#include "basis/siegel.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace vyn {

namespace {

// Fetched once: an implicit fetch on every frame would cost a provider lookup each time. Never freed,
// so a sender thread still sealing while the process exits finds it in place.
const EVP_CIPHER* aes256gcm() {
  static const EVP_CIPHER* const chiffre = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  return chiffre;
}

// EVP takes int lengths; frames are far below that, but a span could in principle be longer.
bool passt(std::size_t laenge) { return laenge <= static_cast<std::size_t>(INT_MAX); }

}  // namespace

void Siegel::CtxLoeschen::operator()(evp_cipher_ctx_st* ctx) const { EVP_CIPHER_CTX_free(ctx); }

Siegel::Siegel(const Schluessel& schluessel) : schluessel_(schluessel), ctx_(EVP_CIPHER_CTX_new()) {}

Siegel::~Siegel() { OPENSSL_cleanse(schluessel_.data(), schluessel_.size()); }

Siegel::Nonce Siegel::nonce(std::uint64_t zaehler) {
  Nonce n{};
  for (int i = 0; i < 8; ++i) n[4 + i] = static_cast<std::uint8_t>(zaehler >> (8 * i));
  return n;
}

bool Siegel::beginnen(const Nonce& nonce, int verschluesseln) {
  if (!ctx_ || !aes256gcm()) return false;
  if (richtung_ != verschluesseln) {
    if (EVP_CipherInit_ex(ctx_.get(), aes256gcm(), nullptr, schluessel_.data(), nonce.data(), verschluesseln) != 1) {
      richtung_ = -1;
      return false;
    }
    richtung_ = verschluesseln;
    return true;
  }
  return EVP_CipherInit_ex(ctx_.get(), nullptr, nullptr, nullptr, nonce.data(), verschluesseln) == 1;
}

bool Siegel::versiegeln(const Nonce& nonce, std::initializer_list<BytesSicht> klartext, std::span<std::uint8_t> ziel,
                        BytesSicht zusatz) {
  std::size_t laenge = 0;
  for (auto teil : klartext) laenge += teil.size();
  if (ziel.size() != laenge + tagLaenge || !passt(laenge) || !passt(zusatz.size())) return false;
  if (!beginnen(nonce, 1)) return false;
  int n = 0;
  if (!zusatz.empty() && EVP_EncryptUpdate(ctx_.get(), nullptr, &n, zusatz.data(), static_cast<int>(zusatz.size())) != 1) {
    return false;
  }
  std::size_t stelle = 0;
  for (auto teil : klartext) {
    if (teil.empty()) continue;
    if (EVP_EncryptUpdate(ctx_.get(), ziel.data() + stelle, &n, teil.data(), static_cast<int>(teil.size())) != 1) {
      return false;
    }
    stelle += static_cast<std::size_t>(n);
  }
  if (EVP_EncryptFinal_ex(ctx_.get(), ziel.data() + stelle, &n) != 1) return false;
  stelle += static_cast<std::size_t>(n);
  return stelle == laenge &&
         EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_GET_TAG, tagLaenge, ziel.data() + laenge) == 1;
}

bool Siegel::oeffnen(const Nonce& nonce, std::initializer_list<std::span<std::uint8_t>> geheimtext, BytesSicht tag,
                     BytesSicht zusatz) {
  if (tag.size() != tagLaenge || !passt(zusatz.size())) return false;
  if (!beginnen(nonce, 0)) return false;
  int n = 0;
  if (!zusatz.empty() && EVP_DecryptUpdate(ctx_.get(), nullptr, &n, zusatz.data(), static_cast<int>(zusatz.size())) != 1) {
    return false;
  }
  for (auto teil : geheimtext) {
    if (teil.empty()) continue;
    if (!passt(teil.size()) ||
        EVP_DecryptUpdate(ctx_.get(), teil.data(), &n, teil.data(), static_cast<int>(teil.size())) != 1 ||
        static_cast<std::size_t>(n) != teil.size()) {
      return false;
    }
  }
  // The control call takes a mutable pointer; a copy keeps the caller's bytes untouched.
  std::uint8_t erwartet[tagLaenge];
  std::copy(tag.begin(), tag.end(), erwartet);
  std::uint8_t rest[16];
  return EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_SET_TAG, tagLaenge, erwartet) == 1 &&
         EVP_DecryptFinal_ex(ctx_.get(), rest, &n) == 1 && n == 0;
}

bool Siegel::oeffnen(const Nonce& nonce, std::span<std::uint8_t> daten, BytesSicht zusatz) {
  if (daten.size() < tagLaenge) return false;
  const auto laenge = daten.size() - tagLaenge;
  return oeffnen(nonce, {daten.first(laenge)}, daten.subspan(laenge), zusatz);
}

}  // namespace vyn
