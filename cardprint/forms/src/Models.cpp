// Models.cpp - the grids' models.
#include "Models.h"

#include "forms/mainFrm.h"

namespace {
// headerData decodes these as UTF-8, while cell and field texts elsewhere in the models are GBK.
// The list needs at least kShownColumns titles, because headerData indexes it with sections below
// that number.
const char* const kPrintSetTitles[] = {"编码字段", "姓名字段", "性别字段",
                                       "辅助字段1", "辅助字段2", "辅助字段3"};
constexpr int kShownColumns = 6;  // Fld0 .. Fld5
}  // namespace

// A table has no child rows, so a valid parent answers 0; so does a session without an open query.
int SourceGridModel::rowCount(const QModelIndex& parent) const {
  const auto* q = session_.Query();
  return parent.isValid() || !q ? 0 : static_cast<int>(q->rows.size());
}
int SourceGridModel::columnCount(const QModelIndex& parent) const {
  const auto* q = session_.Query();
  return parent.isValid() || !q ? 0 : static_cast<int>(q->fields.size());
}
QVariant SourceGridModel::data(const QModelIndex& index, int role) const {
  const auto* q = session_.Query();
  if (!q || role != Qt::DisplayRole || index.row() >= static_cast<int>(q->rows.size())) return {};
  const auto& row = q->rows[index.row()];
  // A row shorter than the field list shows blank cells at its end.
  return index.column() < static_cast<int>(row.size()) ? FromGbk(row[index.column()]) : QVariant();
}
QVariant SourceGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  const auto* q = session_.Query();
  if (role != Qt::DisplayRole) return {};
  // Rows are numbered from 1, so row 0 is headed 1.
  if (orientation == Qt::Vertical) return section + 1;
  return q && section < static_cast<int>(q->fields.size()) ? FromGbk(q->fields[section]) : QVariant();
}
void SourceGridModel::Reload() {
  // The query changes outside the model, so the whole model is reset; views then drop their
  // current index.
  beginResetModel();
  endResetModel();
}

int PrintSetModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}
int PrintSetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kShownColumns;
}
QVariant PrintSetModel::data(const QModelIndex& index, int role) const {
  // The edit role gets the same text as the display role, so an editor opens on the present value.
  if ((role != Qt::DisplayRole && role != Qt::EditRole) ||
      index.row() >= static_cast<int>(rows_.size()))
    return {};
  return FromGbk(rows_[index.row()].fld[index.column()]);
}
bool PrintSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || index.row() >= static_cast<int>(rows_.size())) return false;
  auto& row = rows_[index.row()];
  // The session is written first. If it refuses, rows_ stays as it was and the grid keeps the old
  // value.
  if (!session_.SetPrintSetCell(row.id, index.column(), ToGbk(value.toString()))) return false;
  // The cached text is cut with CutToColumn instead of being read back from the session.
  row.fld[index.column()] = cardprint::CutToColumn(ToGbk(value.toString()));
  emit dataChanged(index, index);
  return true;
}
Qt::ItemFlags PrintSetModel::flags(const QModelIndex& index) const {
  return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}
QVariant PrintSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  return section < kShownColumns ? QString::fromUtf8(kPrintSetTitles[section]) : QVariant();
}
void PrintSetModel::Reload() {
  beginResetModel();
  // The rows are a copy taken here, so later session changes appear after the next Reload. A
  // closed print set gives an empty grid.
  rows_ = session_.PrintSetOpen() ? session_.PrintSetRows() : std::vector<cardprint::PrintSetRow>{};
  endResetModel();
}
// Answers -1 for a row outside the copy, which includes row 0 of an empty set.
int64_t PrintSetModel::RowId(int row) const {
  return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[row].id : -1;
}
