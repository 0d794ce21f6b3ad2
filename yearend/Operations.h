#pragma once

#include "Statements.h"

#include <QDate>
#include <QString>

#include <functional>

class Connection;

/// The year-end carry-over of one family of folio parts: replaces every earlier row of its
/// kind with one row per open folio part posting its negated balance to \a department, dated
/// \a day. Happens whole or not at all. Throws Failure with the engine's message.
void runYearEnd(Connection &db, YearEndKind kind, const QString &department,
                const QString &documentNo, const QString &description, const QDate &day);

/// The year-start reversal of both families, agency first, each dated by \a businessDate as it
/// reads just before its rows are written. Happens whole or not at all.
/// Throws Failure with the engine's message.
void runYearStart(Connection &db, const std::function<QDate()> &businessDate);
