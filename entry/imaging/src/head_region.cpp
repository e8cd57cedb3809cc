#include "imaging/head_region.h"

CHeadRegion::CHeadRegion() {}
CHeadRegion::~CHeadRegion() = default;
void CHeadRegion::LocatePointAt(unsigned, Point32&) const {}
void CHeadRegion::AddLocatePoint(Point32) {}
void CHeadRegion::AddLocateValue(int) {}
int CHeadRegion::LocateValueAt(unsigned) const { return 0; }
void CHeadRegion::ClearLocatePoints() {}
void CHeadRegion::GetFillPoint(unsigned, Point32&) const {}
void CHeadRegion::AddFillPoint(Point32) {}
void CHeadRegion::AddFillValue(int) {}
int CHeadRegion::GetFillValue(unsigned) const { return 0; }
void CHeadRegion::ClearFillPoints() {}
void CHeadRegion::GetFillFramePos(unsigned, Point32&) const {}
void CHeadRegion::AddFillFramePos(Point32) {}
void CHeadRegion::ClearFillFramePos() {}
void CHeadRegion::ClearAll() {}
void CHeadRegion::ShiftUp(int) {}
void CHeadRegion::ShiftLeft(int) {}
Rect32 CHeadRegion::Entry(const std::vector<Rect32>&, int, unsigned) { return {}; }
void CHeadRegion::Append(std::vector<Rect32>&, int&, int&, Rect32) {}
