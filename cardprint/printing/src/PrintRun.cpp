// PrintRun.cpp - code pictures, order, fillers and page texts of a print run.
//
// Index
//   OrderColumn, SortColumns              the order pickers
//   PrintRun::Rows                        the report's data set over the run's rows
//   PrintRun::Prepare, MakePictures, SetUpReport, PrintedText
#include "printing/PrintRun.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <iterator>
#include <optional>
#include <thread>

#include "cardprint/CardPrintSession.h"
#include "dmforge/DmForge.h"
#include "platform/codepage.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/records.h"
#include "printing/PrintedForms.h"

namespace cardprint {

namespace {

// The position of a caption is its column number, the n of "Fld" n, so the order must stay that of
// the print-set columns.
constexpr const char* kOrderCaptions[] = {"编码字段", "姓名字段", "性别字段", "辅助字段1", "辅助字段2", "辅助字段3"};
// Indexed by card type. Prepare uses it to fill the last page.
constexpr int kPeoplePerPage[] = {30, 20, 8, 8, 1};
constexpr const char* kPictureFile = "barcode.dat";
constexpr int kOneInchCodeBreak = 10, kTwoInchCodeBreak = 14;
// Also bounds the memory for pictures: at most two blocks exist at a time, one being written and
// one being made.
constexpr size_t kRowsPerTransaction = 4096;
constexpr uint64_t kMaxPictureBytes = 64u << 20;  // a larger file is no code picture

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

QString Q(const std::string& gbk) { return QString::fromStdString(platform::GbkToUtf8Lossy(gbk)); }

// The sort keys: order field 1, then order field 2; a caption that names no column adds no key,
// and a second key only follows a first.
std::vector<int> SortColumns(const PrintRunInput& in) {
  std::vector<int> keys;
  const int first = OrderColumn(in.order1), second = OrderColumn(in.order2);
  // A blank first caption lets the second become the only key. A first caption that is filled in
  // but names no column drops both, so the rows then get no sort key at all.
  if (Trim(in.order1).empty()) {
    if (second >= 0) keys.push_back(second);
  } else if (first >= 0) {
    keys.push_back(first);
    if (second >= 0) keys.push_back(second);
  }
  return keys;
}

// No bytes means no picture, so a person without a code gives a null image and not an error.
QImage PictureOf(const std::vector<uint8_t>& bmp) {
  if (bmp.empty()) return QImage();
  return QImage::fromData(QByteArray(reinterpret_cast<const char*>(bmp.data()), static_cast<int>(bmp.size())), "BMP");
}

// One file in two spellings: path for the platform calls, gbk for Make.
struct PictureFile {
  std::string path, gbk;
};

struct MadePicture {
  std::vector<uint8_t> bmp;  // empty for a row without a code
  bool ok = true;            // false when Make wrote no picture
};

// The BMP bytes Make writes for code into file, or nullopt when it wrote no readable picture.
std::optional<std::vector<uint8_t>> MakePicture(MakeFn make, const std::string& code, const PictureFile& file) {
  // Without this a failed call would leave the previous code's picture to be read as this one's.
  platform::RemoveFile(file.path);
  make(code.c_str(), static_cast<int>(code.size()), 0, file.gbk.c_str(), 1);
  // A missing or oversized file becomes an empty vector, which the test below refuses together
  // with damaged pictures.
  std::vector<uint8_t> bmp = platform::ReadWholeFile(file.path, kMaxPictureBytes).value_or(std::vector<uint8_t>());
  bmp.shrink_to_fit();  // the read leaves room for a whole read chunk; a block holds thousands
  // The image is decoded only as a test; the bytes themselves are returned and stored.
  if (bmp.size() < 2 || bmp[0] != 'B' || bmp[1] != 'M' || PictureOf(bmp).isNull()) return std::nullopt;
  return bmp;
}

// The pictures of rows [from, from + count), made by one worker per picture file; each takes
// the next row not yet taken.
std::vector<MadePicture> MakeBlock(MakeFn make, const std::vector<PrintSetRow>& rows, size_t from, size_t count,
                                   const std::vector<PictureFile>& files) {
  // Sized before the threads start. Each worker writes only the entries whose index it has
  // claimed, so the vector needs no lock.
  std::vector<MadePicture> made(count);
  std::atomic<size_t> next{0};
  const auto work = [&](size_t worker) {
    // next++ is atomic, so no two workers get the same row, and a worker held up by a slow code
    // does not hold back the others. Make must bear being called from several threads at once.
    for (size_t k = next++; k < count; k = next++) {
      const std::string code = Trim(rows[from + k].fld[0]);
      // The entry keeps its default, empty bytes with ok true, so a missing code does not stop the
      // run.
      if (code.empty()) continue;
      auto bmp = MakePicture(make, code, files[worker]);
      if (bmp)
        made[k].bmp = std::move(*bmp);
      else
        made[k].ok = false;
    }
  };
  std::vector<std::thread> helpers;
  // The calling thread is worker 0, so helpers start at 1, and there are never more workers than
  // rows: a block of 3 rows starts at most two helpers.
  for (size_t w = 1; w < files.size() && w < count; ++w) helpers.emplace_back(work, w);
  work(0);
  // The threads use next, made and files by reference, so they must all end before this function
  // returns.
  for (std::thread& t : helpers) t.join();
  return made;
}

}  // namespace

// The captions are UTF-8 in this source and are converted for the comparison, because the pickers'
// texts are GBK.
int OrderColumn(const std::string& captionGbk) {
  const std::string caption = Trim(captionGbk);
  for (int i = 0; i < static_cast<int>(std::size(kOrderCaptions)); ++i)
    if (caption == platform::Utf8ToGbkLossy(kOrderCaptions[i])) return i;
  return -1;
}

PrintRunInput InputFromSession(const CardPrintSession& session, int cardType,
                               const std::array<std::string, 4>& remarks) {
  PrintRunInput in;
  in.cardType = cardType;
  in.remarks = remarks;
  in.order1 = session.pickers[kOrder1].text;
  in.order2 = session.pickers[kOrder2].text;
  in.pageBreak = session.checkPage;
  // Assumed until a filled picker is found. The two order pickers are not in the list, so an order
  // alone still prints blank cards.
  in.blankCards = true;
  for (int p : {kSex, kAux1, kAux2, kName, kCode, kTableName, kAux3})
    if (!Trim(session.pickers[p].text).empty()) in.blankCards = false;
  return in;
}

// Holds no rows of its own but reads those of the run each time, so the PrintRun has to outlive
// the report's use of it.
class PrintRun::RowData : public report::DataSet {
 public:
  explicit RowData(const PrintRun& run) : run_(run) {}
  int RowCount() const override { return static_cast<int>(run_.rows_.size()); }
  QString Text(int row, const QString& field) const override {
    // "Fld3" gives column 3. The number is read first, but the prefix test below decides whether
    // it counts.
    const int column = field.mid(3).toInt();
    if (!field.startsWith("Fld") || column < 0 || column >= kPrintSetColumns) return QString();
    return Q(run_.PrintedText(row, column));
  }
  QImage Picture(int row, const QString&) const override { return run_.Picture(row); }

 private:
  const PrintRun& run_;
};

PrintRun::PrintRun(WorkDatabase& db, std::string programFolder, std::string workFolder)
    : db_(db), programFolder_(std::move(programFolder)), workFolder_(std::move(workFolder)) {}

// Defined here because RowData is complete only in this file, and the unique_ptr needs the
// complete type to delete it.
PrintRun::~PrintRun() = default;

QImage PrintRun::Picture(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size()) || rows_[row].filler) return QImage();
  const PrintSetRow& r = rows_[row];
  // Blank-card rows carry their picture with them. The other rows were loaded without pictures, so
  // theirs is fetched by row id each time a cell is painted.
  return PictureOf(input_.blankCards ? r.barcode : db_.Barcode(r.id));
}

// Only the one-inch and two-inch cards get the broken forms; collection forms and blank cards
// print the stored value.
std::string PrintRun::PrintedText(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= kPrintSetColumns)
    return std::string();
  const PrintSetRow& r = rows_[row];
  if (r.filler) return std::string();
  const std::string& value = r.fld[column];
  if (input_.blankCards || (input_.cardType != 0 && input_.cardType != 1)) return value;
  switch (column) {
    // On a one-inch card "ABCDEFGHIJKL" prints as "ABCDEFGHIJ KL"; on a two-inch card the break
    // comes after 14 bytes.
    case 0: return BreakCode(value, input_.cardType == 1 ? kTwoInchCodeBreak : kOneInchCodeBreak);
    case 1: return SpaceName(value);
    case 3:
    case 4: return BreakAuxText(value);
    default: return value;
  }
}

// The order is fixed: pictures, fillers, rows, layout, page count. Rows and counts are cleared
// first, so after a refusal the run holds no rows of an earlier one.
bool PrintRun::Prepare(const PrintRunInput& input, std::string* message) {
  input_ = input;
  // Keeps the type inside the tables indexed by it below; an unknown type prints as the one-inch
  // card.
  if (input_.cardType < 0 || input_.cardType > 4) input_.cardType = 0;
  rows_.clear();
  fillers_ = 0;
  pages_ = 0;
  const auto fail = [&](const std::string& text) {
    if (message) *message = text;
    return false;
  };

  if (input_.blankCards) {
    rows_ = db_.BlankCardRows(input_.cardType == 1);
    SetUpReport(input_);
    pages_ = report_.Prepare();
    return true;
  }

  int people = 0;
  // Fillers of the last run may still be in the print set here, so they are left out of the count.
  // A set holding nothing else counts as empty.
  for (const PrintSetRow& row : db_.Rows()) people += row.filler ? 0 : 1;
  if (people == 0) return fail("请先产生待打印数据集合!");
  // Must come before the fillers are added, because MakePictures deletes all fillers.
  if (!MakePictures(message)) return false;

  if (!input_.pageBreak && input_.cardType != 4) {
    const int perPage = kPeoplePerPage[input_.cardType];
    // 65 people on one-inch cards, 30 a page, leave 5 on the last page, so 25 fillers are added.
    // With 60 people none are.
    if (people % perPage > 0) fillers_ = perPage - people % perPage;
    if (!db_.AppendFillers(fillers_)) return fail("打印数据集合不能写入: " + db_.LastError());
  }
  // Read again after AppendFillers so that the new fillers are among the rows.
  rows_ = db_.OrderedRows(SortColumns(input_), /*pictures=*/false);

  SetUpReport(input_);
  pages_ = report_.Prepare();
  static constexpr const char* kPageCount[] = {"qrTxtPageCount", "qrTxtPageCount2", "QRLblCount", "QRLabel59"};
  // The count is known only after Prepare has laid out the pages, so the caption is set
  // afterwards. The last card type has no such caption.
  if (input_.cardType <= 3) report_.SetCaption(kPageCount[input_.cardType], QString::number(pages_));
  if (onProgress) onProgress(100);
  if (onStatus) onStatus(std::string());
  return true;
}

bool PrintRun::MakePictures(std::string* message) {
  platform::Module* library = platform::LoadModule(programFolder_, "DmForge.dll");
  MakeFn make = library ? platform::GetProcAs<MakeFn>(library, "Make") : nullptr;
  if (!make) {
    // The guard that unloads the library is created only after this test, so it is freed by hand
    // here.
    if (library) platform::FreeModule(library);
    if (message) *message = "找不到二维码生成程序 DmForge.dll, 不能打印!";
    return false;
  }
  std::unique_ptr<platform::Module, void (*)(platform::Module*)> release(library, platform::FreeModule);
  // Done before the rows are read, so no filler goes through the picture making, and after the
  // library test, so a missing DLL changes nothing.
  if (!db_.DeleteFillers()) {
    if (message) *message = "打印数据集合不能写入: " + db_.LastError();
    return false;
  }
  if (onStatus) onStatus("正在生成报表,请等待...");
  if (onProgress) onProgress(0);
  // One worker a processor, each with a picture file of its own: barcode.dat, and
  // barcode1/barcode.dat ... in folders of their own, so that the workers' file creations do
  // not queue on one folder's lock. The extra folders go when the run ends.
  const int workers = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  std::vector<PictureFile> files;
  std::vector<std::string> folders;
  // Runs at least once, even where hardware_concurrency reports 0, so the file of worker 0 always
  // exists.
  for (int w = 0; w < workers; ++w) {
    std::filesystem::path path = std::filesystem::path(workFolder_) / kPictureFile;
    if (w > 0) {
      const std::filesystem::path folder = std::filesystem::path(workFolder_) / ("barcode" + std::to_string(w));
      // A folder that was there before is not used and so not removed at the end. In that case, or
      // when it cannot be made, the worker gets barcode1.dat or the like in the work folder
      // itself.
      const bool own = !platform::DirectoryExists(folder.string()) && platform::MakeDirectories(folder.string());
      if (own) folders.push_back(folder.string());
      path = own ? folder / kPictureFile : std::filesystem::path(workFolder_) / ("barcode" + std::to_string(w) + ".dat");
    }
    files.push_back({path.string(), platform::Utf8PathToGbk(path.string())});
  }
  // Cleans up on every way out. Files go before folders, because remove takes only an empty
  // folder, and the error_code form keeps the destructor from throwing. The file of worker 0
  // stays.
  struct Extras {
    const std::vector<PictureFile>& files;
    const std::vector<std::string>& folders;
    ~Extras() {
      for (size_t w = 1; w < files.size(); ++w) platform::RemoveFile(files[w].path);
      for (const std::string& folder : folders) {
        std::error_code ec;
        std::filesystem::remove(folder, ec);
      }
    }
  } extras{files, folders};
  const std::vector<PrintSetRow> rows = db_.Rows();
  const size_t n = rows.size();
  size_t step = 1;
  bool ok = true;
  // Blocks of kRowsPerTransaction rows: their pictures made side by side, then written in one
  // transaction in row order while the workers make the next block. A code whose picture is
  // not made stops the run and the rows before it keep their pictures; a failed write keeps
  // those of the transactions before it.
  const auto block = [&](size_t from) {
    return std::async(std::launch::async, MakeBlock, make, std::cref(rows), from,
                      std::min(kRowsPerTransaction, n - from), std::cref(files));
  };
  // Declared after the library guard, the files and the rows, so it is destroyed before them. The
  // destructor of a future from std::async waits for its task, so an early return cannot pull
  // these from under a block still being made.
  std::future<std::vector<MadePicture>> ahead;
  if (n > 0) ahead = block(0);
  for (size_t from = 0; ok && from < n; from += kRowsPerTransaction) {
    const size_t count = std::min(kRowsPerTransaction, n - from);
    const std::vector<MadePicture> made = ahead.get();
    // Started before the current block is written, so making pictures and writing to the database
    // overlap.
    if (from + count < n) ahead = block(from + count);
    WorkDatabase::Transaction transaction(db_);
    // SetBarcode is called for rows without a code too, with empty bytes.
    for (size_t k = 0; ok && k < count; ++k) {
      const size_t i = from + k;
      // Reports every twentieth of the rows: with 200 rows, row 10 gives 5 and row 20 gives 10.
      // The last step here is 95; Prepare reports 100.
      if (n * step / 20 == i) {
        if (onProgress) onProgress(static_cast<int>(5 * step));
        ++step;
      }
      if (!made[k].ok) {
        if (message) *message = "无法生成编码 " + platform::GbkToUtf8Lossy(Trim(rows[i].fld[0])) + " 的二维码图片!";
        // Ends both loops but still reaches the Commit below, which keeps the pictures already
        // written in this block. A failed SetBarcode returns without Commit.
        ok = false;
      } else if (!db_.SetBarcode(rows[i].id, made[k].bmp)) {
        if (message) *message = "打印数据集合不能写入: " + db_.LastError();
        return false;
      }
    }
    // With ok already false the message names the bad code, so a failing Commit must not overwrite
    // it.
    if (!transaction.Commit() && ok) {
      if (message) *message = "打印数据集合不能写入: " + db_.LastError();
      return false;
    }
  }
  return ok;
}

void PrintRun::SetUpReport(const PrintRunInput& input) {
  report_ = report::LayoutOf(static_cast<report::CardType>(input.cardType));
  // report_ has just been replaced by a fresh layout, so nothing in it still points to the old
  // data set freed here. The report gets a plain pointer, and data_ keeps the object alive.
  data_ = std::make_unique<RowData>(*this);
  report_.SetDataSet(data_.get());
  if (input.cardType != 4) {
    report_.groupEnabled = input.pageBreak && !input.blankCards;
    report_.groupNewPage = true;
    const int column = OrderColumn(input.order1);
    // Order field 1 on column 1 groups by "Fld1", the same column the rows are sorted by first, so
    // equal values stand together. With no such column the layout's own group field stays.
    if (column >= 0) report_.groupField = "Fld" + QString::number(column);
  }
  const std::array<QString, 4> remark = {Q(input.remarks[0]), Q(input.remarks[1]), Q(input.remarks[2]),
                                         Q(input.remarks[3])};
  switch (input.cardType) {
    case 0:
    case 1: {
      const int first = OrderColumn(input.order1), second = OrderColumn(input.order2);
      const bool firstSet = !Trim(input.order1).empty(), secondSet = !Trim(input.order2).empty();
      // The handler runs when pages are produced, after this function has returned, so all but
      // this is captured by value.
      report_.onPageStart = [this, remark, first, second, firstSet, secondSet](report::BandReport& r, int row) {
        QString line = remark[0];
        // The slash is added only when something already stands in the line. A caption that names
        // no column, or a page without a row, adds the slash but no value.
        const auto add = [&](int column) {
          if (!line.trimmed().isEmpty()) line += "/";
          if (column >= 0 && row >= 0) line += Q(PrintedText(row, column));
        };
        // Order field 2 comes before order field 1. Remark "A", order 1 the name and order 2 the
        // sex give "A/男/李 四", the name in its spaced form.
        if (secondSet) add(second);
        if (firstSet) add(first);
        r.SetCaption("qrlCon", line);
        r.SetCaption("qrlCon2", line);
      };
      break;
    }
    case 2:
    case 3:
      // These two forms use only the third and fourth remarks; the first two appear on the other
      // card types.
      report_.onPageStart = [remark](report::BandReport& r, int) {
        r.SetCaption("TLabel1", remark[2]);
        r.SetCaption("tqrLabel1", remark[2]);
        r.SetCaption("TLabel2", remark[3]);
        r.SetCaption("tqrLabel2", remark[3]);
      };
      break;
    // Reached only by card type 4, since Prepare has already limited the range. All four remarks
    // are used, the first going to "Cmt1".
    default:
      report_.onPageStart = [remark](report::BandReport& r, int) {
        for (int i = 0; i < 4; ++i) r.SetCaption("Cmt" + QString::number(i + 1), remark[i]);
        r.SetCaption("QRRichText1", report::Form3Notice());
      };
      break;
  }
}

// The pages read their pictures from the print set inside one read transaction.
bool PrintRun::PrintToPdf(const std::string& path) {
  WorkDatabase::Transaction reading(db_);
  const bool ok = report_.PrintToPdf(QString::fromStdString(path));
  // Ended whether or not the PDF was written; ok already holds the result.
  reading.Commit();
  return ok;
}

void PrintRun::Preview(QWidget* parent) {
  // Stays open until report_.Preview returns, so that pages painted during the call can fetch
  // their pictures inside it.
  WorkDatabase::Transaction reading(db_);
  report_.Preview(parent);
  reading.Commit();
}

}  // namespace cardprint
