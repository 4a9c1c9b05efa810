// The group of edwards25519 (-x^2 + y^2 = 1 + d x^2 y^2 over GF(2^255 - 19),
// d = -121665/121666) for public values: decoding and encoding, addition,
// doubling, the cofactor, and variable-time multi-scalar multiplication.
//
// Nothing here runs in constant time. Keys, signatures, proofs, hashed
// points and challenges may pass through; a secret never may.
//
// Points are exact points of the whole curve, torsion included, and scalars
// are exact 256-bit little-endian integers that are never reduced: [n]P is the
// true n-fold sum of P for every n below 2^256, whatever P's order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "edwards25519/field.hpp"

namespace edwards25519 {

using Scalar = std::array<uint8_t, 32>;  // little-endian, any 256-bit value

// Extended coordinates (Hisil, Wong, Carter, Dawson): x = X/Z, y = Y/Z,
// x y = T/Z, every coordinate tight.
struct Point {
  Fe X, Y, Z, T;
};

// How much of an encoding is checked. Both take y from the low 255 bits and
// the sign of x from bit 255.
enum class Decoding {
  // RFC 8032's decoding, strict: y must be below p, and x = 0 with the sign
  // bit set is refused, so that only the point's own encoding decodes.
  canonical,
  // ZIP 215's: y is taken modulo p, and x = 0 with the sign bit set is x = 0.
  relaxed,
};

Point identity() noexcept;
// The base point B of RFC 8032 (y = 4/5, x even).
Point base_point() noexcept;

std::optional<Point> decode(const uint8_t in[32], Decoding mode) noexcept;
// The canonical encoding: y below p, bit 255 the parity of x.
Bytes32 encode(const Point& p) noexcept;
// The encodings of several points, with one field inversion for each run of
// up to eight of them.
void encode_batch(std::span<const Point> points, std::span<Bytes32> out) noexcept;
// The encoding of [8]P for the point P that `in` decodes to, or nothing
// when it does not decode: the square root of decoding and the inversion of
// encoding share one exponentiation.
std::optional<Bytes32> encode_cofactor_multiple(const uint8_t in[32], Decoding mode) noexcept;

Point add(const Point& a, const Point& b) noexcept;
Point sub(const Point& a, const Point& b) noexcept;
Point negate(const Point& a) noexcept;
Point dbl(const Point& a) noexcept;
// [8]P by three doublings.
Point mul_by_cofactor(const Point& a) noexcept;

// Exact equality of the two points of the curve.
bool equal(const Point& a, const Point& b) noexcept;
inline bool operator==(const Point& a, const Point& b) noexcept { return equal(a, b); }
bool is_identity(const Point& a) noexcept;
// Whether [8]P is the identity: P is one of the eight points of order
// dividing 8.
bool is_small_order(const Point& a) noexcept;

// a B + b P. a is taken as two 128-bit halves against tables of B's and
// 2^128 B's odd multiples (width-8 signed digits, compiled into the binary);
// b runs in width-5 signed digits over a table of P made on the spot.
Point base_double_mul(const Scalar& a, const Point& p, const Scalar& b) noexcept;
// a P + b Q, width-5 signed digits for both, one chain of doublings.
Point double_mul(const Point& p, const Scalar& a, const Point& q, const Scalar& b) noexcept;
// n P and n B.
Point mul(const Point& p, const Scalar& n) noexcept;
Point base_mul(const Scalar& n) noexcept;

// Whether [8](s B - k A - R) is the identity, for any 256-bit s and k (the
// cofactor makes the result depend on k modulo l only). Runs on half-length
// scalars: with k c1 = c0 mod l, c0 and c1 below 2^127 (a short vector of a
// two-dimensional lattice), it tests [8](c1 s B - c0 A - c1 R) instead,
// which differs from c1 [8](s B - k A - R) by nothing, c1 being invertible
// modulo l. About half the doublings of a·B + b·P with full scalars.
bool cofactored_equation_holds(const Scalar& s, const Point& a, const Scalar& k, const Point& r) noexcept;

}  // namespace edwards25519
