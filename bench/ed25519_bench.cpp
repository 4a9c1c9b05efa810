// Ed25519 component and ECVRF half, beside libsodium's own Ed25519 signer
// and (strict, cofactorless) verifier in the same run. Verification is
// timed on a good signature, on one it refuses after computing the whole
// cofactored equation (BM_VerifyRefused) and on one only the cofactored
// equation accepts (BM_VerifyZip215Only).
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "valtorimesca/classical/ed25519.hpp"
#include "valtorimesca/suites.hpp"

namespace {

using valtorimesca::classical::ed25519::Ed25519;

struct Fixture {
  std::array<uint8_t, 64> sk{};
  std::array<uint8_t, 32> pk{};
  std::array<uint8_t, 64> msg{};
  std::array<uint8_t, 64> sig{};
  // sig with the sign bit of R's encoding flipped: -R, still a point, so the
  // whole verification runs before the refusal.
  std::array<uint8_t, 64> refused{};
  // A signature whose R carries a point of order 8: valid under the
  // cofactored equation, refused by the cofactorless one.
  std::array<uint8_t, 64> zip215_only{};
  std::array<uint8_t, 32> pre{};
  std::array<uint8_t, 48> proof{};

  Fixture() {
    std::array<uint8_t, 32> seed{};
    for (size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<uint8_t>(i * 7 + 1);
    for (size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<uint8_t>(i);
    if (!Ed25519::derive(seed, sk, pk).ok()) std::abort();
    if (!valtorimesca::classical::ed25519::raw_sign(sk, msg, sig).ok()) std::abort();
    if (!Ed25519::vrf_evaluate_deterministic(sk, label(), msg, pre, proof).ok()) std::abort();
    refused = sig;
    refused[31] ^= 0x80;
    make_zip215_only(seed);
    if (Ed25519::verify(pk, msg, label(), refused).declassify() ||
        !Ed25519::verify(pk, msg, label(), zip215_only).declassify() ||
        crypto_sign_ed25519_verify_detached(zip215_only.data(), msg.data(), msg.size(), pk.data()) == 0)
      std::abort();
  }

  // R = [r]B + T for T of order 8, S = r + k a with k = SHA-512(R || A || M).
  void make_zip215_only(const std::array<uint8_t, 32>& seed) {
    static constexpr uint8_t kOrder8[32] = {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b,
                                            0x76, 0x0d, 0x10, 0x67, 0x0f, 0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39,
                                            0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a};
    uint8_t h[64], wide[64] = {}, a[32], r[32], k[32], ka[32], rb[32];
    crypto_hash_sha512(h, seed.data(), seed.size());
    std::copy(h, h + 32, wide);
    wide[0] &= 0xf8;
    wide[31] = static_cast<uint8_t>((wide[31] & 0x3f) | 0x40);
    crypto_core_ed25519_scalar_reduce(a, wide);
    crypto_hash_sha512(h, msg.data(), msg.size());
    crypto_core_ed25519_scalar_reduce(r, h);
    if (crypto_scalarmult_ed25519_base_noclamp(rb, r) != 0 ||
        crypto_core_ed25519_add(zip215_only.data(), rb, kOrder8) != 0)
      std::abort();
    crypto_hash_sha512_state st;
    crypto_hash_sha512_init(&st);
    crypto_hash_sha512_update(&st, zip215_only.data(), 32);
    crypto_hash_sha512_update(&st, pk.data(), pk.size());
    crypto_hash_sha512_update(&st, msg.data(), msg.size());
    crypto_hash_sha512_final(&st, h);
    crypto_core_ed25519_scalar_reduce(k, h);
    crypto_core_ed25519_scalar_mul(ka, k, a);
    crypto_core_ed25519_scalar_add(zip215_only.data() + 32, r, ka);
  }
  static std::span<const uint8_t> label() {
    return valtorimesca::suites::label_bytes(valtorimesca::suites::kLabelEdMl44);
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

void BM_Sign(benchmark::State& state) {
  const auto& f = fixture();
  std::array<uint8_t, 64> out{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(valtorimesca::classical::ed25519::raw_sign(f.sk, f.msg, out).ok());
    benchmark::DoNotOptimize(out);
  }
}

void BM_Verify(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(Ed25519::verify(f.pk, f.msg, Fixture::label(), f.sig).declassify());
}

void BM_VerifyRefused(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(Ed25519::verify(f.pk, f.msg, Fixture::label(), f.refused).declassify());
}

void BM_VerifyZip215Only(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(Ed25519::verify(f.pk, f.msg, Fixture::label(), f.zip215_only).declassify());
}

void BM_VrfProve(benchmark::State& state) {
  const auto& f = fixture();
  std::array<uint8_t, 32> pre{};
  std::array<uint8_t, 48> proof{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(Ed25519::vrf_evaluate_deterministic(f.sk, Fixture::label(), f.msg, pre, proof).ok());
    benchmark::DoNotOptimize(proof);
  }
}

void BM_VrfVerify(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(Ed25519::vrf_verify(f.pk, Fixture::label(), f.msg, f.pre, f.proof).declassify());
}

void BM_VrfMakeBytes(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(Ed25519::vrf_make_bytes(f.pk, Fixture::label(), f.msg, f.pre, {}).ok());
}

void BM_LibsodiumSign(benchmark::State& state) {
  const auto& f = fixture();
  std::array<uint8_t, 64> out{};
  for (auto _ : state) {
    crypto_sign_ed25519_detached(out.data(), nullptr, f.msg.data(), f.msg.size(), f.sk.data());
    benchmark::DoNotOptimize(out);
  }
}

void BM_LibsodiumVerify(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        crypto_sign_ed25519_verify_detached(f.sig.data(), f.msg.data(), f.msg.size(), f.pk.data()));
}

BENCHMARK(BM_Sign);
BENCHMARK(BM_LibsodiumSign);
BENCHMARK(BM_Verify);
BENCHMARK(BM_VerifyRefused);
BENCHMARK(BM_VerifyZip215Only);
BENCHMARK(BM_LibsodiumVerify);
BENCHMARK(BM_VrfProve);
BENCHMARK(BM_VrfVerify);
BENCHMARK(BM_VrfMakeBytes);

}  // namespace

BENCHMARK_MAIN();
