// durvek-batch's first look at a source's bytes: the LF bytes that end no
// line in this format, counted by the shortcuts' forms (SSE2 vectors where
// the build takes them, eight-byte words everywhere) and by the plain steps,
// which must agree; and what the look tells of a whole source.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "batch/scan.h"
#include "format/text_input.h"
#include "support/harness.h"

namespace durvek::batch {
namespace {

using durvek::testing::Hex;

// Every length up to a few vector steps and past the 255 steps after which
// the vector lanes are summed, from every offset of a 16-byte load, over
// bytes that are mostly CR and LF: the three forms give the same count, and
// the forms read nothing outside the text (the bytes around it are lone LFs
// that would count).
TEST(CountLoneLineFeeds, EveryFormAgreesWithThePlainStepsAtEveryLengthAndOffset) {
  std::mt19937 rng(26);
  static constexpr char kBytes[] = {kCR, kLF, kLF, 'a', kCtrlZ, '\0', '\x8a', '\x8d'};
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 200; ++n) lengths.push_back(n);
  for (std::size_t n : {4079u, 4080u, 4081u, 4096u, 8192u, 70000u}) lengths.push_back(n);
  long wrong = 0;
  for (std::size_t n : lengths) {
    for (std::size_t offset = 0; offset < 16; ++offset) {
      for (int rep = 0; rep < (n > 200 ? 1 : 3); ++rep) {
        std::string buf(offset + n + 32, kLF);
        for (std::size_t i = 0; i < n; ++i) buf[offset + i] = kBytes[rng() % std::size(kBytes)];
        // Sometimes the usual text: CR LF only, so the forms' first test
        // finds nothing and the count is that test's alone.
        if (rep == 1) {
          for (std::size_t i = 0; i < n; ++i) buf[offset + i] = i % 2 ? kLF : kCR;
        }
        const char* p = buf.data() + offset;
        std::size_t want = 0;
        for (std::size_t i = 0; i < n; ++i) want += p[i] == kLF && (i == 0 || p[i - 1] != kCR);
        std::size_t plain = CountLoneLineFeeds<false>(p, n);
        std::size_t words = CountLoneLineFeedsInWords(p, n);
        std::size_t shortcut = CountLoneLineFeeds<true>(p, n);
        if (plain == want && words == want && shortcut == want) continue;
        if (++wrong <= 3) {
          ADD_FAILURE() << "length " << n << ", offset " << offset << ": want " << want
                        << ", plain " << plain << ", words " << words << ", shortcut "
                        << shortcut << (n <= 64 ? "\n" + Hex(std::string(p, n)) : "");
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(LookAtBytes, WhatTheLookTellsOfASource) {
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t text, title, lone, lone_line;
    bool single_line;
  };
  const Case cases[] = {
      {"empty", "", 0, 0, 0, 0, true},
      {"CR LF lines", "T\r\nHD 1\r\n 0\r\n", 13, 1, 0, 0, false},
      {"LF alone", "T\nHD 1\n 0\n", 10, 10, 3, 1, true},
      {"one LF alone on line 3", "T\r\nH\r\n1\n2\r\n", 11, 1, 1, 3, false},
      {"a CR alone is a line end", "T\rH\r\n", 5, 1, 0, 0, false},
      {"an LF first in the file, part of the title", "\nT\r\n", 4, 2, 1, 1, false},
      {"Ctrl-Z ends the text", "T\r\n\x1a\n\n\n", 3, 1, 0, 0, false},
      {"Ctrl-Z in the title", "Ti\x1atle\r\n", 2, 2, 0, 0, true},
  };
  for (const Case& c : cases) {
    std::string held = c.bytes + std::string(MemoryTextInput::kPadding, kLF);
    ByteLook look = LookAtBytes(held.data(), c.bytes.size());
    EXPECT_EQ(look.text_length, c.text) << c.what;
    EXPECT_EQ(look.title_length, c.title) << c.what;
    EXPECT_EQ(look.lone_lf, c.lone) << c.what;
    EXPECT_EQ(look.lone_lf_line, c.lone_line) << c.what;
    EXPECT_EQ(look.single_line(), c.single_line) << c.what;
  }
}

}  // namespace
}  // namespace durvek::batch
