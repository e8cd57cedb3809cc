// SourceKinds.cpp - kinds, folders and connection strings of source files.
#include "cardprint/SourceKinds.h"

#include <algorithm>
#include <cctype>

#include "sources/InitString.h"

namespace cardprint {

// Classifies a source file by its extension and builds the OLE DB connection string that opens it.
// SourceKindOf gives a lower-case kind without the dot, and IsKnownKind and FileConnectionString
// compare it literally, so "MDB" passed straight to them matches nothing. ConnectionFolder serves
// the dbf case, where the data source is a folder and not a file.
std::string Trim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return std::string(text);
}

std::string SourceKindOf(std::string_view path) {
  const size_t dot = path.rfind('.');
  const size_t sep = path.find_last_of("/\\");
  // A dot left of the last separator belongs to a folder name: in "/data.v2/list" the dot is at 5
  // and the separator at 8, so there is no kind.
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return "";
  std::string kind(path.substr(dot + 1));
  std::transform(kind.begin(), kind.end(), kind.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return kind;
}

bool IsKnownKind(std::string_view kind) {
  return kind == "mdb" || kind == "accdb" || kind == "dbf" || kind == "xls" || kind == "xlsx" ||
         kind == "gdb";
}

std::string ConnectionFolder(std::string_view path) {
  const size_t sep = path.find_last_of("/\\");
  if (sep == std::string_view::npos) return "";
  std::string folder(path.substr(0, sep));
  if (folder.empty()) return "/";
  // "C:" alone means the current folder of that drive, so "C:\a.dbf" must yield "C:\".
  if (folder.size() == 2 && folder[1] == ':') folder += '\\';
  return folder;
}

std::string FileConnectionString(std::string_view kind, const std::string& path,
                                 const std::string& programFolder) {
  using sources::QuoteInitValue;
  if (kind == "mdb")
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + QuoteInitValue(path) +
           ";Persist Security Info=False";
  if (kind == "accdb")
    return "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=" + QuoteInitValue(path) +
           ";Persist Security Info=False";
  if (kind == "dbf")
    return "Provider=VFPOLEDB;Data Source=" + QuoteInitValue(ConnectionFolder(path)) +
           ";Password=\"\";Collating Sequence=\"\"";
  if (kind == "xls") {
    // For xls the data source is the program folder and path goes unused. Trailing separators are
    // dropped, but a lone "/" stays.
    std::string folder = programFolder;
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return "Provider=VFPOLEDB;Data Source=" + QuoteInitValue(folder) +
           ";Password=\"\";Collating Sequence=\"\"";
  }
  if (kind == "xlsx")
    return "Provider=Microsoft.ACE.OLEDB.12.0; Data Source=" + QuoteInitValue(path) +
           "; Extended Properties='Excel 12.0'";
  if (kind == "gdb")
    return "Provider=IBOLE.Provider.v4;Persist Security Info=False;Data Source=" +
           QuoteInitValue(path);
  return "";
}

bool HasBadHeaderChar(std::string_view name) {
  return name.find_first_of(" +-*().") != std::string_view::npos;
}

}  // namespace cardprint
