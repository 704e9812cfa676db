// Micro-benchmarks of the six-byte real operations that a run uses, each
// beside the machine's own double operation of the same kind, measured the
// same way in the same run: the same operand arrays (the double arrays hold
// the same values), the same loop over them, every result handed to
// benchmark::DoNotOptimize. After the usual table it prints, for each pair,
// the ratio of the two median times per operation.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "format/records.h"
#include "format/rescale.h"
#include "format/int_field.h"
#include "format/source_reader.h"
#include "format/text_input.h"
#include "numeric/real6.h"

namespace {

using durvek::Real6;

constexpr std::size_t kOperands = 1024;  // small enough to stay in the L1 cache

struct Sequence {
  std::uint64_t state;
  std::uint32_t Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state >> 33);
  }
  std::int32_t Between(std::int32_t lo, std::int32_t hi) {
    return lo + static_cast<std::int32_t>(Next() % static_cast<std::uint32_t>(hi - lo + 1));
  }
  std::uint64_t Fraction() { return (std::uint64_t{Next()} << 7 ^ Next()) & ((1ull << 39) - 1); }
};

// The exact value of a Real6 as a double (40 significant bits fit in 53).
double ToDouble(Real6 r) {
  if (r.is_zero()) return 0.0;
  durvek::Real6Parts p = durvek::Unpack(r);
  double v = std::ldexp(static_cast<double>(p.mant), p.exp - 168);
  return p.negative ? -v : v;
}

// A Real6 with the exponent byte e and a random fraction and sign.
Real6 RandomReal(Sequence& s, int e, bool allow_negative) {
  bool negative = allow_negative && (s.Next() & 1) != 0;
  return durvek::Pack(e, negative, durvek::kHiddenBit | s.Fraction());
}

// Operand arrays: Real6 values and the same values as doubles.
struct Operands {
  std::vector<Real6> a, b;
  std::vector<double> da, db;
  std::vector<std::int32_t> ints;
  void Mirror() {
    for (Real6 r : a) da.push_back(ToDouble(r));
    for (Real6 r : b) db.push_back(ToDouble(r));
  }
};

// Dividends and factors like those of a run: whole numbers of up to 17 bits,
// as the rescaling forms them, and ratios from 1 to below 8 (every clock from
// 4.77 to the limit of 35.8 gives one); differences of two nearby values.
const Operands& Data() {
  static Operands d = [] {
    Operands o;
    Sequence s{12345};
    for (std::size_t i = 0; i < kOperands; ++i) {
      std::int32_t v = s.Between(-16384, 65535);
      o.ints.push_back(v);
      o.a.push_back(durvek::FromInt(v == 0 ? 1 : v));
      o.b.push_back(RandomReal(s, 129 + static_cast<int>(s.Next() % 3), false));
    }
    o.Mirror();
    return o;
  }();
  return d;
}

// For the subtraction: operands whose exponents lie up to 8 apart, of both
// signs, so that both the sum and the difference paths are taken.
const Operands& SubData() {
  static Operands d = [] {
    Operands o;
    Sequence s{777};
    for (std::size_t i = 0; i < kOperands; ++i) {
      o.a.push_back(RandomReal(s, 130 + static_cast<int>(s.Next() % 8), true));
      o.b.push_back(RandomReal(s, 130 + static_cast<int>(s.Next() % 8), true));
    }
    o.Mirror();
    return o;
  }();
  return d;
}

// For the truncation: values of up to 2^17 in magnitude, both signs, with
// fractions, as the quotients of the rescaling are.
const Operands& TruncData() {
  static Operands d = [] {
    Operands o;
    Sequence s{4242};
    for (std::size_t i = 0; i < kOperands; ++i) {
      o.a.push_back(RandomReal(s, 126 + static_cast<int>(s.Next() % 20), true));
    }
    o.Mirror();
    return o;
  }();
  return d;
}

// Clock texts as a command line gives them.
const std::vector<std::string>& Texts() {
  static const std::vector<std::string> t = {"8",    "4.77", "35.8", "12",    "25",    "33",
                                             "7.16", "9.54", "16",   "20.25", "6.5",   "10",
                                             "3.58", "40",   "28.6", "14.318", "0.477", "33.33"};
  return t;
}

// Six-character fields as the data lines hold them, right-aligned.
const std::vector<std::string>& Fields() {
  static const std::vector<std::string> f = [] {
    std::vector<std::string> v;
    Sequence s{99};
    char buf[16];
    for (std::size_t i = 0; i < kOperands; ++i) {
      std::snprintf(buf, sizeof buf, "%6d", static_cast<int>(s.Between(-32768, 32767)));
      v.emplace_back(buf);
    }
    return v;
  }();
  return f;
}

// ---- The pairs ------------------------------------------------------------

// A Real6 result is handed to DoNotOptimize as its six bytes in one word, as
// the Real6Result of the other operations is. Handed over as the six-byte
// struct itself, g++ stores it byte by byte and reloads it wider, a stall of
// the sink that no caller of the operation pays when it uses the value.
void Sink(Real6 r) { benchmark::DoNotOptimize(durvek::ToWord(r)); }

void Real6Div(benchmark::State& st) {
  const Operands& d = Data();
  for (auto _ : st)
    for (std::size_t i = 0; i < kOperands; ++i) benchmark::DoNotOptimize(durvek::Div(d.a[i], d.b[i]));
  st.SetItemsProcessed(st.iterations() * kOperands);
}
void DoubleDiv(benchmark::State& st) {
  const Operands& d = Data();
  for (auto _ : st)
    for (std::size_t i = 0; i < kOperands; ++i) benchmark::DoNotOptimize(d.da[i] / d.db[i]);
  st.SetItemsProcessed(st.iterations() * kOperands);
}

void Real6Mul(benchmark::State& st) {
  const Operands& d = Data();
  for (auto _ : st)
    for (std::size_t i = 0; i < kOperands; ++i) benchmark::DoNotOptimize(durvek::Mul(d.a[i], d.b[i]));
  st.SetItemsProcessed(st.iterations() * kOperands);
}
void DoubleMul(benchmark::State& st) {
  const Operands& d = Data();
  for (auto _ : st)
    for (std::size_t i = 0; i < kOperands; ++i) benchmark::DoNotOptimize(d.da[i] * d.db[i]);
  st.SetItemsProcessed(st.iterations() * kOperands);
}

void Real6Sub(benchmark::State& st) {
  const Operands& d = SubData();
  for (auto _ : st)
    for (std::size_t i = 0; i < kOperands; ++i) benchmark::DoNotOptimize(durvek::Sub(d.a[i], d.b[i]));
  st.SetItemsProcessed(st.iterations() * kOperands);
}
void DoubleSub(benchmark::State& st) {
  const Operands& d = SubData();
  for (auto _ : st)
    for (std::size_t i = 0; i < kOperands; ++i) benchmark::DoNotOptimize(d.da[i] - d.db[i]);
  st.SetItemsProcessed(st.iterations() * kOperands);
}

void Real6FromInt(benchmark::State& st) {
  const Operands& d = Data();
  for (auto _ : st)
    for (std::size_t i = 0; i < kOperands; ++i) Sink(durvek::FromInt(d.ints[i]));
  st.SetItemsProcessed(st.iterations() * kOperands);
}
void DoubleFromInt(benchmark::State& st) {
  const Operands& d = Data();
  for (auto _ : st)
    for (std::size_t i = 0; i < kOperands; ++i) benchmark::DoNotOptimize(static_cast<double>(d.ints[i]));
  st.SetItemsProcessed(st.iterations() * kOperands);
}

void Real6Trunc(benchmark::State& st) {
  const Operands& d = TruncData();
  for (auto _ : st)
    for (std::size_t i = 0; i < kOperands; ++i) benchmark::DoNotOptimize(durvek::Trunc(d.a[i]));
  st.SetItemsProcessed(st.iterations() * kOperands);
}
void DoubleTrunc(benchmark::State& st) {
  const Operands& d = TruncData();
  for (auto _ : st)
    for (std::size_t i = 0; i < kOperands; ++i) benchmark::DoNotOptimize(static_cast<std::int32_t>(d.da[i]));
  st.SetItemsProcessed(st.iterations() * kOperands);
}

void Real6Text(benchmark::State& st) {
  const auto& t = Texts();
  for (auto _ : st)
    for (const std::string& s : t) benchmark::DoNotOptimize(durvek::TextToReal6(s.data(), s.size()));
  st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(t.size()));
}
void DoubleText(benchmark::State& st) {
  const auto& t = Texts();
  for (auto _ : st)
    for (const std::string& s : t) benchmark::DoNotOptimize(std::strtod(s.c_str(), nullptr));
  st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(t.size()));
}

void ToolParseIntField(benchmark::State& st) {
  const auto& f = Fields();
  for (auto _ : st)
    for (const std::string& s : f) benchmark::DoNotOptimize(durvek::ParseIntField(s));
  st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(f.size()));
}
// Usual data lines taken as the reader's loop takes them: nine lines of 27
// bytes held in the buffer, values of every width and sign, the file at its
// end so that no request is made; the buffer is taken again from its start.
void ToolDataLine(benchmark::State& st) {
  static durvek::TextInput in;
  static durvek::TextLine line;
  durvek::StartTextInput(in, durvek::kNoFile);
  Sequence s{3};
  constexpr std::size_t kLine = 27;
  std::size_t lines = 0;
  for (; (lines + 1) * kLine <= 2 * durvek::TextInput::kBlockSize; ++lines) {
    std::snprintf(in.buf + lines * kLine, kLine + 1, "%6d %6d %6d %4d\r\n",
                  static_cast<int>(s.Between(-32768, 32767)), static_cast<int>(s.Between(-9999, 9999)),
                  static_cast<int>(s.Between(-99, 99)), static_cast<int>(s.Between(-999, 9999)));
  }
  in.len = lines * kLine;
  in.at_end = true;
  for (auto _ : st) {
    in.pos = 0;
    for (std::size_t i = 0; i < lines; ++i) {
      benchmark::DoNotOptimize(durvek::ReadDataLineAs<true>(in, line));
    }
  }
  st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(lines));
}
// The plain library way for the same field: skip the blanks, then
// std::from_chars, which neither skips blanks nor takes a "+".
void FromCharsField(benchmark::State& st) {
  const auto& f = Fields();
  for (auto _ : st)
    for (const std::string& s : f) {
      const char* p = s.data();
      const char* end = p + s.size();
      while (p < end && *p == ' ') ++p;
      std::int32_t v = 0;
      std::from_chars(p, end, v);
      benchmark::DoNotOptimize(v);
    }
  st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(f.size()));
}

// The rescaling of one column value as a run makes it: FromInt, the division
// by the run's fixed ClockRatio, Trunc; beside the double steps of the same.
void Real6RescaleStep(benchmark::State& st) {
  const Operands& d = Data();
  Real6 ratio = durvek::Div(durvek::FromInt(8), durvek::ReferenceClock).value();
  for (auto _ : st)
    for (std::size_t i = 0; i < kOperands; ++i) {
      durvek::Real6Result q = durvek::Div(durvek::FromInt(d.ints[i]), ratio);
      benchmark::DoNotOptimize(durvek::Trunc(q.value()));
    }
  st.SetItemsProcessed(st.iterations() * kOperands);
}
void DoubleRescaleStep(benchmark::State& st) {
  const Operands& d = Data();
  double ratio = 8.0 / 4.77;
  benchmark::DoNotOptimize(ratio);
  for (auto _ : st)
    for (std::size_t i = 0; i < kOperands; ++i)
      benchmark::DoNotOptimize(static_cast<std::int32_t>(static_cast<double>(d.ints[i]) / ratio));
  st.SetItemsProcessed(st.iterations() * kOperands);
}

// The whole record step of the writer's loop: RescaleRecord on a table.
void ToolRescaleRecord(benchmark::State& st) {
  static durvek::RecordTable table;
  const durvek::ClockRatio ratio =
      durvek::PrepareClockRatio(durvek::Div(durvek::FromInt(8), durvek::ReferenceClock).value());
  Sequence s{5};
  for (auto _ : st) {
    st.PauseTiming();
    for (std::size_t k = 1; k <= kOperands; ++k) {
      table.colA[k] = static_cast<std::int16_t>(s.Between(-32768, 32767));
      table.colB[k] = static_cast<std::int16_t>(s.Between(-24576, 8191));
      table.colC[k] = static_cast<std::int16_t>(s.Between(-16384, 16383));
    }
    st.ResumeTiming();
    for (std::size_t k = 1; k <= kOperands; ++k)
      benchmark::DoNotOptimize(durvek::RescaleRecord(table, static_cast<int>(k), ratio));
  }
  st.SetItemsProcessed(st.iterations() * kOperands);
}

struct Pair {
  const char* what;
  const char* tool;
  const char* machine;
};
const Pair kPairs[] = {
    {"text conversion (TextToReal6 / strtod)", "Real6Text", "DoubleText"},
    {"integer conversion (FromInt / int->double)", "Real6FromInt", "DoubleFromInt"},
    {"multiplication", "Real6Mul", "DoubleMul"},
    {"division", "Real6Div", "DoubleDiv"},
    {"subtraction", "Real6Sub", "DoubleSub"},
    {"truncation (Trunc / double->int32)", "Real6Trunc", "DoubleTrunc"},
    {"field parsing (ParseIntField / from_chars)", "ToolParseIntField", "FromCharsField"},
    {"rescale step (FromInt, Div by ClockRatio, Trunc)", "Real6RescaleStep", "DoubleRescaleStep"},
};

// The console table as usual, and the median time per operation of each
// benchmark kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
      if (median || single) times_[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
  }
  void PrintRatios() const {
    std::printf("\nRatios, Real6 time / double time per operation (medians of this run):\n");
    for (const Pair& p : kPairs) {
      auto t = times_.find(p.tool);
      auto m = times_.find(p.machine);
      if (t == times_.end() || m == times_.end()) continue;
      std::printf("  %-50s %6.2f\n", p.what, t->second / m->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

BENCHMARK(Real6Text);
BENCHMARK(DoubleText);
BENCHMARK(Real6FromInt);
BENCHMARK(DoubleFromInt);
BENCHMARK(Real6Mul);
BENCHMARK(DoubleMul);
BENCHMARK(Real6Div);
BENCHMARK(DoubleDiv);
BENCHMARK(Real6Sub);
BENCHMARK(DoubleSub);
BENCHMARK(Real6Trunc);
BENCHMARK(DoubleTrunc);
BENCHMARK(ToolParseIntField);
BENCHMARK(FromCharsField);
BENCHMARK(ToolDataLine);
BENCHMARK(Real6RescaleStep);
BENCHMARK(DoubleRescaleStep);
BENCHMARK(ToolRescaleRecord);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
