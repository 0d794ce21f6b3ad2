#pragma once

#include "Connection.h"

#include <QDate>
#include <QString>

#include <optional>

/// The two families of folio parts carried over the year boundary: the agency part of each
/// folio (KISINO A) and all its other parts.
enum class YearEndKind { Agency, Extra };

/// The table that holds ODANO, the room number: the hotel system has it in exactly one.
enum class RoomTable { Res, Folyoisl };

/// RECID of the rows a year-end run writes for \a kind: 6973 or 6979.
int yearEndRecid(YearEndKind kind);
/// RECID of the rows the year-start reversal writes for \a kind: 6988 or 7988.
int yearStartRecid(YearEndKind kind);

/// What the SAAT column of FOLYOISL holds: a time or a date and time, as the hotel system's
/// statements assume, or a text, into which the server's time is written as HH:MM:SS.
enum class ClockColumn { Time, Text };

/// Removes every earlier year-end row of \a kind.
QString yearEndDelete(YearEndKind kind);
/// The rows of \a recid as a run deletes them, in folio order: FOLYONO, KISINO, TARIH, BORC,
/// DEPT, ENO, NOTE, IADE, RECID. Read inside the run's transaction, just before its delete.
QString rowsToDelete(int recid);
/// The same on SQLite, of the rows of \a recid whose rowids the preview found
/// (sqliteEarlierFill), which sqliteEarlierDelete removes.
QString sqliteEarlierRowsToDelete(int recid);
/// Posts the negated balance of every open folio part of \a kind to the credit department,
/// dated \a day. Binds three texts: the department code, the document number, the description.
/// SQLite's statements name the table of ODANO, \a room; the others let the engine find it.
QString yearEndInsert(YearEndKind kind, Engine engine, const QDate &day,
                      RoomTable room = RoomTable::Res, ClockColumn clock = ClockColumn::Time);

/// What a year-end run of \a kind will write: one row of the number of folio parts, the sum of
/// their amounts and the number of parts whose amounts are all NULL.
QString yearEndPlan(YearEndKind kind, Engine engine, RoomTable room = RoomTable::Res);
/// The folio number of every folio part of \a kind whose amounts are all NULL, in folio order:
/// the sum of nothing is NULL on every engine, so the run writes a NULL amount for each.
QString yearEndNullParts(YearEndKind kind, Engine engine, RoomTable room = RoomTable::Res);
/// The folio numbers whose summed amounts hold something other than a number, which SQLite
/// would sum silently as part of it; empty for engines with typed columns.
QString yearEndNonNumeric(YearEndKind kind, Engine engine, RoomTable room = RoomTable::Res);
/// The folio of every part of \a kind whose sum is no finite number, in folio order: SQLite
/// sums past the largest number to an infinity, and an infinity and its negation to NULL;
/// empty for engines that refuse such a sum themselves.
QString yearEndNotFinite(YearEndKind kind, Engine engine, RoomTable room = RoomTable::Res);
/// The folio of every year-end row whose amount is no finite number, on SQLite; empty for
/// engines that hold no such amount.
QString yearStartNotFinite(Engine engine);
/// The number of folio parts of \a kind that do not balance to zero with the one row the
/// year-end run wrote for them.
QString yearEndUnbalanced(YearEndKind kind, Engine engine, RoomTable room = RoomTable::Res);
/// The number of credit departments (DEPART, TUR A) of the code it binds.
QString creditDepartmentCount();
/// The same in \a engine's words. SQLite compares the code as the department list reads it,
/// as text, also where an untyped KODU holds a number.
QString creditDepartmentCount(Engine engine);
/// The number and sum of the rows of \a recid.
QString rowsOfRecid(int recid);
/// The number of rows of every RECID.
QString rowsPerRecid();
/// The number of year-end rows of \a kind without exactly one mirror among the reversal rows,
/// and of reversal rows without one.
QString yearStartUnmatched(YearEndKind kind, Engine engine);
/// The record of the rows of \a recids: folio, part, department, amount, IADE, date, document
/// number, description, RECID. On SQLite, with \a after, only the rows above that rowid, and
/// with \a through, none above this one.
QString writtenRows(const QList<int> &recids, Engine engine, qint64 after = 0, qint64 through = 0);

/// A statement and the texts bound to it, in order.
struct BoundStatement
{
    QString sql;
    QStringList params;
};

/// What tells one run's rows from the others of its RECIDs, after its commit.
struct RunKeys
{
    /// On SQLite, the rowids it wrote: above \a after, up to \a through; 0 where unknown.
    qint64 after = 0;
    qint64 through = 0;
    /// Elsewhere, the date it wrote and, unless empty, its department.
    QDate written;
    QString department;
};

/// \a sql, a statement over FOLYOISL with one WHERE, narrowed to the rows of one run: by its
/// rowids where they are known, otherwise by its date and department, bound as parameters.
BoundStatement narrowedToRun(const QString &sql, Engine engine, const RunKeys &run);

/// The earlier runs that left rows of \a recid, one row per date, department and texts: TARIH,
/// the first and last SAAT, DEPT, ENO, NOTE, the number of rows and their sum.
QString earlierRuns(int recid);
/// The runs of a set of rows on SQLite. \c single reads the rows once and gives their number,
/// whether they are all one run, and that run as earlierRuns gives it; \c grouped groups them,
/// for when they are not.
struct RunsStatements
{
    QString single;
    QString grouped;
};
/// At most \a limit of the folio parts a year-end run of \a kind will write, the largest amount
/// first: folio, part, amount.
QString yearEndLargest(YearEndKind kind, Engine engine, RoomTable room, int limit);
/// The same from SQLite's plan table of \a kind.
QString sqlitePlanLargest(YearEndKind kind, int limit);
/// At most \a limit of the rows the reversal will write, the largest amount first: folio, part,
/// amount, RECID of the year-end row it reverses.
QString yearStartLargest(Engine engine, int limit);
/// The same from SQLite's tables of the year-end rows the reversal mirrors.
QString sqliteMirrorPlanLargest(int limit);
/// At most \a limit of the rows of \a recids, the largest amount first: folio, part, amount,
/// RECID, date, department, document number, description. The earlier rows a run deletes.
QString earlierRowsLargest(const QList<int> &recids, Engine engine, int limit);

// SQLite keeps the plan of a year-end run in a temporary table of the connection: read once
// for the preview, written from by the insert, and checked against what was written.

/// SQLite's number of rows changed on this connection so far, triggers' changes included.
QString sqliteChangeCount();
/// The number of triggers on FOLYOISL, on SQLite.
QString sqliteFolioTriggers();
/// Makes SQLite count every row of FOLYOISL inserted, deleted or updated from now on, by the
/// run's statements or by triggers, in a temporary table of the connection, and keep the
/// rowid of each row updated.
QStringList sqliteFolioChangesStart();
/// The rows of FOLYOISL inserted, deleted and updated since the count started.
QString sqliteFolioChanges();
/// Of the updates counted: how many there were to rows other than those a run just wrote of
/// \a recid, and how many of the rows it wrote were updated. The rows written lie above
/// \a lastRowid; without it, they are the rows of \a recid.
QString sqliteFolioUpdates(int recid, std::optional<qint64> lastRowid);
/// The names of the triggers on FOLYOISL other than the program's own, on SQLite.
QString sqliteFolioTriggerNames();
/// Stops the count.
QStringList sqliteFolioChangesStop();
/// Whether FOLYOISL is a table WITHOUT ROWID, on SQLite: one row, 1 or 0.
QString sqliteFolioWithoutRowid();
/// The CREATE TABLE statement of FOLYOISL, on SQLite.
QString sqliteFolioDeclaration();
/// The number of indexes of FOLYOISL whose first column is FOLYONO, on SQLite.
QString sqliteFolioIndexedByFolio();
/// SQLite's count of commits by other connections to the database file.
QString sqliteDataVersion();
/// The highest rowid of FOLYOISL: the rows an insert then writes come after it.
QString sqliteLastFolioRowid();

/// Creates the table of the earlier rows of \a recid when the connection has none.
QString sqliteEarlierCreate(int recid);
/// Empties the table of the earlier reversal rows of \a recid and fills it with their rowids,
/// from the copy sqliteYearStartRowsFill made.
QStringList sqliteEarlierFill(int recid);
/// The number of earlier rows of \a recid found.
QString sqliteEarlierCount(int recid);
/// Removes the earlier rows of \a recid found, by their rowid.
QString sqliteEarlierDelete(int recid);
/// The earlier runs of \a recid, as earlierRuns gives them, from the rows found, by their rowid.
RunsStatements sqliteEarlierRuns(int recid);

/// Creates the plan table of \a kind when the connection has none.
QString sqlitePlanCreate(YearEndKind kind);
/// Creates the table of the folio rows the plan of \a kind is read from when the connection
/// has none.
QString sqlitePlanRowsCreate(YearEndKind kind);
/// In one pass over FOLYOISL: empties the plan table and fills it with one row per folio part
/// to be written (folio, part, amount, whether a summed amount was not a number, and whether
/// the sum is no finite number), and the table of the earlier rows of \a kind with their
/// rowids. All three tables must exist.
QStringList sqlitePlanFill(YearEndKind kind, RoomTable room);
/// Whether RES has an ODANO column, on SQLite: one row, 1 or 0.
QString sqliteRoomInRes();
/// The plan's number of rows, sum of amounts, number of parts with an amount that is no
/// number, and number of parts whose sum is no finite number.
QString sqlitePlanFigures(YearEndKind kind);
/// The folio of every part of the plan whose amount is no finite number, in folio order.
QString sqlitePlanNotFinite(YearEndKind kind);
/// The folio of every part of the plan whose amount is NULL, in folio order.
QString sqlitePlanNullParts(YearEndKind kind);
/// The folios of the plan with an amount that is no number.
QString sqlitePlanNonNumeric(YearEndKind kind);
/// The year-end insert of \a kind from its plan; binds the same three texts.
QString sqliteInsertFromPlan(YearEndKind kind, const QDate &day);
/// Of the rows the insert of \a kind wrote: how many, how many are the row of their plan
/// entry, and the sum of their amounts. They are the rows after \a lastRowid, in the plan's
/// order; without it, where the table did not number them on from there, the rows of the
/// kind, each held to the plan entry of its part.
QString sqliteWrittenAgainstPlan(YearEndKind kind, std::optional<qint64> lastRowid);
/// Of the same rows, the number whose folio part does not balance to zero in FOLYOISL itself,
/// or whose folio is not open: the part's rows read through an index on FOLYONO, not the plan.
QString sqliteWrittenPartsUnbalanced(YearEndKind kind, RoomTable room,
                                     std::optional<qint64> lastRowid);
/// The same in one pass over FOLYOISL, for a table without an index on FOLYONO, and of every
/// part of the open folios: the number of parts that do not balance to zero with one row of the
/// kind, and the number of the kind's rows among them.
QString sqliteYearEndUnbalanced(YearEndKind kind, RoomTable room);

// SQLite keeps the year-end rows a reversal mirrors in a temporary table of the connection, in
// the order they are stored: read once for the preview, written from by the insert, and
// checked against what was written.

/// Creates the table of the rows a reversal reads, year-end and earlier reversal rows of both
/// families, when the connection has none.
QString sqliteYearStartRowsCreate();
/// In one pass over FOLYOISL: empties that table and fills it with those rows, with their
/// rowid and kind.
QStringList sqliteYearStartRowsFill();
/// Creates the table of the year-end rows of \a kind when the connection has none.
QString sqliteMirrorPlanCreate(YearEndKind kind);
/// Empties it and fills it with the year-end rows of \a kind from the copy
/// sqliteYearStartRowsFill made, in the order they are stored, each with the amounts of its
/// mirror.
QStringList sqliteMirrorPlanFill(YearEndKind kind);
/// Its number of rows, the sum of their amounts, and the number of rows with an amount, or a
/// mirror's amount, that is no finite number.
QString sqliteMirrorPlanFigures(YearEndKind kind);
/// The folio of every row of it with an amount that is no finite number, in folio order.
QString sqliteMirrorPlanNotFinite(YearEndKind kind);
/// The year-end runs that left its rows, as earlierRuns gives them.
RunsStatements sqliteMirrorPlanRuns(YearEndKind kind);
/// The reversal insert of \a kind from that table, dated \a businessDate.
QString sqliteInsertMirrors(YearEndKind kind, const QDate &businessDate);
/// Of the reversal's new rows of \a kind: the number of year-end rows in that table, how many
/// are mirrored by a new row, the sum of the new rows' amounts, and the number of new rows.
/// They are the rows after \a lastRowid, each in the place of its year-end row; without it,
/// the rows of the kind, held to the year-end rows by folio, part and amounts.
QString sqliteMirrorsAgainstPlan(YearEndKind kind, std::optional<qint64> lastRowid);

/// Removes every earlier reversal row of \a kind.
QString yearStartDelete(YearEndKind kind);
/// Writes the mirror of every year-end row of \a kind, dated \a businessDate.
QString yearStartInsert(YearEndKind kind, Engine engine, const QDate &businessDate,
                        ClockColumn clock = ClockColumn::Time);

/// The rows of \a recid by DEPT, ENO and NOTE, as the engine stored them, with the number and
/// sum of each and the number with a SAAT; on SQLite, with \a after, only the rows above that
/// rowid.
QString writtenTexts(int recid, Engine engine, qint64 after = 0);
/// The columns of FOLYOISL as SQL Server's catalogue declares them: name, type, length in
/// characters (-1 for MAX) and collation.
QString sqlServerFolioColumns();
/// The text it binds as SQL Server stores it in a non-Unicode column of \a collation, a name
/// of letters, digits and underscores.
QString sqlServerStoredAs(const QString &collation);
/// Of the folio rows: how many have the part code 'a' in lower case, and how many of those the
/// engine's own comparison takes for 'A'.
QString lowerCaseParts(Engine engine);
/// Three counts: the reservations whose status is 'r' or 'i' in lower case, the folio rows of
/// such reservations, and those of them that the engine's own comparison takes for R or I.
QStringList lowerCaseStatuses(Engine engine);

/// The rows of \a recids for the report: folio, part, amount, IADE, in folio order.
QString reportRows(const QList<int> &recids, Engine engine);
/// The distinct department, its name, document number and description of the rows of
/// \a recids: what a reversal's report names, since its rows carry them.
QString reportTexts(const QList<int> &recids);
