#pragma once

#include "Connection.h"

#include <QDate>
#include <QString>

/// The two families of folio parts carried over the year boundary: the agency part of each
/// folio (KISINO A) and all its other parts.
enum class YearEndKind { Agency, Extra };

/// RECID of the rows a year-end run writes for \a kind: 6973 or 6979.
int yearEndRecid(YearEndKind kind);
/// RECID of the rows the year-start reversal writes for \a kind: 6988 or 7988.
int yearStartRecid(YearEndKind kind);

/// Removes every earlier year-end row of \a kind.
QString yearEndDelete(YearEndKind kind);
/// Posts the negated balance of every open folio part of \a kind to the credit department,
/// dated \a day. Binds three texts: the department code, the document number, the description.
QString yearEndInsert(YearEndKind kind, Engine engine, const QDate &day);

/// Removes every earlier reversal row of \a kind.
QString yearStartDelete(YearEndKind kind);
/// Writes the mirror of every year-end row of \a kind, dated \a businessDate.
QString yearStartInsert(YearEndKind kind, Engine engine, const QDate &businessDate);
