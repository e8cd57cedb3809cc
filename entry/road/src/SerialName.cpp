// SerialName.cpp - serial names and the unknown-photo numbers.
#include "road/SerialName.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/profile.h"

namespace road {

namespace {

// Builds numbered photo names and finds the next number among names that share a prefix.
// MakeSerialName takes the number out of the previous name, adds one and steps on until
// SerialAllowed finds no forbidden ending from the rule's postFix list. ReadSerialRule supplies
// that rule, and SerialListExcludesAll tells whether a list leaves no number at all. No state is
// kept between calls.
constexpr char kFullWidthComma[] = "\xA3\xAC";
constexpr size_t kMaxDigits = 19;

std::vector<std::string> Entries(const std::string& list) {
  std::vector<std::string> out;
  std::string current;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == ',') {
      out.push_back(current);
      current.clear();
    } else if (list.compare(i, 2, kFullWidthComma) == 0) {
      out.push_back(current);
      current.clear();
      ++i;
    } else {
      current += list[i];
    }
  }
  out.push_back(current);
  // An empty entry would match every ending in SerialAllowed and forbid all numbers, so "4,,7,"
  // yields just 4 and 7.
  out.erase(std::remove(out.begin(), out.end(), std::string()), out.end());
  return out;
}

bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Digits(long long n, int width) {
  std::string d = std::to_string(n);
  if (width > int(kMaxDigits)) width = int(kMaxDigits);
  if (int(d.size()) < width) d.insert(0, size_t(width) - d.size(), '0');
  return d;
}

}  // namespace

SerialRule ReadSerialRule(const std::string& ini) {
  SerialRule r;
  auto text = [&](const char* key) { return platform::ProfileString("method", key, "", ini, 100); };
  r.prefix = text("prefix");
  r.connect = text("connect");
  r.postFix = text("PostFix");
  // Text without a number reads as 0, which means no padding; the lower bound also keeps the casts
  // to size_t in MakeSerialName from wrapping.
  r.width = std::clamp(std::atoi(text("SerialCount").c_str()), 0, int(kMaxDigits));
  r.start = std::max(0LL, std::atoll(text("SerialStart").c_str()));
  return r;
}

int SerialAllowed(const std::string& digits, const std::string& list) {
  for (const std::string& entry : Entries(list)) {
    // A longer entry cannot be an ending, and the subtraction below would wrap.
    if (entry.size() > digits.size()) continue;
    if (digits.compare(digits.size() - entry.size(), entry.size(), entry) == 0) return 0;
  }
  return 1;
}

bool SerialListExcludesAll(const std::string& list) {
  // Only digit entries can match a serial's ending; every ending of the longest such entry's
  // length (at most six: a list of 99 characters cannot cover longer endings) is tried.
  size_t length = 0;
  for (const std::string& e : Entries(list))
    if (AllDigits(e)) length = std::max(length, e.size());
  if (length == 0 || length > 6) return false;
  long long count = 1;
  for (size_t i = 0; i < length; ++i) count *= 10;
  // Leading zeros count: for length 2 this tries "00" to "99" and stops at the first allowed one.
  for (long long n = 0; n < count; ++n)
    if (SerialAllowed(Digits(n, int(length)), list)) return false;
  return true;
}

// With prefix "A", connect "-" and width 3, "A-009.jpg" leads to "A-010.jpg", or to "A-011.jpg"
// when the list holds "10".
std::string MakeSerialName(const std::string& previous, const SerialRule& rule) {
  long long n = rule.start;
  if (!previous.empty()) {
    const std::string head = rule.prefix + rule.connect;
    std::string serial;
    if (previous.size() > head.size() + 4 && previous.compare(0, head.size(), head) == 0 &&
        previous.compare(previous.size() - 4, 4, ".jpg") == 0)
      serial = previous.substr(head.size(), previous.size() - head.size() - 4);
    if (!AllDigits(serial) || serial.size() > kMaxDigits - 1) {
      serial.clear();
      // Without the rule's head, the last width characters before a four-character extension
      // serve: "B-009.jpg" gives "009".
      if (previous.size() >= size_t(rule.width) + 4)
        serial = previous.substr(previous.size() - 4 - size_t(rule.width), size_t(rule.width));
    }
    // A serial that is empty or has no leading number reads as 0, so numbering goes on from 1, not
    // from rule.start.
    n = std::atoll(serial.c_str()) + 1;
  }
  for (long long tries = 0; tries < kMaxSerialSkips; ++tries, ++n) {
    const std::string digits = Digits(n, rule.width);
    if (SerialAllowed(digits, rule.postFix)) return rule.prefix + rule.connect + digits + ".jpg";
  }
  return std::string();
}

// Gaps are not filled and case is ignored: P1.jpg and p5.jpg with prefix "P" give 6.
int NextNumber(const std::vector<std::string>& names, const std::string& prefix) {
  long long best = 0;
  for (const std::string& name : names) {
    if (name.size() <= prefix.size()) continue;
    bool same = true;
    for (size_t i = 0; i < prefix.size() && same; ++i)
      same = std::toupper(static_cast<unsigned char>(name[i])) ==
             std::toupper(static_cast<unsigned char>(prefix[i]));
    if (!same) continue;
    // At most nine digits are read, so even 999999999 + 1 fits an int.
    size_t end = prefix.size();
    while (end < name.size() && end - prefix.size() < 9 && name[end] >= '0' && name[end] <= '9') ++end;
    if (end == prefix.size()) continue;
    best = std::max(best, std::atoll(name.substr(prefix.size(), end - prefix.size()).c_str()));
  }
  return int(best + 1);
}

}  // namespace road
