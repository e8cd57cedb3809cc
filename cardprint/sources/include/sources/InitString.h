// InitString.h - connection strings of the form "Key=Value;Key=Value" (OLE DB initialisation
// strings and ODBC connection strings), parsed into checked fields and built back.
//
//   InitString           the key/value pairs in their order; Get finds a key without regard to case
//   ParseInitString      text -> pairs; nullopt when a quoted value is not closed
//   BuildInitString      pairs -> text; a value is quoted only when it must be (note 2)
//   QuoteInitValue       one value as it must be written
//   OdbcValue            one value of an ODBC connection string, in braces when it must be
//
// Notes
//  1. Keys and values are trimmed of blanks. A value may stand in double or single quotes; a
//     doubled quote inside is one quote character. The quotes are not part of the value. A value
//     in ODBC's braces {..} ("}}" for one brace) reads without its braces.
//  2. A value is written in double quotes when it holds ';' or a quote, starts with '{', has
//     blanks at an end, or is empty and was quoted in the text it came from (Password="").
//  3. OdbcValue puts a value in braces when it holds ';', '{', '}' or '=', starts with a quote
//     or has blanks at an end. A ';' in a path therefore never starts another field.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sources {

struct InitString {
  struct Item {
    std::string key;
    std::string value;
    bool quoted = false;
  };
  std::vector<Item> items;

  std::optional<std::string> Get(std::string_view key) const;
  void Set(const std::string& key, const std::string& value);
};

std::optional<InitString> ParseInitString(std::string_view text);
std::string BuildInitString(const InitString& init);
std::string QuoteInitValue(std::string_view value, bool forceQuotes = false);
std::string OdbcValue(std::string_view value);

}  // namespace sources
