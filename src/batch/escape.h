// Paths as the report shows them. A name is bytes on a POSIX host and may
// hold a line end, a terminal's control sequence or bytes that are not
// UTF-8; shown as they are, they would break a report line, move the
// terminal's cursor, or read as another name (JSON would show each such
// byte as one and the same replacement character). So every control
// character (below 0x20, and 0x7F) and every byte that is not part of a
// well-formed UTF-8 sequence is shown as \xHH (two upper-case hexadecimal
// digits), the backslash as \\, and every other character as it is: each
// shown name reads back to exactly one name, and bash's printf '%b' turns
// it back into its bytes. The text report and JSON show the same form.
// On Windows, where '\' separates the parts of a path and no name holds
// one, every separator ('/' or '\') is shown as '\', as its users write
// paths.
#ifndef DURVEK_BATCH_ESCAPE_H
#define DURVEK_BATCH_ESCAPE_H

#include <string>
#include <string_view>

namespace durvek::batch {

std::string ShownPath(std::string_view path);

}  // namespace durvek::batch

#endif
