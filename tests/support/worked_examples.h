// The worked examples of the conversion, each table written once and run
// both through the tool's own code (or the built tool) and through the
// reference model in tests/model.
#ifndef DURVEK_TESTS_SUPPORT_WORKED_EXAMPLES_H
#define DURVEK_TESTS_SUPPORT_WORKED_EXAMPLES_H

#include <array>
#include <optional>
#include <string>

namespace durvek::testing {

// ---- Clock text to six-byte real ---------------------------------------------

inline std::string ZerosThenOne(int zeros) { return "0." + std::string(zeros, '0') + "1"; }

struct AcceptedText {
  std::string text;
  const char* bytes;  // the six bytes in storage order
};

inline const AcceptedText kAcceptedTexts[] = {
    {"35.8", "86 33 33 33 33 0F"},
    {"35.80", "86 33 33 33 33 0F"},
    {"358E-1", "86 33 33 33 33 0F"},
    {"3.58E1", "86 33 33 33 33 0F"},
    {"4.77", "83 3D 0A D7 A3 18"},
    {"4.770", "83 3D 0A D7 A3 18"},
    {"477e-2", "83 3D 0A D7 A3 18"},
    {"0.477E1", "83 3D 0A D7 A3 18"},
    {"2.364", "82 EF A7 C6 4B 17"},
    {"1.364", "81 DF 4F 8D 97 2E"},
    {"8", "84 00 00 00 00 00"},
    {"12", "84 00 00 00 00 40"},
    {"25", "85 00 00 00 00 48"},
    {"33", "86 00 00 00 00 04"},
    {"9.54", "84 3D 0A D7 A3 18"},
    {"7", "83 00 00 00 00 60"},
    {" 7", "83 00 00 00 00 60"},
    {"   7", "83 00 00 00 00 60"},
    {"+7", "83 00 00 00 00 60"},
    {"007", "83 00 00 00 00 60"},
    {"1.5E-1", "7E 99 99 99 99 19"},
    {"35.8000000001", "86 34 33 33 33 0F"},
    {"-35.8", "86 33 33 33 33 8F"},
    {"-0", "00 00 00 00 00 00"},
    {"0", "00 00 00 00 00 00"},
    {"-0.000", "00 00 00 00 00 00"},
    {"1e$A", "A2 00 00 F9 02 15"},
    {"1E$a", "A2 00 00 F9 02 15"},
    {"1e10", "A2 00 00 F9 02 15"},
    {"1e$FFFFFFFF", "7D CC CC CC CC 4C"},
    {"0.1", "7D CC CC CC CC 4C"},
    {"1e-1", "7D CC CC CC CC 4C"},
    {"1e-$1", "7D CC CC CC CC 4C"},
    {"1e-$FFFFFFFF", "84 00 00 00 00 20"},
    {"1e+1", "84 00 00 00 00 20"},
    {"10e37", "FF B4 50 99 76 16"},
    {"1.0e38", "FF B4 50 99 76 16"},
    {"0e38", "00 00 00 00 00 00"},
    {"1e-63", "00 00 00 00 00 00"},
    {"1e-39", "00 00 00 00 00 00"},
    {"3e-39", "01 FE 27 1E AB 02"},
    {ZerosThenOne(73), "00 00 00 00 00 00"},  // n = -74
    {"0.5", "80 00 00 00 00 00"},
    {"10", "84 00 00 00 00 20"},
    {"-5", "83 00 00 00 00 A0"},
    {"255", "88 00 00 00 00 7F"},
    {"2147483647", "9F 00 FE FF FF 7F"},
    {"-2147483648", "A0 00 00 00 00 80"},
    // Beyond twelve digits every step cuts as its operations do.
    {"123456789012345678901234567890", "E1 5C FB 87 74 47"},
    {"3.14159265358979323846", "82 1D A2 DA 0F 49"},
    {"99999999999999", "AF 7E F4 20 E6 35"},
    {"1234567890123.5", "A9 64 82 FD B8 0F"},
    {"4.7700000000000000001", "83 3D 0A D7 A3 18"},
    {"35.79999999999999999", "86 30 33 33 33 0F"},
    // Powers of ten that take multiplications by ten beyond the table.
    {"1e21", "C6 17 B7 26 D7 58"},
    {"1e-21", "3B 75 50 A0 1D 17"},
    {ZerosThenOne(20), "3B 75 50 A0 1D 17"},
    {"7e25", "D6 30 6A 4E 9C 67"},
    {"1e30", "E4 04 CD C9 F2 49"},
    {"1e-30", "1D 5E F7 5F 42 22"},
    {"1e-37", "06 54 14 EA 1C 08"},
    {"1e-38", "02 53 ED DC C7 59"},
    // Whole numbers just below 2^126: their scaling by 10^0 still fits.
    {"8" + std::string(37, '0'), "FE B1 1A C2 BD 70"},
    {"85" + std::string(36, '0'), "FE 5B 3C 9E C9 7F"},
};

// A rejected text gives zero, and the position (from 1) where the reading
// stopped: the length plus one when the whole text was read.
inline constexpr int kPositionOpen = 0;  // the position is not fixed for this rejection

struct RejectedText {
  std::string text;
  int position;
};

inline const RejectedText kRejectedTexts[] = {
    {"", 1},
    {"   ", 4},
    {" 7 ", 3},
    {"7 ", 2},
    {"\t7", 1},
    {".5", 1},
    {"+-5", 2},
    {"- 5", 2},
    {"-", 2},
    {"5.", 3},
    {"5.e1", 3},
    {"1e", 3},
    {"1e+", 4},
    {"1E$", 4},
    {"1e$G", 4},
    {"1e5x", 4},
    {"\"7\"", 1},
    {"\"8\"", 1},
    {"36MHz", 3},
    {"7,16", 2},
    {"1e38", 5},       // the multiplication by P(38) overflows
    {"0e39", 5},       // n = 39
    {"1e64", 5},       // the exponent lies outside -63..63
    {"1e-64", 6},
    {"1e$40", 6},      // 64
    {"1e-$40", 7},
    {ZerosThenOne(74), 78},  // n = -75
    // Digits of 2^126 or more: the multiplication by P(0) = 1 overflows,
    // its exponent sum being 384.
    {"9" + std::string(37, '0'), 39},
    {"1" + std::string(38, '0'), 40},
    {"1e2147483648", kPositionOpen},   // a decimal exponent that reaches 2^31
    {"1e$100000000", kPositionOpen},   // a hexadecimal exponent of more than 32 bits
    {"2" + std::string(38, '0'), kPositionOpen},  // digits beyond the number range
    {std::string(39, '9'), kPositionOpen},  // the digits reach the top of the range
};

// ---- Clock ratio and header gain ---------------------------------------------

struct ClockRow {
  const char* clock;  // the argument text
  const char* ratio;  // the clock, at most 35.8, divided by 4.77
  const char* gain;   // the header gain: 2.364 * ratio - 1.364
};

inline constexpr ClockRow kClockTable[] = {
    {"4.77", "81 00 00 00 00 00", "81 00 00 00 00 00"},
    {"8", "81 1C 3C D0 AC 56", "82 F5 6D 2D 73 26"},
    {"9.54", "82 00 00 00 00 00", "82 F0 A7 C6 4B 57"},
    {"12", "82 15 2D 9C 01 21", "83 74 BC 53 A9 12"},
    {"25", "83 F6 AE 02 B7 27", "84 1F 07 3D 6A 30"},
    {"33", "83 FD BD 36 62 5D", "84 98 0C FA D9 6F"},
    {"35.8", "83 D9 5C EF 2A 70", "85 A8 4D F1 06 03"},
    {"4", "80 1C 3C D0 AC 56", "80 0A 8C CD 4E 1E"},
};

// Every clock above 35.8 gives the ratio and gain of 35.8.
inline constexpr ClockRow kAboveTheLimit = {"36", "83 D9 5C EF 2A 70", "85 A8 4D F1 06 03"};

// The steps at clock 8: colA -28768 moved to 4000 and divided by the ratio
// (just below 2385, cut to 2384); the header 16484 moved to 100 and
// multiplied by the gain (about 260.078, cut to 260).
inline constexpr const char* kQuotientOf4000At8 = "8C FF FF FF 0F 15";
inline constexpr const char* kProductOf100At8 = "89 E7 7D FB 09 02";

// ---- Rescaling -----------------------------------------------------------------

// The clocks of the rescaling tables, in the order of their columns.
inline constexpr const char* kTableClocks[6] = {"4.77", "8", "12", "25", "33", "35.8"};

// A header value rescaled at each clock of kTableClocks; kOutOfRange where the
// result leaves the 16-bit range (error 201).
inline constexpr std::nullopt_t kOutOfRange = std::nullopt;

struct HeaderRow {
  int before;
  std::optional<int> after[6];
};

inline constexpr HeaderRow kHeaderTable[] = {
    {16384, {16384, 16384, 16384, 16384, 16384, 16384}},
    {16484, {16484, 16644, 16842, 17486, 17883, 18021}},
    {16385, {16385, 16386, 16388, 16395, 16398, 16400}},
    {16383, {16383, 16382, 16380, 16373, 16370, 16368}},
    {12000, {12000, 4983, -3708, -31953, kOutOfRange, kOutOfRange}},
    {20000, {20000, 25788, kOutOfRange, kOutOfRange, kOutOfRange, kOutOfRange}},
    {0, {0, -26227, kOutOfRange, kOutOfRange, kOutOfRange, kOutOfRange}},
};

// The lowest and highest header value that stays in range at a clock.
struct HeaderRange {
  const char* clock;
  int lowest, highest;
};

inline constexpr HeaderRange kHeaderRanges[] = {
    {"8", -2515, 22683},  {"12", 5660, 19958},    {"25", 11927, 17869},
    {"33", 13106, 17476}, {"35.8", 13383, 17384},
};

// A record's first three values rescaled at each clock of kTableClocks; the
// fourth is carried along unchanged.
struct RecordRow {
  std::array<int, 3> before;
  int d;
  std::array<int, 3> after[6];
};

inline constexpr RecordRow kRecordTable[] = {
    {{0, 0, 0}, 9,
     {{{0, 0, 0}}, {{-13231, -9923, -6616}}, {{-19743, -14808, -9872}},
      {{-26516, -19887, -13258}}, {{-28032, -21024, -14016}}, {{-28402, -21302, -14201}}}},
    {{1, -1, 100}, 0,
     {{{1, -1, 100}}, {{-13230, -9924, -6556}}, {{-19743, -14808, -9832}},
      {{-26516, -19888, -13239}}, {{-28032, -21024, -14002}}, {{-28402, -21302, -14188}}}},
    {{32767, 8191, 16383}, 0,
     {{{32767, 8191, 16383}}, {{6307, -5039, 3153}}, {{-6718, -11552, -3360}},
      {{-20264, -18325, -10133}}, {{-23296, -19840, -11648}}, {{-24037, -20211, -12019}}}},
    // The pivots stay where they are.
    {{-32768, -24576, -16384}, 5,
     {{{-32768, -24576, -16384}}, {{-32768, -24576, -16384}}, {{-32768, -24576, -16384}},
      {{-32768, -24576, -16384}}, {{-32768, -24576, -16384}}, {{-32768, -24576, -16384}}}},
    {{-32768, -32768, -32768}, 0,
     {{{-32768, -32768, -32768}}, {{-32768, -29460, -26152}}, {{-32768, -27832, -22896}},
      {{-32768, -26139, -19510}}, {{-32768, -25760, -18752}}, {{-32768, -25667, -18567}}}},
    {{-28768, -32576, -32384}, 0,
     {{{-28768, -32576, -32384}}, {{-30384, -29345, -25923}}, {{-31179, -27755, -22743}},
      {{-32005, -26102, -19436}}, {{-32190, -25732, -18696}}, {{-32236, -25641, -18515}}}},
    {{-29188, -31736, -30704}, 0,
     {{{-29188, -31736, -30704}}, {{-30634, -28845, -24922}}, {{-31345, -27422, -22076}},
      {{-32085, -25942, -19116}}, {{-32251, -25610, -18453}}, {{-32292, -25529, -18291}}}},
    {{-31968, -25000, -20000}, 0,
     {{{-31968, -25000, -20000}}, {{-32292, -24828, -18540}}, {{-32451, -24744, -17821}},
      {{-32616, -24656, -17073}}, {{-32653, -24637, -16906}}, {{-32662, -24632, -16865}}}},
};

// ---- Whole files -----------------------------------------------------------------

// The road of one file: RUN01.SI1 converted at clock 8.
struct OneFileExample {
  const char* source_name;
  const char* source;
  const char* clock;
  const char* console;
  const char* result_name;
  const char* result;
};

inline constexpr OneFileExample kRoadOfOneFile = {
    "RUN01.SI1",
    "Sample\r\nHD 16484\r\n     0      0      0   12\r\n 0\r\n",
    "8",
    "Processing Sample\r\n",
    "RUN01.SIG",
    "Sample\r\nHD 16644\r\n-13231 -9923 -6616 12\r\n 0\r\n",
};

// The same file at the reference clock, where every value stays.
inline constexpr const char* kRun01At477 = "Sample\r\nHD 16484\r\n0 0 0 12\r\n 0\r\n";

// The writer's example: a result of fifty-eight bytes at 4.77.
struct FiftyEightByteExample {
  const char* source;
  const char* console;
  const char* result_hex;
};

inline constexpr FiftyEightByteExample kFiftyEightBytes = {
    "TEST RUN 1\r\nHD 12000\r\n  1000   -250      0   40\r\n-32768     12      7   -5\r\n 0\r\n",
    "Processing TEST RUN 1\r\n",
    "54 45 53 54 20 52 55 4E 20 31 0D 0A "
    "48 44 20 31 32 30 30 30 0D 0A "
    "31 30 30 30 20 2D 32 35 30 20 30 20 34 30 0D 0A "
    "2D 33 32 37 36 38 20 31 32 20 37 20 2D 35 0D 0A "
    "20 30 0D 0A",
};

}  // namespace durvek::testing

#endif
