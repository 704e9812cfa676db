/*
 * Decides which paths a run leaves out and reads the share it takes. An Exclusion prepares its
 * pattern once when built; IsExcluded then asks each one in turn, and Matches hands either the
 * whole path or its last part to GlobMatches. That runs a Matcher made for the one pattern and
 * text, whose Match and Work call each other over a shared memo. ParseShard fills the Shard whose
 * Takes in the header uses Fnv1a64.
 */
#include "batch/select.h"

#include <algorithm>
#include <cstddef>

#include "platform/batch/paths.h"
#include "platform/batch/tree.h"

namespace durvek::batch {
namespace {

// '\' separates the parts of a path where the host takes it for one.
constexpr bool kBackslashSeparates = host::kPathSeparators.size() > 1;

// The glob matched by the states (place in pattern, place in text), each
// worked out once: a pattern of many stars takes time in proportion to the
// pattern's length times the text's, never more.
class Matcher {
 public:
  Matcher(std::string_view p, std::string_view t)
      : p_(p), t_(t), memo_((p.size() + 1) * (t.size() + 1), kUnknown) {}

  // NOLINTNEXTLINE(misc-no-recursion): each state is worked out once
  bool Match(std::size_t pi, std::size_t ti) {
    // The reference stays good through the recursion because memo_ is never resized. Each nested
    // call has a larger pi, so no state waits on itself and the depth is bounded by the pattern's
    // length.
    char& known = memo_[pi * (t_.size() + 1) + ti];
    if (known == kUnknown) known = Work(pi, ti) ? kYes : kNo;
    return known == kYes;
  }

 private:
  static constexpr char kUnknown = 0;
  static constexpr char kYes = 1;
  static constexpr char kNo = 2;

  // NOLINTNEXTLINE(misc-no-recursion)
  bool Work(std::size_t pi, std::size_t ti) {
    if (pi == p_.size()) return ti == t_.size();
    char c = p_[pi];
    // Tested before the end of the text, since a star may match nothing: "a*" matches "a".
    if (c == '*') return Star(pi, ti);
    if (ti == t_.size()) return false;
    char t = t_[ti];
    if (c == '?') return t != '/' && Match(pi + 1, ti + 1);
    if (c == '[') {
      std::size_t end = pi;
      bool in = false;
      // The '/' test also holds for a negated set, so "[!a]" does not match a separator.
      if (Set(pi, t, end, in)) return in && t != '/' && Match(end, ti + 1);
      // A '[' that opens no set stands for itself.
    }
    if (c == '\\' && !kBackslashSeparates && pi + 1 < p_.size()) {
      return p_[pi + 1] == t && Match(pi + 2, ti + 1);
    }
    return c == t && Match(pi + 1, ti + 1);
  }

  // NOLINTNEXTLINE(misc-no-recursion)
  bool Star(std::size_t pi, std::size_t ti) {
    if (pi + 1 < p_.size() && p_[pi + 1] == '*') {
      std::size_t rest = pi + 2;
      // "**/" also matches no directory at all.
      if (rest < p_.size() && p_[rest] == '/' && (pi == 0 || p_[pi - 1] == '/') &&
          Match(rest + 1, ti)) {
        return true;
      }
      for (std::size_t k = ti; k <= t_.size(); ++k) {
        if (Match(rest, k)) return true;
      }
      return false;
    }
    for (std::size_t k = ti; k <= t_.size(); ++k) {
      if (Match(pi + 1, k)) return true;
      if (k < t_.size() && t_[k] == '/') break;
    }
    return false;
  }

  // The set that opens at p_[at] ('['): whether it is one (a closing ']'
  // follows), where it ends, and whether t is in it.
  bool Set(std::size_t at, char t, std::size_t& end, bool& in) const {
    std::size_t i = at + 1;
    bool negated = i < p_.size() && (p_[i] == '!' || p_[i] == '^');
    if (negated) ++i;
    bool found = false;
    bool first = true;
    auto u = static_cast<unsigned char>(t);
    for (; i < p_.size(); ++i) {
      char lo = p_[i];
      // A ']' in first place is a member, so "[]a]" holds ']' and 'a'.
      if (lo == ']' && !first) {
        end = i + 1;
        in = found != negated;
        return true;
      }
      first = false;
      char hi = lo;
      // A '-' just before the closing ']' is a plain member: "[a-]" holds 'a' and '-'.
      if (i + 2 < p_.size() && p_[i + 1] == '-' && p_[i + 2] != ']') {
        hi = p_[i + 2];
        i += 2;
      }
      if (u >= static_cast<unsigned char>(lo) && u <= static_cast<unsigned char>(hi)) found = true;
    }
    return false;
  }

  std::string_view p_;
  std::string_view t_;
  std::vector<char> memo_;
};

std::string Separated(std::string text) {
  if (kBackslashSeparates) std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

}  // namespace

std::uint64_t Fnv1a64(std::string_view bytes, std::uint64_t hash) {
  for (char c : bytes) {
    // Without the cast, bytes from 0x80 up would be sign-extended where char is signed, and the
    // hash would differ between hosts.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

bool GlobMatches(std::string_view pattern, std::string_view text) {
  constexpr std::size_t kLongest = 4096;
  // Bounds the memo, one byte a state, to 4097 * 4097 bytes, and the recursion with it.
  if (pattern.size() > kLongest || text.size() > kLongest) return false;
  return Matcher(pattern, text).Match(0, 0);
}

Exclusion::Exclusion(const std::string& pattern) : pattern_(Separated(pattern)) {
  // The trailing '/' goes before the search for others, so "build/" still matches at any depth;
  // the leading one goes after it, so "/build" matches only at the top.
  if (pattern_.size() > 1 && pattern_.back() == '/') {
    directories_only_ = true;
    pattern_.pop_back();
  }
  whole_path_ = pattern_.find('/') != std::string::npos;
  if (whole_path_ && pattern_.front() == '/') pattern_.erase(0, 1);
  pattern_ = host::ComparedName(pattern_);
}

// Looks at this entry alone: "build" does not match "build/a".
bool Exclusion::Matches(const std::string& relative, bool is_directory) const {
  if (directories_only_ && !is_directory) return false;
  std::string path = host::ComparedName(relative);
  if (whole_path_) return GlobMatches(pattern_, path);
  std::size_t slash = path.rfind('/');
  return GlobMatches(pattern_, slash == std::string::npos ? path : path.substr(slash + 1));
}

bool IsExcluded(const std::vector<Exclusion>& exclusions, const std::string& relative,
                bool is_directory) {
  return std::ranges::any_of(exclusions,
                             [&](const Exclusion& e) { return e.Matches(relative, is_directory); });
}

bool ParseShard(const std::string& text, Shard& shard) {
  constexpr std::uint32_t kMostShards = 1000000;
  std::size_t slash = text.find('/');
  if (slash == std::string::npos) return false;
  auto number = [](std::string_view digits, std::uint32_t& value) {
    // Seven digits cannot overflow 32 bits, and refusing a leading '0' keeps both numbers at least
    // 1, which the remainder and index - 1 in Takes need.
    if (digits.empty() || digits.size() > 7 || digits[0] == '0') return false;
    value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return true;
  };
  Shard s;
  std::string_view all = text;
  if (!number(all.substr(0, slash), s.index) || !number(all.substr(slash + 1), s.count)) {
    return false;
  }
  if (s.index > s.count || s.count > kMostShards) return false;
  // Written only on success; a refused text leaves the caller's shard as it was.
  shard = s;
  return true;
}

}  // namespace durvek::batch
