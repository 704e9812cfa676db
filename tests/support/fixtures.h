// Source files that more than one test reads.
#ifndef DURVEK_TESTS_SUPPORT_FIXTURES_H
#define DURVEK_TESTS_SUPPORT_FIXTURES_H

namespace durvek::testing {

// The reader's worked example: right-aligned fields, the extremes, a plus
// sign, hexadecimal and minus zero, left-aligned (invalid) numbers, an empty
// line, short lines, separators of any kind, text after column 25, the end
// marker and a line after it that is never read. Nine records.
inline constexpr const char* kReaderWorkedExample =
    "Sample title\r\n"
    "AB 20000 rest\r\n"
    "  1200    -50   3000   12\r\n"
    "-32768  32767      0 9999\r\n"
    "   +15   $7FF     -0    7\r\n"
    "123       123\r\n"
    "1200       -5     x1   12\r\n"
    "\r\n"
    "    42\r\n"
    "     1|     2|     3|   4 extra\r\n"
    "5\r\n"
    " 0\r\n"
    "never read\r\n";

}  // namespace durvek::testing

#endif
