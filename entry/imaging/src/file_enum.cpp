#include "imaging/file_enum.h"

bool WildcardMatch(std::string_view, std::string_view) { return false; }
int CFileEnum::Search(const std::string&) { return 0; }
void CFileEnum::Sort() {}
const char* CFileEnum::GetCurrent() { return nullptr; }
const char* CFileEnum::GetNext() { return nullptr; }
void DirFileScan::Scan() {}
