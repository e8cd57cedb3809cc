// profile.cpp - INI files read and written with the semantics of the Windows profile calls.
//
//   GetPrivateProfileString / GetPrivateProfileInt / WritePrivateProfileString / ProfileString
//   ProfileSnapshot / ProfileBatch
//
// The file is read whole on every call (the files are small); a snapshot reads it once and
// indexes its keys. A read of one key walks the text as it stands; the other calls parse it into
// lines. Names are matched ignoring ASCII case, but never inside a GBK double-byte character,
// whose trail byte may look like a Latin letter. Writes are serialised within the process and go
// through WriteFileAtomic, so a reader never sees half a file.
#include "platform/profile.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/records.h"

namespace platform {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

std::mutex& WriteMutex() {
  static std::mutex mutex;
  return mutex;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Equal ignoring ASCII case; the two bytes of a GBK character compare exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (IsGbkLead(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// A name with its ASCII letters folded outside GBK double-byte characters: two names are equal
// under SameName exactly when their folded forms are equal.
std::string FoldName(std::string_view name) {
  std::string out(name);
  for (size_t i = 0; i < out.size(); ++i) {
    if (IsGbkLead(static_cast<unsigned char>(out[i])) && i + 1 < out.size()) {
      ++i;
      continue;
    }
    out[i] = FoldAscii(out[i]);
  }
  return out;
}

// The first ']' of a section line that is a character of its own, not a GBK trail byte.
size_t FindCloseBracket(std::string_view line) {
  for (size_t i = 1; i < line.size(); ++i) {
    if (IsGbkLead(static_cast<unsigned char>(line[i])) && i + 1 < line.size()) {
      ++i;
    } else if (line[i] == ']') {
      return i;
    }
  }
  return std::string_view::npos;
}

enum class LineKind { kOther, kSection, kKey };

struct Line {
  std::string text;  // without the line end
  LineKind kind = LineKind::kOther;
  std::string name;   // section or key name, trimmed
  std::string value;  // raw value after '=', trimmed
};

struct Profile {
  bool bom = false;
  std::vector<Line> lines;
};

void Classify(Line& line) {
  const std::string_view t = Trim(line.text);
  line.kind = LineKind::kOther;
  line.name.clear();
  line.value.clear();
  if (t.empty() || t.front() == ';') return;
  if (t.front() == '[') {
    const size_t close = FindCloseBracket(t);
    if (close != std::string_view::npos) {
      line.kind = LineKind::kSection;
      line.name = Trim(t.substr(1, close - 1));
    }
    return;
  }
  const size_t eq = t.find('=');
  line.kind = LineKind::kKey;
  if (eq == std::string_view::npos) {
    line.name = t;
    return;
  }
  line.name = Trim(t.substr(0, eq));
  line.value = Trim(t.substr(eq + 1));
}

Line MakeLine(std::string text) {
  Line line;
  line.text = std::move(text);
  Classify(line);
  return line;
}

std::optional<Profile> Load(const std::string& file) {
  auto bytes = ReadWholeFile(file);
  if (!bytes) return std::nullopt;
  std::string_view all(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  Profile profile;
  if (all.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
    profile.bom = true;
    all.remove_prefix(kUtf8Bom.size());
  }
  while (!all.empty()) {
    size_t end = all.find('\n');
    std::string_view text = all.substr(0, end);
    all.remove_prefix(end == std::string_view::npos ? all.size() : end + 1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    profile.lines.push_back(MakeLine(std::string(text)));
  }
  return profile;
}

// The raw value of the first key named key in the first section named section, found in the
// file's text by the same lines and the same sorting of them as Load and Classify make, without
// building the lines: a template loader asks for hundreds of keys, each a new read of the file.
std::optional<std::string_view> FindValue(std::string_view all, std::string_view section,
                                          std::string_view key) {
  if (all.substr(0, kUtf8Bom.size()) == kUtf8Bom) all.remove_prefix(kUtf8Bom.size());
  bool inSection = false;
  while (!all.empty()) {
    const size_t end = all.find('\n');
    std::string_view text = all.substr(0, end);
    all.remove_prefix(end == std::string_view::npos ? all.size() : end + 1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    const std::string_view t = Trim(text);
    if (t.empty() || t.front() == ';') continue;
    if (t.front() == '[') {
      const size_t close = FindCloseBracket(t);
      if (close == std::string_view::npos) continue;
      // Only the first section of that name is looked in.
      if (inSection) return std::nullopt;
      inSection = SameName(Trim(t.substr(1, close - 1)), section);
      continue;
    }
    if (!inSection) continue;
    const size_t eq = t.find('=');
    if (!SameName(eq == std::string_view::npos ? t : Trim(t.substr(0, eq)), key)) continue;
    return eq == std::string_view::npos ? std::string_view() : Trim(t.substr(eq + 1));
  }
  return std::nullopt;
}

std::optional<std::string_view> FindValue(const std::optional<Bytes>& bytes,
                                          std::string_view section, std::string_view key) {
  if (!bytes) return std::nullopt;
  return FindValue(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                   section, key);
}

bool Save(const Profile& profile, const std::string& file) {
  std::string out;
  if (profile.bom) out += kUtf8Bom;
  for (const Line& line : profile.lines) {
    out += line.text;
    out += kLineEnd;
  }
  return WriteFileAtomic(file, out.data(), out.size());
}

// [begin, end) of the first section with that name: begin is its header line.
struct SectionRange {
  size_t begin = 0;
  size_t end = 0;
};

std::optional<SectionRange> FindSection(const Profile& profile, std::string_view section) {
  const auto& lines = profile.lines;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != LineKind::kSection || !SameName(lines[i].name, section)) continue;
    size_t end = i + 1;
    while (end < lines.size() && lines[end].kind != LineKind::kSection) ++end;
    return SectionRange{i, end};
  }
  return std::nullopt;
}

std::optional<size_t> FindKey(const Profile& profile, const SectionRange& range,
                              std::string_view key) {
  for (size_t i = range.begin + 1; i < range.end; ++i) {
    const Line& line = profile.lines[i];
    if (line.kind == LineKind::kKey && SameName(line.name, key)) return i;
  }
  return std::nullopt;
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

// A single value: at most size-1 bytes and a NUL.
uint32_t CopyValue(std::string_view value, char* buffer, uint32_t size) {
  const size_t n = std::min<size_t>(value.size(), size - 1);
  if (n > 0) std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return static_cast<uint32_t>(n);
}

// A list of NUL-terminated names ended by a second NUL; cut to size-2 bytes and two NULs.
uint32_t CopyList(const std::vector<std::string_view>& names, char* buffer, uint32_t size) {
  std::string list;
  for (std::string_view name : names) {
    list += name;
    list += '\0';
  }
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  if (list.size() + 1 <= size) {
    std::memcpy(buffer, list.data(), list.size());
    buffer[list.size()] = '\0';
    if (list.empty()) buffer[1] = '\0';
    return static_cast<uint32_t>(list.size());
  }
  std::memcpy(buffer, list.data(), size - 2);
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

bool HasLineBreak(const char* s) { return s && std::strpbrk(s, "\r\n") != nullptr; }

// A name whose last byte starts a GBK character would take the ']' or '=' written after it as
// that character's trail byte, so the line could not be read back as what was written.
bool EndsInsideCharacter(const char* s) {
  if (!s) return false;
  const std::string_view name(s);
  size_t i = 0;
  while (i < name.size()) i += IsGbkLead(static_cast<unsigned char>(name[i])) ? 2 : 1;
  return i > name.size();
}

// An integer value by the Windows rule (see the header).
int ParseInt(std::string_view raw) {
  std::string_view v = Unquote(raw);
  while (!v.empty() && IsBlank(v.front())) v.remove_prefix(1);
  bool negative = false;
  if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  // Digits accumulate modulo 2^32, as the Windows conversion does.
  uint32_t magnitude = 0;
  for (char c : v) {
    if (c < '0' || c > '9') break;
    magnitude = magnitude * 10u + static_cast<uint32_t>(c - '0');
  }
  if (negative) magnitude = 0u - magnitude;
  return static_cast<int>(magnitude);
}

}  // namespace

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, uint32_t size, const std::string& file) {
  if (!buffer || size == 0) return 0;
  // Windows drops the default's trailing blanks.
  std::string_view fallback = defaultValue ? std::string_view(defaultValue) : std::string_view();
  while (!fallback.empty() && IsBlank(fallback.back())) fallback.remove_suffix(1);

  if (section && key) {
    const std::optional<Bytes> bytes = ReadWholeFile(file);
    if (const auto value = FindValue(bytes, section, key))
      return CopyValue(Unquote(*value), buffer, size);
    return CopyValue(fallback, buffer, size);
  }
  // The names of the sections, or of the keys of one section.
  const std::optional<Profile> profile = Load(file);
  std::vector<std::string_view> names;
  if (!section) {
    if (profile) {
      for (const Line& line : profile->lines) {
        if (line.kind == LineKind::kSection) names.push_back(line.name);
      }
    }
  } else if (profile) {
    if (const auto range = FindSection(*profile, section)) {
      for (size_t i = range->begin + 1; i < range->end; ++i) {
        if (profile->lines[i].kind == LineKind::kKey) names.push_back(profile->lines[i].name);
      }
    }
  }
  if (!names.empty()) return CopyList(names, buffer, size);
  return CopyValue(fallback, buffer, size);
}

int GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                         const std::string& file) {
  if (!section || !key) return defaultValue;
  const std::optional<Bytes> bytes = ReadWholeFile(file);
  const auto value = FindValue(bytes, section, key);
  if (!value) return defaultValue;
  return ParseInt(*value);
}

namespace {

// Whether a write of these names and value may be made; a refused write changes nothing.
bool WriteAllowed(const char* section, const char* key, const char* value) {
  if (!section) return false;
  // A line break would split the entry and plant other keys in the file.
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
  if (key && Trim(key).empty()) return false;
  if (EndsInsideCharacter(section) || EndsInsideCharacter(key)) return false;
  return true;
}

// Makes one allowed write in the lines of a file; false when it leaves the file as it is and
// the file need not be written (a deletion of what is not there).
bool Edit(Profile& profile, const char* section, const char* key, const char* value) {
  const auto range = FindSection(profile, section);
  auto& lines = profile.lines;
  if (!key) {  // delete the section
    if (!range) return false;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(range->begin),
                lines.begin() + static_cast<std::ptrdiff_t>(range->end));
  } else if (!value) {  // delete the key
    if (!range) return false;
    const auto at = FindKey(profile, *range, key);
    if (!at) return false;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*at));
  } else if (!range) {  // a new section at the end
    lines.push_back(MakeLine("[" + std::string(section) + "]"));
    lines.push_back(MakeLine(std::string(key) + "=" + value));
  } else if (const auto at = FindKey(profile, *range, key)) {
    // Keep the key as spelt in the file; the line is sorted again as a reading of the written
    // file would sort it.
    lines[*at] = MakeLine(lines[*at].name + "=" + value);
  } else {
    // After the section's last non-blank line, so blank separators stay between sections.
    size_t insertAt = range->begin + 1;
    for (size_t i = range->begin + 1; i < range->end; ++i) {
      if (!Trim(lines[i].text).empty()) insertAt = i + 1;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                 MakeLine(std::string(key) + "=" + value));
  }
  return true;
}

}  // namespace

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::string& file) {
  if (!WriteAllowed(section, key, value)) return false;
  std::lock_guard<std::mutex> lock(WriteMutex());
  Profile profile = Load(file).value_or(Profile{});
  if (!Edit(profile, section, key, value)) return true;
  return Save(profile, file);
}

struct ProfileBatch::Entry {
  std::string section;
  std::optional<std::string> key, value;
};

ProfileBatch::ProfileBatch(std::string file) : file_(std::move(file)) {}
ProfileBatch::~ProfileBatch() = default;

bool ProfileBatch::Write(const char* section, const char* key, const char* value) {
  if (!WriteAllowed(section, key, value)) return false;
  Entry e{section, std::nullopt, std::nullopt};
  if (key) e.key = key;
  if (value) e.value = value;
  entries_.push_back(std::move(e));
  return true;
}

bool ProfileBatch::Commit() {
  std::lock_guard<std::mutex> lock(WriteMutex());
  Profile profile = Load(file_).value_or(Profile{});
  bool changed = false;
  for (const Entry& e : entries_) {
    changed = Edit(profile, e.section.c_str(), e.key ? e.key->c_str() : nullptr,
                   e.value ? e.value->c_str() : nullptr) || changed;
  }
  entries_.clear();
  return !changed || Save(profile, file_);
}

std::string ProfileString(const std::string& section, const std::string& key,
                          const std::string& defaultValue, const std::string& file,
                          uint32_t bufferSize) {
  if (bufferSize == 0) return {};
  std::vector<char> buffer(bufferSize);
  const uint32_t n = GetPrivateProfileString(section.c_str(), key.c_str(), defaultValue.c_str(),
                                             buffer.data(), bufferSize, file);
  return std::string(buffer.data(), n);
}

// The lines are walked as FindValue walks them: comments, blank lines and '[' lines without ']'
// are passed over, keys before the first section belong to none, and a later section of a name
// met before adds nothing.
ProfileSnapshot::ProfileSnapshot(const std::string& file) {
  const std::optional<Bytes> bytes = ReadWholeFile(file);
  if (!bytes) return;
  std::string_view all(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (all.substr(0, kUtf8Bom.size()) == kUtf8Bom) all.remove_prefix(kUtf8Bom.size());
  std::unordered_map<std::string, std::string>* keys = nullptr;
  while (!all.empty()) {
    const size_t end = all.find('\n');
    std::string_view text = all.substr(0, end);
    all.remove_prefix(end == std::string_view::npos ? all.size() : end + 1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    const std::string_view t = Trim(text);
    if (t.empty() || t.front() == ';') continue;
    if (t.front() == '[') {
      const size_t close = FindCloseBracket(t);
      if (close == std::string_view::npos) continue;
      const auto [at, fresh] = sections_.try_emplace(FoldName(Trim(t.substr(1, close - 1))));
      keys = fresh ? &at->second : nullptr;
      continue;
    }
    if (!keys) continue;
    const size_t eq = t.find('=');
    const std::string_view name = eq == std::string_view::npos ? t : Trim(t.substr(0, eq));
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view() : Trim(t.substr(eq + 1));
    keys->try_emplace(FoldName(name), value);
  }
}

int ProfileSnapshot::GetInt(const char* section, const char* key, int defaultValue) const {
  if (!section || !key) return defaultValue;
  const auto s = sections_.find(FoldName(section));
  if (s == sections_.end()) return defaultValue;
  const auto k = s->second.find(FoldName(key));
  if (k == s->second.end()) return defaultValue;
  return ParseInt(k->second);
}

bool ProfileSnapshot::HasSection(const char* section) const {
  return section && sections_.count(FoldName(section)) != 0;
}

}  // namespace platform
