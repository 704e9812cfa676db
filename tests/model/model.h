// A reference model of the whole conversion, written apart from the tool and
// in a style of its own: six-byte reals as sign, exponent byte and 40-bit
// significand with products and quotients formed exactly in wide integers and
// then cut; the line reader as a state machine over the whole byte string; the
// run as one pure function from a directory and an argument list to what the
// tool must print, return and leave behind.
#ifndef DURVEK_TESTS_MODEL_MODEL_H
#define DURVEK_TESTS_MODEL_MODEL_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace durvek::model {

// ------------------------------------------------------------ six-byte reals

// An unpacked real: exp 0 is zero (then neg and sig are false and 0); else the
// value is (-1)^neg * sig * 2^(exp - 168) with sig from 2^39 to 2^40 - 1.
struct Real {
  bool neg = false;
  int exp = 0;
  std::uint64_t sig = 0;

  bool IsZero() const { return exp == 0; }
  friend bool operator==(const Real&, const Real&) = default;
};

// Error numbers of the numeric limits.
inline constexpr int kDivByZero = 200;
inline constexpr int kOverflow = 205;
inline constexpr int kTruncRange = 207;
inline constexpr int kRange16 = 201;

// A value or an error number (0 when there is a value).
struct RealOr {
  Real value;
  int error = 0;
};
struct IntOr {
  std::int64_t value = 0;
  int error = 0;
};

Real FromBytes(const std::array<std::uint8_t, 6>& b);
std::array<std::uint8_t, 6> ToBytes(const Real& r);
// "81 1C 3C D0 AC 56" and back.
std::string BytesText(const Real& r);
Real FromBytesText(std::string_view text);

Real FromInt(std::int64_t v);  // |v| up to 2^31
RealOr Add(const Real& a, const Real& b);
RealOr Sub(const Real& a, const Real& b);
RealOr Mul(const Real& a, const Real& b);
RealOr Div(const Real& a, const Real& b);
int Compare(const Real& a, const Real& b);  // -1, 0, 1
IntOr Trunc(const Real& r);
RealOr TimesTen(const Real& r);

// The text conversion; nullopt for a rejected text (the caller takes zero).
std::optional<Real> TextToReal(std::string_view text);

Real ClockLimit();
Real ReferenceClock();
Real Const2364();
Real Const1364();

// ------------------------------------------------------------ source files

// A line reader over the whole file: the position moves as lines are taken.
class LineReader {
 public:
  explicit LineReader(std::string_view bytes) : bytes_(bytes) {}
  std::string Next();

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// Field text to value; invalid text gives 0. The value is exact, also when it
// lies outside the 16-bit range.
std::int64_t ParseIntField(std::string_view text);
// Columns first..last of a line, counted from 1.
std::string Columns(const std::string& line, std::size_t first, std::size_t last);

// Where a check of the tool failed, and why.
struct Failure {
  int error = 0;
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

struct Record {
  std::int64_t a = 0, b = 0, c = 0, d = 0;
  friend bool operator==(const Record&, const Record&) = default;
};

struct HeaderStepResult {
  std::int64_t value = 0;
  std::optional<Failure> failure;
};

struct SourceRead {
  std::string title;
  std::string header_line;
  std::int64_t header_value = 0;     // as parsed, before the header step
  std::int64_t rescaled_header = 0;  // after it
  std::vector<Record> records;
  std::optional<Failure> failure;  // the first limit met; reading stops there
};

// Reads one source file the way the tool does, with the header rescaled by
// ratio before any data line is read.
SourceRead ReadSource(std::string_view bytes, const Real& ratio);

// ------------------------------------------------------------ rescaling

Real HeaderGainOf(const Real& ratio);
// The clock ratio a run forms from its clock text: the clock, at most 35.8,
// divided by 4.77; a rejected text counts as zero.
Real ClockRatio(std::string_view clock_text);

HeaderStepResult RescaleHeader(std::int64_t header_value, const Real& ratio);
// Rescales a, b and c of the record in place; a failure leaves the columns
// before it rescaled.
std::optional<Failure> RescaleRecord(Record& r, const Real& ratio);

// ------------------------------------------------------------ the run

struct Entry {
  enum class Kind { File, Directory };
  std::string name;
  Kind kind = Kind::File;
  std::string bytes;       // files only
  bool read_only = false;  // a file with no write permission bit
  friend bool operator==(const Entry&, const Entry&) = default;
};

struct Outcome {
  std::string output;  // standard output, failure report included
  int exit_code = 0;
  std::vector<Entry> entries;  // the directory afterwards, sorted by name
};

// The directory as its stream yields it, and the arguments after the
// program name.
Outcome Run(const std::vector<Entry>& directory, const std::vector<std::string>& args);

// The name rule of the search, and the result name of a listed name.
bool IsSourceName(const std::string& name);
std::string ResultNameOf(const std::string& listed);

// The failure report line.
std::string ReportLine(const Failure& f);

}  // namespace durvek::model

#endif
