#pragma once

#include "Connection.h"

#include <QDate>
#include <QString>

/// The two families of folio parts carried over the year boundary: the agency part of each
/// folio (KISINO A) and all its other parts.
enum class YearEndKind { Agency, Extra };

/// The table that holds ODANO, the room number: the hotel system has it in exactly one.
enum class RoomTable { Res, Folyoisl };

/// RECID of the rows a year-end run writes for \a kind: 6973 or 6979.
int yearEndRecid(YearEndKind kind);
/// RECID of the rows the year-start reversal writes for \a kind: 6988 or 7988.
int yearStartRecid(YearEndKind kind);

/// Removes every earlier year-end row of \a kind.
QString yearEndDelete(YearEndKind kind);
/// Posts the negated balance of every open folio part of \a kind to the credit department,
/// dated \a day. Binds three texts: the department code, the document number, the description.
/// SQLite's statements name the table of ODANO, \a room; the others let the engine find it.
QString yearEndInsert(YearEndKind kind, Engine engine, const QDate &day,
                      RoomTable room = RoomTable::Res);

/// What a year-end run of \a kind will write: one row of the number of folio parts and the
/// sum of their amounts.
QString yearEndPlan(YearEndKind kind, Engine engine, RoomTable room = RoomTable::Res);
/// The folio numbers whose summed amounts hold something other than a number, which SQLite
/// would sum silently as part of it; empty for engines with typed columns.
QString yearEndNonNumeric(YearEndKind kind, Engine engine, RoomTable room = RoomTable::Res);
/// The number of folio parts of \a kind that do not balance to zero with the one row the
/// year-end run wrote for them.
QString yearEndUnbalanced(YearEndKind kind, Engine engine, RoomTable room = RoomTable::Res);
/// The number and sum of the rows of \a recid.
QString rowsOfRecid(int recid);
/// The number of rows of every RECID.
QString rowsPerRecid();
/// The number of year-end rows of \a kind without exactly one mirror among the reversal rows,
/// and of reversal rows without one.
QString yearStartUnmatched(YearEndKind kind);
/// On SQLite, after a reversal of \a kind whose new rows follow \a lastRowid: the number of
/// year-end rows, how many are mirrored by the new row in their place, the sum of the new
/// rows' amounts, and the number of new rows.
QString sqliteMirrorsInOrder(YearEndKind kind, qint64 lastRowid);
/// The record of the rows of \a recids: folio, part, department, amount, IADE, date.
QString writtenRows(const QList<int> &recids);

// SQLite keeps the plan of a year-end run in a temporary table of the connection: read once
// for the preview, written from by the insert, and checked against what was written.

/// SQLite's number of rows changed on this connection so far, triggers' changes included.
QString sqliteChangeCount();
/// SQLite's count of commits by other connections to the database file.
QString sqliteDataVersion();
/// The highest rowid of FOLYOISL: the rows an insert then writes come after it.
QString sqliteLastFolioRowid();

/// Creates the plan table of \a kind when the connection has none.
QString sqlitePlanCreate(YearEndKind kind);
/// Empties the plan table and fills it with one row per folio part to be written: folio,
/// part, amount, and whether a summed amount was not a number.
QStringList sqlitePlanFill(YearEndKind kind, RoomTable room);
/// Whether RES has an ODANO column, on SQLite: one row, 1 or 0.
QString sqliteRoomInRes();
/// The plan's number of rows, sum of amounts and number of parts with an amount that is no
/// number.
QString sqlitePlanFigures(YearEndKind kind);
/// The folios of the plan with an amount that is no number.
QString sqlitePlanNonNumeric(YearEndKind kind);
/// The year-end insert of \a kind from its plan; binds the same three texts.
QString sqliteInsertFromPlan(YearEndKind kind, const QDate &day);
/// Of the rows after \a lastRowid: how many, how many are the row of their plan entry, and
/// the sum of their amounts.
QString sqliteWrittenAgainstPlan(YearEndKind kind, qint64 lastRowid);

/// Removes every earlier reversal row of \a kind.
QString yearStartDelete(YearEndKind kind);
/// Writes the mirror of every year-end row of \a kind, dated \a businessDate.
QString yearStartInsert(YearEndKind kind, Engine engine, const QDate &businessDate);

/// The rows of \a recids for the report: folio, part, amount, IADE, in folio order.
QString reportRows(const QList<int> &recids);
/// The distinct department, its name, document number and description of the rows of
/// \a recids: what a reversal's report names, since its rows carry them.
QString reportTexts(const QList<int> &recids);
