// InitString.cpp - parsing and building key/value connection strings.
#include "sources/InitString.h"

#include "sources/SourceTable.h"

namespace sources {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> InitString::Get(std::string_view key) const {
  for (const Item& item : items)
    if (EqualsNoCase(item.key, key)) return item.value;
  return std::nullopt;
}

void InitString::Set(const std::string& key, const std::string& value) {
  for (Item& item : items)
    if (EqualsNoCase(item.key, key)) {
      item.value = value;
      return;
    }
  items.push_back({key, value, false});
}

std::optional<InitString> ParseInitString(std::string_view text) {
  InitString init;
  size_t i = 0;
  while (i < text.size()) {
    const size_t eq = text.find('=', i);
    const size_t semi = text.find(';', i);
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      // A part without '=': only blanks are allowed there.
      const size_t end = semi == std::string_view::npos ? text.size() : semi;
      if (!Trim(text.substr(i, end - i)).empty()) return std::nullopt;
      i = end + 1;
      continue;
    }
    InitString::Item item;
    item.key = std::string(Trim(text.substr(i, eq - i)));
    if (item.key.empty()) return std::nullopt;
    size_t j = eq + 1;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
      const char quote = text[j++];
      std::string value;
      bool closed = false;
      while (j < text.size()) {
        if (text[j] == quote) {
          if (j + 1 < text.size() && text[j + 1] == quote) {
            value += quote;
            j += 2;
            continue;
          }
          ++j;
          closed = true;
          break;
        }
        value += text[j++];
      }
      if (!closed) return std::nullopt;
      while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\r' ||
                                 text[j] == '\n'))
        ++j;
      if (j < text.size() && text[j] != ';') return std::nullopt;
      item.value = value;
      item.quoted = true;
      i = j + 1;
    } else if (j < text.size() && text[j] == '{') {
      // ODBC's braces: up to the closing brace, "}}" standing for one brace.
      ++j;
      std::string value;
      bool closed = false;
      while (j < text.size()) {
        if (text[j] == '}') {
          if (j + 1 < text.size() && text[j + 1] == '}') {
            value += '}';
            j += 2;
            continue;
          }
          ++j;
          closed = true;
          break;
        }
        value += text[j++];
      }
      if (!closed) return std::nullopt;
      while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
      if (j < text.size() && text[j] != ';') return std::nullopt;
      item.value = value;
      i = j + 1;
    } else {
      const size_t end = text.find(';', j);
      const size_t stop = end == std::string_view::npos ? text.size() : end;
      item.value = std::string(Trim(text.substr(j, stop - j)));
      i = stop + 1;
    }
    init.items.push_back(std::move(item));
  }
  return init;
}

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

std::string QuoteInitValue(std::string_view value, bool forceQuotes) {
  const bool needs = forceQuotes || value.find_first_of(";\"'") != std::string_view::npos ||
                     (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                                         value.front() == '{'));
  if (!needs) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string BuildInitString(const InitString& init) {
  std::string out;
  for (size_t i = 0; i < init.items.size(); ++i) {
    if (i) out += ';';
    const auto& item = init.items[i];
    out += item.key + "=" + QuoteInitValue(item.value, item.quoted && item.value.empty());
  }
  return out;
}

std::string OdbcValue(std::string_view value) {
  if (value.find_first_of(";{}=") == std::string_view::npos &&
      (value.empty() || (!IsBlank(value.front()) && !IsBlank(value.back()) &&
                         value.front() != '"' && value.front() != '\'')))
    return std::string(value);
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  out += '}';
  return out;
}

}  // namespace sources
