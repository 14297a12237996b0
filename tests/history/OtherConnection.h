#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace kz {

// A connection of its own to a file, as another program would have; closed
// and removed with the object.
class OtherConnection {
public:
    explicit OtherConnection(const QString& path)
        : name(QStringLiteral("other-%1").arg(reinterpret_cast<quintptr>(this))) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        opened = db.open();
    }
    ~OtherConnection() {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    OtherConnection(const OtherConnection&) = delete;
    OtherConnection& operator=(const OtherConnection&) = delete;

    // Runs the statements; the first failure's text, empty when all ran.
    QString Run(const QStringList& statements) {
        QSqlQuery query(QSqlDatabase::database(name, false));
        for (const QString& statement : statements)
            if (!query.exec(statement))
                return statement + QStringLiteral(": ") + query.lastError().text();
        return {};
    }
    qint64 Value(const QString& statement) {
        QSqlQuery query(QSqlDatabase::database(name, false));
        if (!query.exec(statement) || !query.next())
            return -1;
        return query.value(0).toLongLong();
    }
    bool opened = false;

private:
    QString name;
};

} // namespace kz
