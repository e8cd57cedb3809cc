// AccessDatabase.cpp - the Access reader on libmdb.
#include "sources/AccessDatabase.h"

#include <mdbtools.h>

#include <vector>

#include "platform/codepage.h"

namespace sources {
namespace {

// Serves the user tables of an Access file as GBK text through libmdb. OpenAccessDatabase reads
// the catalog once and hands the open handle to an AccessConnection, which closes it when
// destroyed. Tables() filters that catalog both for the name list and for ReadTable, so a name is
// looked up among the same entries it was listed from. A read copies the rows into a SourceTable,
// which does not depend on the connection afterwards.
void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

class AccessConnection : public SourceConnection {
 public:
  AccessConnection(MdbHandle* mdb, std::string path) : mdb_(mdb), path_(std::move(path)) {}
  ~AccessConnection() override { mdb_close(mdb_); }

  std::vector<std::string> TableNames() override {
    std::vector<std::string> names;
    for (MdbCatalogEntry* entry : Tables())
      names.push_back(platform::Utf8ToGbkLossy(entry->object_name));
    return names;
  }

  std::optional<SourceTable> ReadTable(const std::string& name, std::string* error) override {
    const auto schemaName = SchemaName(name);
    if (!schemaName) {
      SetError(error, "no table \"" + platform::GbkToUtf8Lossy(name) + "\" in " + path_);
      return std::nullopt;
    }
    MdbCatalogEntry* found = nullptr;
    // Names are compared after the same lossy conversion that TableNames uses, since schemaName is
    // GBK and the catalog holds UTF-8.
    for (MdbCatalogEntry* entry : Tables())
      if (platform::Utf8ToGbkLossy(entry->object_name) == *schemaName) found = entry;
    MdbTableDef* def = found ? mdb_read_table(found) : nullptr;
    if (def == nullptr) {
      SetError(error, "cannot read the table \"" + platform::GbkToUtf8Lossy(name) + "\" of " + path_);
      return std::nullopt;
    }
    mdb_read_columns(def);
    mdb_rewind_table(def);
    const unsigned columns = def->num_cols;
    // Sized in full before binding, because libmdb keeps the pointers into buffers and lengths and
    // writes through them at each fetch; growing either vector later would leave those pointers
    // dangling.
    std::vector<std::vector<char>> buffers(columns, std::vector<char>(MDB_BIND_SIZE + 1, '\0'));
    std::vector<int> lengths(columns, 0);
    SourceTable table;
    for (unsigned i = 0; i < columns; ++i) {
      auto* column = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i));
      table.fields.push_back(platform::Utf8ToGbkLossy(column->name));
      // libmdb counts columns from 1, so i = 0 binds column 1.
      mdb_bind_column(def, static_cast<int>(i + 1), buffers[i].data(), &lengths[i]);
    }
    while (mdb_fetch_row(def)) {
      std::vector<std::string> row;
      row.reserve(columns);
      for (unsigned i = 0; i < columns; ++i) {
        // A negative length reads as empty, and a long one stops at MDB_BIND_SIZE, one byte short
        // of the buffer's end.
        const int n = lengths[i] < 0 ? 0 : std::min(lengths[i], MDB_BIND_SIZE);
        row.push_back(platform::Utf8ToGbkLossy(std::string_view(buffers[i].data(), static_cast<size_t>(n))));
      }
      table.rows.push_back(std::move(row));
    }
    mdb_free_tabledef(def);
    return table;
  }

 private:
  // The entries belong to the handle's catalog, so the pointers hold only while mdb_ is open and
  // are not the caller's to free.
  std::vector<MdbCatalogEntry*> Tables() {
    std::vector<MdbCatalogEntry*> tables;
    if (mdb_->catalog == nullptr) return tables;
    for (unsigned i = 0; i < mdb_->num_catalog; ++i) {
      auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb_->catalog, i));
      if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry)) tables.push_back(entry);
    }
    return tables;
  }

  MdbHandle* mdb_;
  std::string path_;
};

}  // namespace

std::unique_ptr<SourceConnection> OpenAccessDatabase(const std::string& path, std::string* error) {
  MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
  if (mdb == nullptr) {
    SetError(error, "cannot open the Access database " + path);
    return nullptr;
  }
  if (mdb_read_catalog(mdb, MDB_ANY) == nullptr) {
    mdb_close(mdb);
    SetError(error, "cannot read the catalog of the Access database " + path);
    return nullptr;
  }
  return std::make_unique<AccessConnection>(mdb, path);
}

}  // namespace sources
