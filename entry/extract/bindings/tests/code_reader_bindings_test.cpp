// The code-reader bindings running the real readers: symbols made by the writers, printed like a
// scan, read through the bindings from a program folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "bindings/code_reader_bindings.h"
#include "bindings/jpegbmpkit_binding.h"
#include "held_picture.h"
#include "picturefiles/picture.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "program_folder.h"
#include "symbol_fixtures.h"
#include "testkit/HostileFiles.h"

namespace {

using fixtures::Gbk;
using fixtures::Held;

enum class Reader { kDataMatrix, kPdf417, kBarcodeOne };

class CodeReaderBindings : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dll : {"dd.dll", "cvx.dll", "ZUDI.dll", "JpegBmpKit.dll"}) folder_.AddLibrary(dll);
    platform::SetProgramFolder(folder_.Path());
    bindings::ResetDataMatrixBinding();
  }
  void TearDown() override { bindings::ResetDataMatrixBinding(); }

  // Reads path with one of the three readers bound from the program folder.
  int Read(Reader reader, const std::string& path, std::string& text) {
    switch (reader) {
      case Reader::kDataMatrix: return bindings::DmDecode(path, text);
      case Reader::kPdf417: {
        bindings::Pdf417Reader pdf;
        EXPECT_TRUE(pdf.Load(folder_.Path()));
        return pdf.Decode(path, text);
      }
      case Reader::kBarcodeOne: {
        bindings::BarcodeOneReader one;
        EXPECT_TRUE(one.Load(folder_.Path()));
        return one.Decode(path, text);
      }
    }
    return 0;
  }

  fixtures::ProgramFolder folder_;
};

fixtures::ModuleGrid GridFor(Reader reader, const std::string& bytes) {
  switch (reader) {
    case Reader::kDataMatrix: return fixtures::DataMatrixGrid(bytes);
    case Reader::kPdf417: return fixtures::Pdf417Grid(bytes);
    case Reader::kBarcodeOne: return fixtures::Code128Grid(bytes);
  }
  return {};
}

TEST_F(CodeReaderBindings, PrintedSymbolsGiveTheirBytesExactly) {
  struct Case {
    const char* name;
    Reader reader;
    std::string payload;
    int modulePixels, rowPixels;
    double turn;
    const char* file;  // the callers' picture names: BMP for dd and ZUDI, JPEG for cvx
  };
  const Case cases[] = {
      {"DataMatrix GBK", Reader::kDataMatrix, Gbk("岚拓1证照"), 6, 0, 2.0, "Barhead.bmp"},
      {"DataMatrix ASCII", Reader::kDataMatrix, "QM20240001", 5, 0, -1.5, "barFile.bmp"},
      {"PDF417 GBK", Reader::kPdf417, Gbk("岚拓1证照"), 3, 9, 1.5, "resbmp.jpg"},
      {"PDF417 ASCII", Reader::kPdf417, "QM20240001", 3, 9, -2.0, "barFile.jpg"},
      {"Code 128 GBK", Reader::kBarcodeOne, Gbk("岚拓1证照"), 3, 120, 1.0, "tablebarFile.bmp"},
      {"Code 128 ASCII", Reader::kBarcodeOne, "QM20240001", 3, 120, -1.0, "barFile.bmp"},
  };
  uint32_t seed = 11;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::PrintOptions print;
    print.modulePixels = c.modulePixels;
    print.rowPixels = c.rowPixels;
    print.turnDegrees = c.turn;
    print.seed = seed++;
    const picturefiles::Picture picture = fixtures::PrintSymbol(GridFor(c.reader, c.payload), print);
    const std::string path = folder_.File(c.file);
    const bool jpeg = std::strstr(c.file, ".jpg") != nullptr;
    ASSERT_TRUE(jpeg ? picturefiles::SaveJpeg(path, picture, 100) : picturefiles::SaveBmp24(path, picture));

    std::string text;
    EXPECT_EQ(Read(c.reader, path, text), int(c.payload.size()));
    EXPECT_EQ(text, c.payload);
  }
}

// The cut photo cell as the cutter hands it over: photo and code together, through a JPEG round
// trip, under the work file's name; the same cell with a PDF417 code for its reader.
TEST_F(CodeReaderBindings, CellWithPhotoAfterJpegRoundTrip) {
  picturefiles::Picture photo;
  ASSERT_TRUE(picturefiles::LoadPicture(
      fixtures::TestPicture("astronaut.jpg"), photo));
  const std::string code = Gbk("张三") + "0042";
  ASSERT_TRUE(bindings::BindJpegBmpKit(folder_.Path()));
  struct Case {
    Reader reader;
    const char* file;
    int x, y;
  };
  for (const Case c : {Case{Reader::kDataMatrix, "kk.bmp", 240, 440}, Case{Reader::kPdf417, "resbmp.jpg", 60, 430}}) {
    SCOPED_TRACE(c.file);
    picturefiles::Picture cell = fixtures::Paper(420, 600);
    fixtures::PasteIntoPicture(photo, cell, 40, 60);
    fixtures::PrintOptions print;
    print.turnDegrees = 1.0;
    print.modulePixels = c.reader == Reader::kPdf417 ? 2 : 5;
    print.rowPixels = c.reader == Reader::kPdf417 ? 6 : 0;
    fixtures::PasteIntoPicture(fixtures::PrintSymbol(GridFor(c.reader, code), print), cell, c.x, c.y);
    ASSERT_TRUE(picturefiles::SaveBmp24(folder_.File("cell.bmp"), cell));
    EXPECT_EQ(bindings::CallBmpToJpg(folder_.File("cell.bmp"), folder_.File("_kkkk.jpg"), 100), 1);
    EXPECT_EQ(bindings::CallJpgToBmp(folder_.File("_kkkk.jpg"), folder_.File(c.file)), 1);
    std::string text;
    EXPECT_EQ(Read(c.reader, folder_.File(c.file), text), int(code.size()));
    EXPECT_EQ(text, code);
  }
  bindings::UnbindJpegBmpKit();
}

TEST_F(CodeReaderBindings, LongTextsStopShortOfTheBufferOnACharacterBoundary) {
  std::string longText;
  for (int i = 0; i < 75; ++i) longText += Gbk("证");  // 150 bytes of two-byte characters
  struct Case {
    Reader reader;
    int bufferSize;
  };
  for (const Case c : {Case{Reader::kDataMatrix, bindings::kDataMatrixBufferSize},
                       Case{Reader::kPdf417, bindings::kPdf417BufferSize}}) {
    std::string payload = longText;
    if (c.reader == Reader::kPdf417) payload += longText;  // 300 bytes
    fixtures::PrintOptions print;
    print.modulePixels = c.reader == Reader::kPdf417 ? 3 : 5;
    print.rowPixels = c.reader == Reader::kPdf417 ? 9 : 0;
    print.turnDegrees = 0.5;
    const std::string path = folder_.File("long.bmp");
    ASSERT_TRUE(picturefiles::SaveBmp24(path, fixtures::PrintSymbol(GridFor(c.reader, payload), print)));
    std::string text;
    const int n = Read(c.reader, path, text);
    EXPECT_EQ(n, c.bufferSize - 2);  // the last whole character before the terminator
    EXPECT_EQ(text, payload.substr(0, size_t(c.bufferSize - 2)));
  }

  // The entry itself, with a guard zone after a small buffer.
  platform::ModulePtr dd(platform::LoadModule(folder_.Path(), "dd.dll"));
  ASSERT_TRUE(dd);
  auto entry = platform::GetProcAs<bindings::DmDecodeImage1Fn>(dd.get(), "DmDecodeImage1");
  ASSERT_TRUE(entry);
  char buffer[48];
  std::memset(buffer, 'x', sizeof buffer);
  const int n = entry(folder_.File("long.bmp").c_str(), 0, buffer);  // size 0: nothing written
  EXPECT_EQ(n, 0);
  EXPECT_EQ(buffer[0], 'x');
  ASSERT_TRUE(picturefiles::SaveBmp24(folder_.File("long.bmp"),
                                      fixtures::PrintSymbol(fixtures::DataMatrixGrid(longText))));
  const int m = entry(folder_.File("long.bmp").c_str(), 16, buffer);
  EXPECT_EQ(m, 14);
  EXPECT_EQ(std::string(buffer, 14), longText.substr(0, 14));
  EXPECT_EQ(buffer[14], '\0');
  for (size_t i = 16; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 'x') << i;
}

TEST_F(CodeReaderBindings, NothingDecodedFromPaperOrAForeignFile) {
  ASSERT_TRUE(picturefiles::SaveBmp24(folder_.File("blank.bmp"), fixtures::Paper(300, 200)));
  {
    FILE* f = std::fopen(folder_.File("notapicture.bmp").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("BM this is not a bitmap", f);
    std::fclose(f);
  }
  for (const char* file : {"blank.bmp", "notapicture.bmp", "missing.bmp"}) {
    for (Reader reader : {Reader::kDataMatrix, Reader::kPdf417, Reader::kBarcodeOne}) {
      std::string text = "stale";
      EXPECT_EQ(Read(reader, folder_.File(file), text), 0) << file;
      EXPECT_EQ(text, "") << file;
    }
  }
}

// The decompression bomb (a progressive JPEG of about 1.3 kB declaring 65500 x 65500) and a
// named pipe called like a photo are refused by the entry without allocating the picture and
// without waiting; the caller's buffer holds the empty text and nothing beyond it is written.
TEST_F(CodeReaderBindings, HostileFilesAreRefusedWithAnEmptyText) {
  const std::vector<uint8_t> bomb = testkit::hostile::JpegDeclaring(65500, 65500, true);
  {
    std::FILE* f = std::fopen(folder_.File("bomb.jpg").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bomb.data(), 1, bomb.size(), f);
    std::fclose(f);
  }
  ASSERT_EQ(mkfifo(folder_.File("m_fifo.jpg").c_str(), 0600), 0);
  platform::ModulePtr dd(platform::LoadModule(folder_.Path(), "dd.dll"));
  ASSERT_TRUE(dd);
  auto entry = platform::GetProcAs<bindings::DmDecodeImage1Fn>(dd.get(), "DmDecodeImage1");
  ASSERT_TRUE(entry);
  for (const char* file : {"bomb.jpg", "m_fifo.jpg"}) {
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    const int64_t before = testkit::hostile::PeakMemoryBytes();
    EXPECT_EQ(entry(folder_.File(file).c_str(), sizeof buffer, buffer), 0) << file;
    EXPECT_LT(testkit::hostile::PeakMemoryBytes() - before, int64_t(64) << 20) << file;
    EXPECT_EQ(buffer[0], '\0') << file;
    for (size_t i = 1; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 'x') << file << " " << i;
  }
}

// A reader whose library is missing, or whose library lacks the entry, is unbound: no call, no
// text, result 0, and the caller goes on.
TEST(CodeReaderBindingsUnbound, MissingLibraryOrEntry) {
  fixtures::ProgramFolder withCode;
  withCode.AddLibrary("dd.dll");
  const std::string payload = Gbk("岚拓1证照");
  const std::string path = withCode.File("Barhead.bmp");
  ASSERT_TRUE(picturefiles::SaveBmp24(path, fixtures::PrintSymbol(fixtures::DataMatrixGrid(payload))));

  struct Case {
    const char* name;
    std::function<void(fixtures::ProgramFolder&)> fill;
  };
  const Case cases[] = {
      {"no libraries", [](fixtures::ProgramFolder&) {}},
      {"libraries without the entries", [](fixtures::ProgramFolder& f) {
         f.AddLibraryAs("ZUDI.dll", "dd.dll");
         f.AddLibraryAs("dd.dll", "cvx.dll");
         f.AddLibraryAs("dd.dll", "ZUDI.dll");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::ProgramFolder folder;
    c.fill(folder);
    platform::SetProgramFolder(folder.Path());
    bindings::ResetDataMatrixBinding();
    std::string text = "stale";
    EXPECT_EQ(bindings::DmDecode(path, text), 0);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(bindings::DataMatrixBound());

    bindings::Pdf417Reader pdf;
    EXPECT_FALSE(pdf.Load(folder.Path()));
    EXPECT_EQ(pdf.Decode(path, text), 0);
    EXPECT_EQ(text, "");

    bindings::BarcodeOneReader one;
    one.Load(folder.Path());
    EXPECT_FALSE(one.Bound());
    EXPECT_EQ(one.Decode(path, text), 0);
  }

  // The binding is made once per process: a library that appears later is not picked up until
  // the binding is reset, and then it reads.
  fixtures::ProgramFolder later;
  platform::SetProgramFolder(later.Path());
  bindings::ResetDataMatrixBinding();
  std::string text;
  EXPECT_EQ(bindings::DmDecode(path, text), 0);
  later.AddLibrary("dd.dll");
  EXPECT_EQ(bindings::DmDecode(path, text), 0);
  bindings::ResetDataMatrixBinding();
  EXPECT_EQ(bindings::DmDecode(path, text), int(payload.size()));
  EXPECT_EQ(text, payload);
  bindings::ResetDataMatrixBinding();
}

// A dd.dll without the bitmap entry reads a picture through its work file with the result and
// text of the entry in memory, which writes no work file: a cell with a printed GBK code, paper
// without one. A picture that cannot be written reads nothing, not the work file an earlier
// picture left.
TEST(CodeReaderBindingsPicture, ThroughTheWorkFileIsTheBitmapEntrysRead) {
  namespace fs = std::filesystem;
  fixtures::ProgramFolder current, older;
  current.AddLibrary("dd.dll");
  older.AddLibraryAs("dd_older.dll", "dd.dll");
  const std::string payload = Gbk("岚拓1证照");
  picturefiles::Picture cell = fixtures::Paper(300, 320);
  fixtures::PrintOptions print;
  print.modulePixels = 5;
  print.turnDegrees = 1.5;
  fixtures::PasteIntoPicture(fixtures::PrintSymbol(fixtures::DataMatrixGrid(payload), print), cell, 70, 80);
  struct Case {
    const char* name;
    const picturefiles::Picture picture;
    std::string text;
  };
  const Case cases[] = {{"code", cell, payload}, {"paper", fixtures::Paper(300, 320), ""}};
  auto bindFrom = [](const fixtures::ProgramFolder& folder) {
    platform::SetProgramFolder(folder.Path());
    bindings::ResetDataMatrixBinding();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bindFrom(current);
    EXPECT_TRUE(bindings::DataMatrixReadsBitmaps());
    std::string inMemory = "stale";
    EXPECT_EQ(bindings::DmDecodePicture(Held(c.picture), current.File("kk.bmp"), inMemory),
              int(c.text.size()));
    EXPECT_EQ(inMemory, c.text);
    EXPECT_FALSE(fs::exists(current.File("kk.bmp")));

    bindFrom(older);
    EXPECT_TRUE(bindings::DataMatrixBound());
    EXPECT_FALSE(bindings::DataMatrixReadsBitmaps());
    std::string byFile = "stale";
    EXPECT_EQ(bindings::DmDecodePicture(Held(c.picture), older.File("kk.bmp"), byFile),
              int(c.text.size()));
    EXPECT_EQ(byFile, c.text);
    EXPECT_TRUE(fs::exists(older.File("kk.bmp")));
  }

  bindFrom(older);
  std::string text;
  ASSERT_EQ(bindings::DmDecodePicture(Held(cell), older.File("kk.bmp"), text), int(payload.size()));
  text = "stale";
  EXPECT_EQ(bindings::DmDecodePicture(C24BitMap(), older.File("kk.bmp"), text), 0);
  EXPECT_EQ(text, "");
  bindings::ResetDataMatrixBinding();
}

}  // namespace
