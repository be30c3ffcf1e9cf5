#include "basis/krypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>

namespace vyn {

Bytes Krypto::sha256(BytesSicht daten) {
  Bytes digest(32);
  unsigned int laenge = 0;
  EVP_Digest(daten.data(), daten.size(), digest.data(), &laenge, EVP_sha256(), nullptr);
  return digest;
}

std::string Krypto::hex(BytesSicht daten) {
  static constexpr char ziffern[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(daten.size() * 2);
  for (auto b : daten) {
    text += ziffern[b >> 4];
    text += ziffern[b & 0x0F];
  }
  return text;
}

Bytes Krypto::zufall(std::size_t anzahl) {
  Bytes bytes(anzahl);
  // Without random bytes no key or challenge is safe to make; going on would be worse than stopping.
  if (anzahl > 0 && RAND_bytes(bytes.data(), static_cast<int>(anzahl)) != 1) std::abort();
  return bytes;
}

}  // namespace vyn
