// PrintRun.h - "打印粘贴卡": the print set as paste cards or collection forms.
//
//   PrintRunInput   what the run takes from the windows: the card type and the remarks of the
//                   system-tools form, the order pickers' captions and "换页"
//   PrintRun        Prepare builds the report of the card type from the print set: a fresh
//                   DataMatrix picture of every person's code through DmForge.dll, the rows
//                   ordered, filler rows up to a full last page, the page breaks per group, the
//                   page-start texts and the page count; the report then goes to the preview
//                   window, a printer or a PDF file
//   OrderColumn     the print-set column an order caption names ("编码字段" .. "辅助字段3")
//
// Notes
//  1. With all seven pickers empty (blankCards) the run prints blank cards from QMBlank (qmblank2
//     for the two-inch card); DmForge.dll is not loaded and the print set is untouched.
//  2. An empty print set answers "请先产生待打印数据集合!". A missing DmForge.dll or Make stops
//     the run before any row is touched.
//  3. Each picture is made into a file removed just before the call, and read back as a BMP: a
//     code whose picture is not made stops the run with a message naming the code, so no cell
//     ever shows an earlier person's code. A person without a code gets no picture.
//  4. The paste cards print the texts in their printed forms (PrintedForms.h); the print set
//     keeps the values as imported, so a second run gives the same codes and texts.
//  5. The pictures are stored in the print set's Barcode column, in transactions of many rows;
//     the report reads each from there when it paints its cell: a run holds no picture in memory.
//  6. The filler rows of the last run are deleted first and the new ones stay until the next
//     run, marked by their own column.
//  7. Texts are GBK in and out, except messages (UTF-8).
#pragma once

#include <QImage>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cardprint/WorkDatabase.h"
#include "report/CardLayouts.h"

class QWidget;

namespace cardprint {

struct PrintRunInput {
  int cardType = 0;                  // 0 one-inch, 1 two-inch, 2 .. 4 collection forms 1 .. 3
  std::array<std::string, 4> remarks;  // 备注1 .. 备注4 (GBK)
  std::string order1, order2;        // the order pickers' texts (GBK captions)
  bool pageBreak = false;            // "换页": a new page whenever order field 1 changes
  bool blankCards = false;           // every picker empty
};

class CardPrintSession;

// The run's input from the session's pickers and "换页", with the card type and remarks of the
// system-tools form.
PrintRunInput InputFromSession(const CardPrintSession& session, int cardType,
                               const std::array<std::string, 4>& remarks);

// 0 .. 5 for "编码字段" .. "辅助字段3" (GBK, blanks around allowed); -1 for any other text.
int OrderColumn(const std::string& captionGbk);

class PrintRun {
 public:
  // programFolder holds DmForge.dll; the pictures are made in workFolder.
  PrintRun(WorkDatabase& db, std::string programFolder, std::string workFolder);
  ~PrintRun();

  // False with a message for the operator when the run cannot print.
  bool Prepare(const PrintRunInput& input, std::string* message);

  report::BandReport& Report() { return report_; }
  int PageCount() const { return pages_; }
  int FillerRows() const { return fillers_; }
  const std::vector<PrintSetRow>& Rows() const { return rows_; }
  // The text a cell prints for a field ("Fld0" ..), in its printed form.
  std::string PrintedText(int row, int column) const;
  // The code picture a cell prints; null for a filler or a person without a code.
  QImage Picture(int row) const;

  bool PrintToPdf(const std::string& path);
  void Preview(QWidget* parent);

  std::function<void(int)> onProgress;  // 0 .. 100
  std::function<void(const std::string&)> onStatus;

 private:
  class RowData;
  bool MakePictures(std::string* message);
  void SetUpReport(const PrintRunInput& input);

  WorkDatabase& db_;
  std::string programFolder_, workFolder_;
  PrintRunInput input_;
  std::vector<PrintSetRow> rows_;
  std::unique_ptr<RowData> data_;
  report::BandReport report_;
  int pages_ = 0;
  int fillers_ = 0;
};

}  // namespace cardprint
