// PdfJoin.h - one PDF file from PDF documents written one after another by QPdfWriter, their
// pages in order.
//
//   PdfJoin::Add      appends the pages of one part (a whole PDF file image in memory)
//   PdfJoin::Finish   writes the page tree, the cross-reference table and the trailer
//
// Notes
//  1. A part keeps its own objects (fonts, pictures, page contents), numbered after those of the
//     parts before it; its catalog, page tree root and document information are dropped, and its
//     pages hang from the one page tree of the file. The first part's information stays.
//  2. Only the plain form QPdfWriter writes is taken: a classic cross-reference table, one flat
//     page tree, a catalog holding nothing but the tree. Anything else fails the join.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace report {

class PdfJoin {
 public:
  explicit PdfJoin(const std::string& path);  // UTF-8 path; the file is created at once
  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  bool Add(std::string_view part);
  bool Finish();

 private:
  bool Fail(const std::string& why);
  void Write(std::string_view bytes);

  std::ofstream out_;
  std::string error_;
  uint64_t written_ = 0;
  std::vector<uint64_t> offsets_;  // by object number from 1; 0 for one not yet written
  std::vector<uint64_t> kids_;     // the pages, by their object numbers in the file
  std::string treeRest_;           // the page tree root's entries besides Type, Kids and Count
  int parts_ = 0;
};

}  // namespace report
