// The check sites of reading, rescaling and writing a file, which the failure
// report names as SSSS:OOOO: the segment is the part of the tool, the offset
// the check. The run's own sites (segment 0001) are in conversion/sites.h; the
// README and durvek(1) list every site with what to do after its failure
// (tests/man_test.sh holds both to these lists).
#ifndef DURVEK_FORMAT_SITES_H
#define DURVEK_FORMAT_SITES_H

#include "status/status.h"

namespace durvek::sites {

// 0002: reading a source file.
inline constexpr Site kOpenSource{0x0002, 0x0010};
inline constexpr Site kReadTitle{0x0002, 0x0020};
inline constexpr Site kProcessingLine{0x0002, 0x0030};
inline constexpr Site kReadHeader{0x0002, 0x0040};
inline constexpr Site kHeaderField{0x0002, 0x0050};
inline constexpr Site kReadDataLine{0x0002, 0x0060};
inline constexpr Site kFieldA{0x0002, 0x0070};
inline constexpr Site kFieldB{0x0002, 0x0080};
inline constexpr Site kFieldC{0x0002, 0x0090};
inline constexpr Site kRecordIndex{0x0002, 0x00A0};

// 0003: rescaling.
inline constexpr Site kHeaderGain{0x0003, 0x0010};
inline constexpr Site kHeaderProduct{0x0003, 0x0030};
inline constexpr Site kHeaderTrunc{0x0003, 0x0040};
inline constexpr Site kHeaderRange{0x0003, 0x0050};
// The three checks of one record column's rescaling.
struct ColumnSites {
  Site division;
  Site truncation;
  Site range;
};
// For colA, colB and colC in turn.
inline constexpr ColumnSites kColumnSites[3] = {
    {{0x0003, 0x0060}, {0x0003, 0x0070}, {0x0003, 0x0080}},
    {{0x0003, 0x0090}, {0x0003, 0x00A0}, {0x0003, 0x00B0}},
    {{0x0003, 0x00C0}, {0x0003, 0x00D0}, {0x0003, 0x00E0}},
};

// 0004: writing a result file.
inline constexpr Site kCreateResult{0x0004, 0x0010};
inline constexpr Site kTitleLine{0x0004, 0x0020};
inline constexpr Site kHeaderLine{0x0004, 0x0030};
inline constexpr Site kRecordLine{0x0004, 0x0040};
inline constexpr Site kClosingLine{0x0004, 0x0050};
inline constexpr Site kCloseResult{0x0004, 0x0060};

}  // namespace durvek::sites

#endif
