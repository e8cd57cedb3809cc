// XlsConverter.h - Excel 97-2003 workbooks (.xls) turned into a dBASE table with LibreOffice.
//
//   ExcelToDbf   workbook W -> dBASE file T: LibreOffice (headless) saves W's first sheet as an
//                Excel 2007 workbook in a private temporary folder, the xlsx reader reads that
//                sheet and the dBASE writer writes it as T
//   OfficeProgram  the office program used: the setting SUITE_SOFFICE, else "soffice" on PATH
//
// Notes
//  1. W must be an OLE2 compound file (the container of Excel 97-2003 workbooks); anything else
//     is refused before LibreOffice runs. T is removed first. On any failure T does not exist afterwards and the error says why, so
//     no earlier file is ever read in its place.
//  2. LibreOffice's own dBASE export writes ASCII field names only; going through the xlsx
//     keeps the GBK header texts (cut to the format's 10 bytes on a character boundary).
//  3. LibreOffice runs with a profile of its own in the temporary folder, so a running office
//     of the operator is not disturbed; it is given at most kConvertSeconds.
//  4. Errors are UTF-8.
#pragma once

#include <string>

namespace sources {

inline constexpr int kConvertSeconds = 120;

std::string OfficeProgram();
bool ExcelToDbf(const std::string& workbook, const std::string& target, std::string* error);

}  // namespace sources
