#pragma once

#include "Operations.h"

#include <QDateTime>
#include <QString>

class Connection;

/// One entry of the program's log: what an operation did, or why it did not.
struct LogEntry
{
    QDateTime time;
    QString database;
    QString operation;
    QString department;
    int deleted = 0;
    int written = 0;
    double total = 0;
    /// "tamam" for an operation that passed its checks, otherwise the message shown.
    QString result;
};

/// The account the program runs as, as the log and the report name it.
QString UserName();

/// The log beside the program, Pestovan.log in \a dir.
QString LogPath(const QString &dir);

/// Appends \a entry to the log in \a dir as one UTF-8 line, creating the file when it is
/// missing. Throws Failure naming the file when it cannot be written.
void AppendLog(const QString &dir, const LogEntry &entry);

/// Writes the rows of \a recids, as they stand on \a db, to
/// Devir/<yyyy-MM-dd_HHmmss>_<name>.csv in \a dir: UTF-8 with a byte-order mark, ';' between
/// fields and a decimal comma, as a Turkish spreadsheet opens it. Returns the file's path.
/// Throws Failure naming the file when it cannot be written.
QString WriteRowsCsv(Connection &db, const QString &dir, const QDateTime &time,
                     const QString &name, const QList<int> &recids);
