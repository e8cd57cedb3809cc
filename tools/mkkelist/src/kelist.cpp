// Word list preparation for Kelistksc.db.
#include "mkkelist/kelist.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include "charlib/korean_classes.h"
#include "platform/codepage.h"

namespace kelist {
namespace {

constexpr char32_t kLeadFirst = 0x1100, kVowelFirst = 0x1161, kTailBase = 0x11A7;
constexpr int kLeads = 19, kVowels = 21, kTails = 28;

std::u32string Utf8To32(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (i + n > s.size()) break;
    char32_t v = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (int k = 1; k < n; ++k) v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += v;
    i += n;
  }
  return out;
}

std::string Utf32To8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The EUC-KR form of a word when every character is one of the KS X 1001 Hangul syllables.
std::optional<std::string> HangulEucKr(const std::string& utf8) {
  const auto euc = platform::Convert(utf8, platform::kCpUtf8, platform::kCpEucKr);
  if (!euc || euc->empty() || euc->size() % 2 != 0 || euc->size() > 254) return std::nullopt;
  for (std::size_t i = 0; i < euc->size(); i += 2) {
    const auto code = static_cast<std::uint16_t>(static_cast<unsigned char>((*euc)[i]) |
                                                 static_cast<unsigned char>((*euc)[i + 1]) << 8);
    if (charlib::HangulSyllableNumber(code) < 0) return std::nullopt;
  }
  return euc;
}

// A run is looked at for its first 16 syllables only: the word check looks up words of at most
// five, and the dictionary holds almost none longer than ten.
constexpr std::size_t kLongestWord = 16;

void CountRun(const std::string& run, const std::vector<std::string>& dictionary, WordUse& use) {
  for (std::size_t n = std::min(run.size() / 2, kLongestWord); n >= 2; --n) {
    const std::string prefix = run.substr(0, 2 * n);
    if (std::binary_search(dictionary.begin(), dictionary.end(), prefix)) {
      ++use[prefix];
      return;
    }
  }
}

}  // namespace

std::u32string ComposeHangul(const std::u32string& text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t l = text[i];
    if (l >= kLeadFirst && l < kLeadFirst + kLeads && i + 1 < text.size() && text[i + 1] >= kVowelFirst &&
        text[i + 1] < kVowelFirst + kVowels) {
      char32_t s = 0xAC00 + ((l - kLeadFirst) * kVowels + (text[i + 1] - kVowelFirst)) * kTails;
      ++i;
      if (i + 1 < text.size() && text[i + 1] > kTailBase && text[i + 1] < kTailBase + kTails) {
        s += text[i + 1] - kTailBase;
        ++i;
      }
      out += s;
    } else {
      out += l;
    }
  }
  return out;
}

std::vector<std::string> ReadHunspellWords(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::set<std::string> words;
  std::string line;
  bool first = true;
  while (std::getline(file, line)) {
    if (first) {
      first = false;
      continue;
    }
    const std::string word = line.substr(0, line.find_first_of("/\r\t "));
    if (word.empty()) continue;
    if (const auto euc = HangulEucKr(Utf32To8(ComposeHangul(Utf8To32(word))))) words.insert(*euc);
  }
  return {words.begin(), words.end()};
}

void CountWordUse(const std::string& utf8, const std::vector<std::string>& dictionary, WordUse& use) {
  // The EUC-KR code of each syllable met so far; empty for one outside KS X 1001.
  std::unordered_map<char32_t, std::string> codes;
  std::string run;
  for (const char32_t c : ComposeHangul(Utf8To32(utf8))) {
    std::string code;
    if (c >= 0xAC00 && c <= 0xD7A3) {
      auto [at, added] = codes.try_emplace(c);
      if (added) at->second = HangulEucKr(Utf32To8(std::u32string(1, c))).value_or("");
      code = at->second;
    }
    if (code.empty()) {
      CountRun(run, dictionary, use);
      run.clear();
    } else {
      run += code;
    }
  }
  CountRun(run, dictionary, use);
}

bool WriteWordUse(const WordUse& use, std::size_t minCount, std::ostream& out) {
  std::vector<std::pair<std::string, std::size_t>> rows;
  for (const auto& [word, count] : use)
    if (count >= minCount) rows.emplace_back(word, count);
  // The map gives code order; the stable sort keeps it among equal counts.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  for (const auto& [word, count] : rows)
    out << count << ' ' << platform::ConvertLossy(word, platform::kCpEucKr, platform::kCpUtf8) << '\n';
  return static_cast<bool>(out);
}

std::vector<std::string> ReadWordUse(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::pair<std::string, unsigned long long>> rows;
  std::set<std::string> seen;
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::size_t space = line.find(' ');
    if (space == 0 || space == std::string::npos ||
        line.find_first_not_of("0123456789") != space || space > 18)
      continue;
    const auto euc = HangulEucKr(line.substr(space + 1));
    if (!euc || !seen.insert(*euc).second) continue;
    rows.emplace_back(*euc, std::stoull(line.substr(0, space)));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> words;
  for (auto& row : rows) words.push_back(std::move(row.first));
  return words;
}

std::vector<std::string> SelectWords(const std::vector<std::string>& words, std::size_t maxStates,
                                     const std::vector<std::string>& ranked) {
  std::vector<std::string> order = words;
  auto syllables = [](const std::string& w) { return w.size() / 2; };
  const auto shorterFirst = [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  };
  std::stable_sort(order.begin(), order.end(), shorterFirst);
  std::set<std::string> prefixes;
  std::vector<bool> taken(order.size(), false);
  std::size_t states = 1;  // the root
  auto added = [&](const std::string& w) {
    std::size_t n = 0;
    for (std::size_t k = 2; k <= w.size(); k += 2) n += prefixes.count(w.substr(0, k)) ? 0 : 1;
    return n;
  };
  auto take = [&](std::size_t i, std::size_t most) {
    const std::size_t n = added(order[i]);
    if (n > most || states + n > maxStates) return;
    for (std::size_t k = 2; k <= order[i].size(); k += 2) prefixes.insert(order[i].substr(0, k));
    states += n;
    taken[i] = true;
  };
  // The words running text uses most, as far as the dictionary holds them: a word the check
  // looks up often must not give way to rare words that cost fewer states.
  for (const std::string& w : ranked) {
    const auto at = std::equal_range(order.begin(), order.end(), w, shorterFirst);
    if (at.first != at.second && !taken[static_cast<std::size_t>(at.first - order.begin())])
      take(static_cast<std::size_t>(at.first - order.begin()), w.size());
  }
  // Then the words of two syllables; then those of three to five (the other lengths the word
  // check looks up), the ones that add fewest states first, so that the budget does not run
  // out in code order and leave out the words of the last initials (회의실, 한국어); then the
  // others.
  for (std::size_t i = 0; i < order.size(); ++i)
    if (!taken[i] && syllables(order[i]) == 2) take(i, order[i].size());
  for (std::size_t most = 1; most <= 5; ++most)
    for (std::size_t i = 0; i < order.size(); ++i)
      if (!taken[i] && syllables(order[i]) >= 3 && syllables(order[i]) <= 5) take(i, most);
  for (std::size_t i = 0; i < order.size(); ++i)
    if (!taken[i] && (syllables(order[i]) < 2 || syllables(order[i]) > 5)) take(i, order[i].size());
  std::vector<std::string> chosen;
  for (std::size_t i = 0; i < order.size(); ++i)
    if (taken[i]) chosen.push_back(order[i]);
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

}  // namespace kelist
