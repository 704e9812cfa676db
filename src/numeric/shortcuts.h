// The one switch for every shortcut of the tool. Each shortcut (word-wide
// scans and parsing, the prepared division, the record formatting in words)
// keeps the plain steps beside it; with the switch off the tool takes the
// plain steps everywhere and must give the same bytes. The tests run both
// builds, so the plain path stays a product, not a fallback.
//
// Set by the build (the CMake option DURVEK_SHORTCUTS, on by default); every
// use is an `if constexpr`, so the other path costs nothing in the binary.
#ifndef DURVEK_NUMERIC_SHORTCUTS_H
#define DURVEK_NUMERIC_SHORTCUTS_H

#ifndef DURVEK_SHORTCUTS
#define DURVEK_SHORTCUTS 1
#endif

namespace durvek {

inline constexpr bool kShortcuts = DURVEK_SHORTCUTS != 0;

}  // namespace durvek

#endif
