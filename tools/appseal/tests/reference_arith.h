#pragma once
// The signer's arithmetic as it was first written, one base-256 digit at a
// time in growing vectors: slow, but each step is easy to check by hand.
// Kept for the tests only, as the reference that the limb arithmetic must
// match result for result. Numbers are digit vectors, least significant
// first, without zero digits on top; sizes are not limited.

#include <cstdint>
#include <vector>

namespace appseal_ref {

using Digits = std::vector<uint8_t>;

Digits Mul(const Digits& a, const Digits& b);
Digits Add(const Digits& a, const Digits& b);
Digits Sub(const Digits& a, const Digits& b);  // a >= b
// u = quo x v + rem; v not zero.
void DivMod(const Digits& u, const Digits& v, Digits* quo, Digits* rem);
// x^e mod m, one bit of e at a time from bit 0, squaring after every bit.
Digits PowMod(const Digits& e, const Digits& x, const Digits& m);
// a x (x^((p - 1) / 2) mod p read as 1, -1 or 0).
int EulerCriterion(int a, const Digits& x, const Digits& p);
// Extended Euclid with the alternating sign, both runs, and n - c for a run
// that ended on -1.
void CrtCoefficients(const Digits& p, const Digits& q, Digits* A, Digits* B);

}  // namespace appseal_ref
