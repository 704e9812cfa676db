// Eight bytes of text as one 64-bit word, byte 0 (the first in the text) the
// lowest, and the tests that look at all eight bytes at once. Each word form
// has its plain loop beside it in namespace plain, which gives the same
// answer a byte at a time; the tests hold each word form against it.
//
// A "mark" is bit 7 of a byte's place in the word.
#ifndef DURVEK_FORMAT_BYTE_WORDS_H
#define DURVEK_FORMAT_BYTE_WORDS_H

#include <bit>
#include <cstdint>
#include <cstring>

namespace durvek {

inline constexpr std::uint64_t kEveryByte = 0x0101010101010101;  // times b: b in every byte
inline constexpr std::uint64_t kHighBits = kEveryByte << 7;      // every byte's mark

// The word loads and stores are one memory access only where the machine
// keeps the lowest byte of a word first; elsewhere they are the plain loops.
// Only the shortcuts take words, so the switch need not be asked here: a
// test that calls a shortcut by name gets the very loads the tool takes.
inline constexpr bool kWordAccess = std::endian::native == std::endian::little;

constexpr std::uint64_t Byte(char c) { return static_cast<unsigned char>(c); }

// Byte i of the word x.
constexpr unsigned ByteOf(std::uint64_t x, int i) {
  return static_cast<unsigned>(x >> (8 * i)) & 0xFF;
}

namespace plain {

constexpr std::uint64_t Load8(const char* p) {
  std::uint64_t w = 0;
  for (int i = 7; i >= 0; --i) w = w << 8 | Byte(p[i]);
  return w;
}

constexpr void StoreWord(std::uint64_t w, char* out) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(ByteOf(w, i));
}

// Marks the bytes of x that are below c.
constexpr std::uint64_t BytesBelow(std::uint64_t x, unsigned c) {
  std::uint64_t marks = 0;
  for (int i = 0; i < 8; ++i) {
    if (ByteOf(x, i) < c) marks |= std::uint64_t{0x80} << (8 * i);
  }
  return marks;
}

constexpr std::uint64_t ZeroByteMarks(std::uint64_t x) { return BytesBelow(x, 1); }

constexpr bool HasControlByte(std::uint64_t x) { return BytesBelow(x, 0x20) != 0; }

}  // namespace plain

// The four bytes at p[0..4) in the low half of a word. Written as the join
// of the bytes, which the compilers make one load of where they can.
constexpr std::uint64_t Load4(const char* p) {
  return Byte(p[0]) | Byte(p[1]) << 8 | Byte(p[2]) << 16 | Byte(p[3]) << 24;
}

// The eight bytes at p[0..8), one load outright: in the data-line loop g++
// stops joining two Load4 into one (bench/micro.cpp ToolDataLine shows it).
inline std::uint64_t Load8(const char* p) {
  if constexpr (kWordAccess) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  return plain::Load8(p);
}

// Stores the eight bytes of w at out[0..8), byte 0 first.
inline void StoreWord(std::uint64_t w, char* out) {
  if constexpr (kWordAccess) {
    std::memcpy(out, &w, 8);
    return;
  }
  plain::StoreWord(w, out);
}

// Marks exactly the bytes of x below c, for c from 1 to 128. Per byte,
// (b & 0x7F) + (128 - c) stays below 256, so no byte carries into the next;
// its bit 7 is set when b & 0x7F >= c, and the OR with x sets it for b >= 128.
constexpr std::uint64_t BytesBelow(std::uint64_t x, unsigned c) {
  return ~(((x & (kEveryByte * 0x7F)) + kEveryByte * (128 - c)) | x) & kHighBits;
}

// The lowest mark is that of the lowest zero byte, and there is none when no
// byte is zero; marks above the lowest may be false (a borrow runs up from
// the zero byte), so only the lowest is to be looked at.
constexpr std::uint64_t ZeroByteMarks(std::uint64_t x) { return (x - kEveryByte) & ~x & kHighBits; }

// Not 0 just when a byte of x is below 0x20, a control character, as CR and
// Ctrl-Z are. The same borrow as in ZeroByteMarks: below the lowest such
// byte nothing borrows, so only whether any byte is marked tells.
constexpr std::uint64_t HasControlByte(std::uint64_t x) {
  return (x - kEveryByte * 0x20) & ~x & kHighBits;
}

// The place, 0 to 7, of the byte that holds the lowest mark of marks (not 0).
constexpr int LowestMarkedByte(std::uint64_t marks) { return std::countr_zero(marks) / 8; }

}  // namespace durvek

#endif
