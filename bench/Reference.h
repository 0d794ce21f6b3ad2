#pragma once

#include "Dialect.h"

#include <QString>

// Scripts for the sqlite3 shell that write the same rows as the operations, written for speed
// alone with the benchmark's texts as literals, independent of the program's statements: what
// the program is measured against.

/// The year-end of \a kind on the year-end day, with ODANO in \a room: FOLYOISL joined with
/// the list of open folios.
QString referenceYearEnd(YearEndKind kind, RoomTable room);
/// The same, the folio looked up with IN in the open reservations.
QString referenceYearEndIn(YearEndKind kind, RoomTable room);
/// The same, the folio looked up in a temporary table of the open folios keyed by folio.
QString referenceYearEndKeyed(YearEndKind kind, RoomTable room);

/// The year-start reversal of both kinds on the year-start day: each kind's plain delete and
/// INSERT … SELECT … WHERE RECID = ….
QString referenceYearStart();
