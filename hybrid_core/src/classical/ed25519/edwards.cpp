#include "valtorimesca/classical/ed25519/edwards.hpp"

#include <sodium.h>

#include "fault/fault.hpp"
#include "subtle/ct_marks.hpp"
#include "subtle/subtle.hpp"
#include "zeroize/zeroize.hpp"

namespace valtorimesca::classical::ed25519::edwards {

namespace {

// The group order l = 2^252 + 27742317777372353535851937790883648493, little-endian.
constexpr Scalar kOrder = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                           0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

// 1/4 mod l = (3l + 1) / 4, little-endian.
constexpr Scalar kQuarter = {0xf2, 0x5e, 0xb8, 0xc5, 0x53, 0xca, 0x0d, 0xc2, 0xa0, 0xb5, 0x39,
                             0xfa, 0x66, 0x3b, 0xa7, 0x0f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0c};

constexpr Encoding kIdentity = {0x01};

// Replaces out by the identity when rc signals an identity product, without
// a branch (rc is 0 or -1; the scalar may be secret).
void identity_if_failed(Encoding& out, int rc) noexcept {
  const uint8_t mask = subtle::black_box(static_cast<uint8_t>(0u - static_cast<unsigned>(rc != 0)));
  for (size_t i = 0; i < 32; ++i) out[i] = static_cast<uint8_t>((out[i] & ~mask) | (kIdentity[i] & mask));
}

// Secret scalars reach this check too: every caller passes a scalar reduced
// modulo l, whose top bit is zero whatever the secret, so the verdict
// reveals nothing and only a broken invariant makes it fail.
void check_scalar_range(const Scalar& n) {
  fault::check(subtle::public_value((n[31] & 0x80) == 0), "scalar of 2^255 or more in a point multiplication");
}

}  // namespace

void ensure_library_ready() {
  static const bool ready = sodium_init() >= 0;
  fault::check(ready, "libsodium initialisation failed");
}

std::optional<Point> decode_relaxed(std::span<const uint8_t, 32> enc) noexcept {
  return ::edwards25519::decode(enc.data(), ::edwards25519::Decoding::relaxed);
}

std::optional<Point> decode_canonical(std::span<const uint8_t> enc) noexcept {
  if (enc.size() != 32) return std::nullopt;
  return ::edwards25519::decode(enc.data(), ::edwards25519::Decoding::canonical);
}

Encoding mul_base(const Scalar& n) noexcept {
  Encoding out;
  const int rc = crypto_scalarmult_ed25519_base_noclamp(out.data(), n.data());
  identity_if_failed(out, rc);
  return out;
}

Encoding mul_prime_order(const Encoding& h_ristretto, const Scalar& n) {
  check_scalar_range(n);
  zeroize::SecretArray<32> quarter;
  crypto_core_ristretto255_scalar_mul(quarter.data(), n.data(), kQuarter.data());
  // libsodium answers -1 in two cases: the product is the identity (its
  // encoding, 32 zero bytes, is written), or the point does not decode
  // (nothing is written, hence the initial value). Only the second is a
  // fault; the status is as public as the product it describes.
  Encoding product{};
  const int rc = crypto_scalarmult_ristretto255(product.data(), quarter.data(), h_ristretto.data());
  subtle::mark_public(product.data(), product.size());  // [n]H, published by every caller
  if (subtle::public_value(rc != 0) && crypto_core_ristretto255_is_valid_point(h_ristretto.data()) != 1) {
    fault::raise("a prime-order multiplication was given a point that does not decode");
  }
  const auto times_four = ::edwards25519::ristretto255::edwards_encoding_times_four(product.data());
  if (!times_four) fault::raise("libsodium's ristretto255 product did not decode");
  return *times_four;
}

bool scalar_is_canonical(std::span<const uint8_t, 32> s) noexcept {
  for (size_t i = 32; i-- > 0;) {
    if (s[i] != kOrder[i]) return s[i] < kOrder[i];
  }
  return false;
}

}  // namespace valtorimesca::classical::ed25519::edwards
