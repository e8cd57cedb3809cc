// AccessDatabase.h - Access databases (.mdb, .accdb) read through mdbtools (libmdb), read only.
//
//   OpenAccessDatabase   the database as a connection: its user tables (no system tables) in
//                        catalog order, each read whole
//
// Notes
//  1. libmdb gives texts in UTF-8; they are converted to GBK ('?' for what GBK cannot hold).
//  2. A value longer than libmdb's bind buffer is cut by libmdb; memo fields give their text.
//  3. Errors are UTF-8 texts naming the file.
#pragma once

#include <memory>
#include <string>

#include "sources/SourceTable.h"

namespace sources {

std::unique_ptr<SourceConnection> OpenAccessDatabase(const std::string& path, std::string* error);

}  // namespace sources
