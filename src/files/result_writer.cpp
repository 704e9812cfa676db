#include "files/result_writer.h"

#include <cstring>

#include "files/rescale.h"
#include "platform/files.h"
#include "platform/sites.h"

namespace durvek {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kClosingLine = " 0";
constexpr std::size_t kHeaderPrefixLength = 3;

// A line is checked once, after the whole of it.
Status CheckLine(const TextOutput& out, Site site) { return Check(out.error, site); }

}  // namespace

void StartTextOutput(TextOutput& out, int fd) {
  out.fd = fd;
  out.len = 0;
  out.error = 0;
}

void Put(TextOutput& out, std::string_view text) {
  while (!text.empty() && out.error == 0) {
    std::size_t room = TextOutput::kBlockSize - out.len;
    std::size_t n = text.size() < room ? text.size() : room;
    std::memcpy(out.buf + out.len, text.data(), n);
    out.len += n;
    text.remove_prefix(n);
    if (out.len == TextOutput::kBlockSize) {
      out.error = WriteBlock(out.fd, out.buf, TextOutput::kBlockSize);
      out.len = 0;
    }
  }
}

void Flush(TextOutput& out) {
  if (out.error == 0 && out.len > 0) out.error = WriteBlock(out.fd, out.buf, out.len);
  out.len = 0;
}

std::size_t FormatInt(std::int16_t v, char* out) {
  // Digits from the right into a scratch area, then copied out in order.
  char digits[6];
  std::size_t n = 0;
  std::int32_t mag = v < 0 ? -std::int32_t{v} : v;
  do {
    digits[n++] = static_cast<char>('0' + mag % 10);
    mag /= 10;
  } while (mag != 0);
  std::size_t len = 0;
  if (v < 0) out[len++] = '-';
  while (n > 0) out[len++] = digits[--n];
  return len;
}

Status WriteResultFile(std::string_view base_name, SourceData& data, Real6 clock_ratio) {
  // 1-2. Form the name and create the file.
  FileName name;
  if (!FormFileName(base_name, 'G', name)) return Fail(3, sites::kCreateResult);
  int fd = -1;
  Status st = Check(CreateResultFile(name, fd), sites::kCreateResult);
  if (!st.ok()) return st;
  static TextOutput out;  // fixed storage, one file at a time
  StartTextOutput(out, fd);
  char number[6];

  // 3. The title line.
  Put(out, data.TitleLine.view());
  Put(out, kLineEnd);
  st = CheckLine(out, sites::kTitleLine);
  if (!st.ok()) return st;

  // 4. The header prefix and the rescaled header value.
  std::string_view header = data.HeaderLine.view();
  Put(out, header.substr(0, kHeaderPrefixLength));
  Put(out, {number, FormatInt(data.HeaderValue, number)});
  Put(out, kLineEnd);
  st = CheckLine(out, sites::kHeaderLine);
  if (!st.ok()) return st;

  // 5. Each record, rescaled just before its line.
  RecordTable& t = data.Records;
  for (int k = 1; k <= data.RecordCount; ++k) {
    st = RescaleRecord(t, k, clock_ratio);
    if (!st.ok()) {
      // No file without its closing line is left behind.
      CloseFile(fd);
      RemoveFile(name);
      return st;
    }
    char line[4 * 7 + 2];
    std::size_t n = FormatInt(t.colA[k], line);
    line[n++] = ' ';
    n += FormatInt(t.colB[k], line + n);
    line[n++] = ' ';
    n += FormatInt(t.colC[k], line + n);
    line[n++] = ' ';
    n += FormatInt(t.colD[k], line + n);
    line[n++] = '\r';
    line[n++] = '\n';
    Put(out, {line, n});
    st = CheckLine(out, sites::kRecordLine);
    if (!st.ok()) return st;
  }

  // 6. The closing line.
  Put(out, kClosingLine);
  Put(out, kLineEnd);
  st = CheckLine(out, sites::kClosingLine);
  if (!st.ok()) return st;

  // 7. Hand over the rest, then release the file.
  Flush(out);
  st = Check(out.error, sites::kCloseResult);
  if (!st.ok()) return st;
  CloseFile(fd);
  return kOk;
}

}  // namespace durvek
