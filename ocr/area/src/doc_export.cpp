// doc_export.cpp - documents (PDF, HTML, RTF, sheets) of a recognised page.
#include "area/ocr_engine.h"

namespace area {

int ExportDocument(COCREngine&, const std::string&, int) { return 0; }

SPage* COCREngine::BuildPage(int) { return nullptr; }

}  // namespace area
