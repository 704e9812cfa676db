// Which files are sources, and how many one directory's run takes: the
// rule both programs share.
#ifndef DURVEK_CONVERSION_SOURCE_PATTERN_H
#define DURVEK_CONVERSION_SOURCE_PATTERN_H

#include <string_view>

namespace durvek {

// durvek converts at most this many sources of one directory, the first
// that its search lists.
inline constexpr int MaxSourceFiles = 246;

// A name matches when it ends in ".SI1", the letters in any case, with at
// least one character before the dot.
bool MatchesSourcePattern(std::string_view name);

}  // namespace durvek

#endif
