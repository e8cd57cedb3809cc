// SourceTable.cpp - field lookup and the schema check shared by every reader.
#include "sources/SourceTable.h"

#include <cctype>

namespace sources {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x == y) continue;
    if (x >= 0x80 || y >= 0x80 || std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

int SourceTable::FieldIndex(std::string_view name) const {
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i] == name) return static_cast<int>(i);
  for (size_t i = 0; i < fields.size(); ++i)
    if (EqualsNoCase(fields[i], name)) return static_cast<int>(i);
  return -1;
}

std::string UnbracketTableName(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
    return std::string(text.substr(1, text.size() - 2));
  return std::string(text);
}

std::optional<std::string> SourceConnection::SchemaName(std::string_view text) {
  const std::string bare = UnbracketTableName(text);
  const std::vector<std::string> names = TableNames();
  for (const std::string& n : names)
    if (n == bare) return n;
  for (const std::string& n : names)
    if (EqualsNoCase(n, bare)) return n;
  return std::nullopt;
}

}  // namespace sources
