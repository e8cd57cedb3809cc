// SourceTable.h - a source table read whole into memory, and the connection it comes from.
//
//   SourceTable        field names in table order and every row as text (GBK bytes)
//   SourceTable::FieldIndex   a field by name: the exact name first, then without regard to ASCII case
//   SourceConnection   one open source: its table list and the tables by name
//   UnbracketTableName "[name]" -> "name" (the bracketed form the table picker shows)
//
// Notes
//  1. Every reader gives text: numbers as the source writes them, a missing value as "".
//  2. ReadTable takes only a name from TableNames() (with or without its brackets, ASCII case
//     ignored); any other text is refused with an error, so no typed text ever reaches a driver.
//  3. Errors are GBK texts for the operator (the readers' messages) or UTF-8 for logs; see each
//     reader.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sources {

struct SourceTable {
  std::vector<std::string> fields;
  std::vector<std::vector<std::string>> rows;

  int FieldIndex(std::string_view name) const;
};

class SourceConnection {
 public:
  virtual ~SourceConnection() = default;
  virtual std::vector<std::string> TableNames() = 0;
  virtual std::optional<SourceTable> ReadTable(const std::string& name, std::string* error) = 0;

 protected:
  // The name of TableNames() that text stands for (note 2), or nullopt.
  std::optional<std::string> SchemaName(std::string_view text);
};

std::string UnbracketTableName(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace sources
