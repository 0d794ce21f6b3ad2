#pragma once

#include "Operations.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

class Connection;

/// The three operations, as the record names them.
enum class Operation { Agency, Extra, Reversal };

/// The operator's name of \a operation: "Acenta yıl sonu devri".
QString OperationName(Operation operation);
/// The name of \a operation's record files: agency, extra or reversal.
QString OperationFileName(Operation operation);
/// The year-end operation of \a kind.
Operation YearEndOperation(YearEndKind kind);

/// What the result of a log entry is when the operation has begun and not yet ended.
extern const QString LogBegun;
/// What the result of a log entry is when the operation passed its checks and was committed.
extern const QString LogDone;

/// One entry of the program's log: what an operation did, or why it did not.
struct LogEntry
{
    QDateTime time;
    QString database;
    QString operation;
    QString department;
    /// For a begun operation, the preview's figures; afterwards, what was done.
    int deleted = 0;
    int written = 0;
    double total = 0;
    QDate businessDate;
    QString documentNo;
    QString description;
    /// Ties the entries of one run together: the begun one and the one that ends it.
    QString id;
    /// LogBegun, LogDone (or LogDone with what of the record failed), otherwise the message
    /// shown.
    QString result;
};

/// The account the program runs as, as the log and the report name it.
QString UserName();

/// The log beside the program, Pestovan.log in \a dir.
QString LogPath(const QString &dir);

/// A new id for the entries of one run.
QString NewRunId(const QDateTime &time);

/// Appends \a entry to the log in \a dir as one UTF-8 line, creating the file when it is
/// missing. Throws Failure naming the file when it cannot be written.
void AppendLog(const QString &dir, const LogEntry &entry);

/// The runs the log in \a dir shows begun and never ended, oldest first: the program or the
/// computer stopped between the two entries. A run that was reported once
/// (MarkUnfinishedReported) is not listed again.
QList<LogEntry> UnfinishedRuns(const QString &dir);

/// Notes in the log that the unfinished run \a entry was shown to the operator.
void MarkUnfinishedReported(const QString &dir, const LogEntry &entry);

/// What \a db holds now of the rows the unfinished run \a entry meant to write, for the
/// operator: the rows of its kind, and whether they are the ones its preview promised.
QString UnfinishedRunState(Connection &db, const LogEntry &entry);

/// Writes the rows of \a recids, as they stand on \a db, to
/// Devir/<yyyy-MM-dd_HHmmss>_<name>.csv in \a dir: UTF-8 with a byte-order mark, ';' between
/// fields and a decimal comma, as a Turkish spreadsheet opens it. The file is complete and on
/// the disk when this returns; otherwise none is left. Returns the file's path. Throws Failure
/// naming the file when it cannot be written. With \a writtenAfter, a run's
/// Figures::writtenAfter, only the rows above it, read from there on rather than by a pass over
/// the folio table.
QString WriteRowsCsv(Connection &db, const QString &dir, const QDateTime &time,
                     const QString &name, const QList<int> &recids, qint64 writtenAfter = 0);
