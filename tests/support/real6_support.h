// Six-byte reals in tests: their bytes as text; the worked examples of the
// clock ratio and gain come with it.
#ifndef DURVEK_TESTS_SUPPORT_REAL6_SUPPORT_H
#define DURVEK_TESTS_SUPPORT_REAL6_SUPPORT_H

#include <string>

#include "numeric/real6.h"
#include "support/harness.h"
#include "support/worked_examples.h"

namespace durvek::testing {

// "86 33 33 33 33 0F": the six bytes in storage order.
inline std::string Bytes(Real6 r) { return Hex(std::string(reinterpret_cast<const char*>(r.b), 6)); }

}  // namespace durvek::testing

#endif
