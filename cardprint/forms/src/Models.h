// Models.h - the two grids' table models over the session: the source table (read only) and
// the print set (editable; an edited cell is written to its row at once).
#pragma once

#include <QAbstractTableModel>

#include "cardprint/CardPrintSession.h"

class SourceGridModel : public QAbstractTableModel {
 public:
  explicit SourceGridModel(cardprint::CardPrintSession& session) : session_(session) {}
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void Reload();

 private:
  cardprint::CardPrintSession& session_;
};

class PrintSetModel : public QAbstractTableModel {
 public:
  explicit PrintSetModel(cardprint::CardPrintSession& session) : session_(session) {}
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void Reload();
  int64_t RowId(int row) const;

 private:
  cardprint::CardPrintSession& session_;
  std::vector<cardprint::PrintSetRow> rows_;
};
