/*
 * Declares the constant token-name tables from which both models' token sets are built.
 */
#pragma once
#include <cstddef>

#include "link/text/tokens.h"

namespace qwlink::tables {

extern const char* const kTokenNames1[256];
extern const TokenName2 kTokenNames2Main[];
extern const size_t kTokenNames2MainCount;

}  // namespace qwlink::tables
