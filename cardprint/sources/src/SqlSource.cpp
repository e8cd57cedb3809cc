// SqlSource.cpp - Firebird and ODBC sources over QSqlDatabase.
#include "sources/SqlSource.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <functional>

#include "platform/codepage.h"

namespace sources {
namespace {

std::string ToGbk(const QString& text) {
  return platform::Utf8ToGbkLossy(text.toUtf8().toStdString());
}

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

class SqlConnection : public SourceConnection {
 public:
  explicit SqlConnection(QString name) : name_(std::move(name)) {}
  ~SqlConnection() override {
    {
      QSqlDatabase db = QSqlDatabase::database(name_, false);
      if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(name_);
  }

  std::vector<std::string> TableNames() override {
    std::vector<std::string> names;
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    for (const QString& t : db.tables(QSql::Tables)) names.push_back(ToGbk(t));
    return names;
  }

  std::optional<SourceTable> ReadTable(const std::string& name, std::string* error) override {
    const auto schemaName = SchemaName(name);
    if (!schemaName) {
      SetError(error, "no table \"" + platform::GbkToUtf8Lossy(name) + "\" in the source");
      return std::nullopt;
    }
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    // The driver's own spelling of the table, as its list gave it.
    QString tableName;
    for (const QString& t : db.tables(QSql::Tables))
      if (ToGbk(t) == *schemaName) tableName = t;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const QString sql =
        "SELECT * FROM " + db.driver()->escapeIdentifier(tableName, QSqlDriver::TableName);
    if (!query.exec(sql)) {
      SetError(error, query.lastError().text().toStdString());
      return std::nullopt;
    }
    SourceTable table;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i) {
      // Some ODBC drivers report a wide column name's length in bytes, so Qt's copy of the
      // name runs on past its NUL: the name ends at the first NUL.
      QString field = record.fieldName(i);
      const qsizetype nul = field.indexOf(QChar(0));
      if (nul >= 0) field.truncate(nul);
      table.fields.push_back(ToGbk(field));
    }
    while (query.next()) {
      std::vector<std::string> row;
      row.reserve(table.fields.size());
      for (int i = 0; i < record.count(); ++i) {
        const QVariant v = query.value(i);
        row.push_back(v.isNull() ? std::string() : ToGbk(v.toString()));
      }
      table.rows.push_back(std::move(row));
    }
    return table;
  }

 private:
  QString name_;
};

QString NewConnectionName() {
  static std::atomic<int> counter{0};
  return QString("cardprint-source-%1").arg(++counter);
}

std::unique_ptr<SourceConnection> Open(const QString& driver,
                                       const std::function<void(QSqlDatabase&)>& configure,
                                       std::string* error) {
  if (!QSqlDatabase::isDriverAvailable(driver)) {
    SetError(error, "the Qt SQL driver " + driver.toStdString() + " is not installed");
    return nullptr;
  }
  const QString name = NewConnectionName();
  auto connection = std::make_unique<SqlConnection>(name);
  QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
  configure(db);
  if (!db.open()) {
    SetError(error, db.lastError().text().toStdString());
    return nullptr;  // the connection object removes the database
  }
  return connection;
}

QString Q(const std::string& utf8) { return QString::fromUtf8(utf8.c_str()); }

}  // namespace

std::unique_ptr<SourceConnection> OpenFirebird(const std::string& host, const std::string& path,
                                               const std::string& user,
                                               const std::string& password, std::string* error) {
  return Open(
      "QIBASE",
      [&](QSqlDatabase& db) {
        db.setHostName(Q(host));
        db.setDatabaseName(Q(path));
        db.setUserName(Q(user.empty() ? std::string("SYSDBA") : user));
        db.setPassword(Q(password));
        db.setConnectOptions("ISC_DPB_LC_CTYPE=UTF8");
      },
      error);
}

std::unique_ptr<SourceConnection> OpenOdbc(const std::string& connectionString,
                                           std::string* error) {
  return Open(
      "QODBC", [&](QSqlDatabase& db) { db.setDatabaseName(Q(connectionString)); }, error);
}

}  // namespace sources
