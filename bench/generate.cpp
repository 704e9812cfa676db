// Writes a directory of source files for the whole-run benchmark: by default
// 246 files of 5000 data records each, the largest run the tool takes.
//
//   durvek_generate DIR [FILES [RECORDS]]
//
// Every file has a title line, a header line "HD nnnnn" and data lines of
// four right-aligned fields in columns 1-6, 8-13, 15-20 and 22-25, each line
// ended by CR LF, and the end marker " 0". The values are drawn from a fixed
// pseudo-random sequence within the ranges the instruments produce, so every
// run of the generator writes the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A small fixed generator (a 64-bit LCG, top bits taken): the same sequence
// on every host, unlike std::rand.
struct Sequence {
  std::uint64_t state;
  std::uint32_t Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state >> 33);
  }
  // A whole number from lo to hi inclusive.
  int Between(int lo, int hi) {
    return lo + static_cast<int>(Next() % static_cast<std::uint32_t>(hi - lo + 1));
  }
};

bool WriteFile(const std::string& path, int file_no, int records, Sequence& seq) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "Bench run %03d, %d records\r\n", file_no, records);
  std::fprintf(f, "HD %5d\r\n", seq.Between(16300, 16700));
  for (int k = 0; k < records; ++k) {
    // colA over the whole 16-bit range, colB and colC within the ranges
    // about their pivots that a rescaling keeps, colD a four-digit count.
    int a = seq.Between(-32768, 32767);
    int b = seq.Between(-24576, 8191);
    int c = seq.Between(-16384, 16383);
    int d = seq.Between(0, 9999);
    std::fprintf(f, "%6d %6d %6d %4d\r\n", a, b, c, d);
  }
  std::fprintf(f, " 0\r\n");
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [FILES [RECORDS]]\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  int files = argc > 2 ? std::atoi(argv[2]) : 246;
  int records = argc > 3 ? std::atoi(argv[3]) : 5000;
  Sequence seq{20240601};
  for (int i = 1; i <= files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/RUN%03d.SI1", i);
    if (!WriteFile(dir + name, i, records, seq)) {
      std::perror((dir + name).c_str());
      return 1;
    }
  }
  return 0;
}
