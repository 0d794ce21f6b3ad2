#pragma once

#include "Statements.h"

#include <QString>

// Scripts for the sqlite3 shell that write the same rows as the operations, written for speed
// alone with the benchmark's texts as literals: what the program's statements are measured
// against.

/// The year-end of \a kind on the year-end day, with ODANO in \a room.
QString referenceYearEnd(YearEndKind kind, RoomTable room);

/// The year-start reversal of both kinds on the year-start day.
QString referenceYearStart();
