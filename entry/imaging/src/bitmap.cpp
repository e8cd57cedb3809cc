#include "imaging/bitmap.h"

int C24BitMap::Create(int, int) { return 0; }
bool C24BitMap::LoadFromFile(const std::string&) { return false; }
bool C24BitMap::SaveToFile(const std::string&) const { return false; }
void C24BitMap::Assign(const C24BitMap&) {}
void C24BitMap::RotateRight90(C24BitMap&) const {}
void C24BitMap::RotateLeft90(C24BitMap&) const {}
void C24BitMap::Rotate180(C24BitMap&) const {}
int C256BitMap::Create(int, int) { return 0; }
bool C256BitMap::SaveToFile(const std::string&) const { return false; }
void C256BitMap::Assign(const C256BitMap&) {}
double C256BitMap::MeanGray() const { return 0; }
bool AutoLevelBmpFile(const std::string&, const std::string&, int, int) { return false; }
long WriteBlockToFile(const void*, size_t, const std::string&) { return -1; }
long ReadBlockFromFile(void*, size_t, const std::string&) { return -1; }
