// What the compiler's code asks of the run-time library, for a program that
// links none: the memory functions GCC calls even in freestanding code, the
// 64-bit division and bit-count helpers it calls for 32-bit code, and the
// few entry points the library's templates name. Each is written here for
// real mode; the i686 libgcc is code for protected mode and is never
// linked.
#include <cstddef>
#include <cstdint>

#include "platform/dos/services.h"
#include "platform/process.h"

using u64 = std::uint64_t;

// The names and forms below are the compiler's and the library's own: they
// are what the generated code calls.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,cert-dcl50-cpp,cert-dcl58-cpp)
extern "C" {

void* memcpy(void* dst, const void* src, std::size_t n) {
  void* d = dst;
  asm volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
  return dst;
}

void* memmove(void* dst, const void* src, std::size_t n) {
  if (dst <= src || static_cast<const char*>(src) + n <= static_cast<char*>(dst)) {
    return memcpy(dst, src, n);
  }
  // Overlapping with the source first: from the last byte down.
  void* d = static_cast<char*>(dst) + n - 1;
  const void* s = static_cast<const char*>(src) + n - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
  return dst;
}

void* memset(void* dst, int c, std::size_t n) {
  void* d = dst;
  asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(c) : "memory");
  return dst;
}

int memcmp(const void* a, const void* b, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(a);
  const auto* q = static_cast<const unsigned char*>(b);
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] != q[i]) return p[i] < q[i] ? -1 : 1;
  }
  return 0;
}

std::size_t strlen(const char* s) {
  std::size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

// Unsigned 64-bit division by shifting and subtracting, one quotient bit a
// step; the remainder through rem when it is asked for. The bit shifted
// out of the partial remainder counts (a divisor of 2^63 or more). A
// divisor of 0 is never given: every division of the tool is tested first.
u64 __udivmoddi4(u64 n, u64 d, u64* rem) {
  u64 q = 0;
  u64 r = 0;
  for (int i = 63; i >= 0; --i) {
    bool carry = (r >> 63) != 0;
    r = (r << 1) | ((n >> i) & 1);
    if (carry || r >= d) {
      r -= d;
      q |= u64{1} << i;
    }
  }
  if (rem != nullptr) *rem = r;
  return q;
}

u64 __udivdi3(u64 n, u64 d) { return __udivmoddi4(n, d, nullptr); }

u64 __umoddi3(u64 n, u64 d) {
  u64 r;
  (void)__udivmoddi4(n, d, &r);
  return r;
}

std::int64_t __divdi3(std::int64_t n, std::int64_t d) {
  bool negative = (n < 0) != (d < 0);
  u64 q = __udivmoddi4(n < 0 ? 0 - static_cast<u64>(n) : static_cast<u64>(n),
                       d < 0 ? 0 - static_cast<u64>(d) : static_cast<u64>(d), nullptr);
  return static_cast<std::int64_t>(negative ? 0 - q : q);
}

std::int64_t __moddi3(std::int64_t n, std::int64_t d) {
  u64 r;
  (void)__udivmoddi4(n < 0 ? 0 - static_cast<u64>(n) : static_cast<u64>(n),
                     d < 0 ? 0 - static_cast<u64>(d) : static_cast<u64>(d), &r);
  return static_cast<std::int64_t>(n < 0 ? 0 - r : r);
}

// The trailing zero bits of a value that is not 0.
int __ctzdi2(u64 x) {
  int n = 0;
  while ((x & 1) == 0) {
    x >>= 1;
    ++n;
  }
  return n;
}

int __clzdi2(u64 x) {
  int n = 0;
  while ((x >> 63) == 0) {
    x <<= 1;
    ++n;
  }
  return n;
}

int __popcountsi2(std::uint32_t x) {
  int n = 0;
  for (; x != 0; x &= x - 1) ++n;
  return n;
}

// A fault of the tool itself (no input leads here): the run ends with a
// general failure, the vectors found at start-up put back.
[[noreturn]] void abort() {
  durvek::RestoreHandlers();
  durvek::dos::ExitWith(durvek::kErrGeneralFailure);
}

}  // extern "C"

// Named by the library's string_view for an index past the end, which the
// tool never gives.
namespace std {
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { abort(); }
}  // namespace std
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,cert-dcl50-cpp,cert-dcl58-cpp)
