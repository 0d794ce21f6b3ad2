#pragma once

#include "DemoDatabase.h"

#include <QString>

#include <cstdint>

// A hotel's folio table as the turn of the year finds it, drawn from a seed: folios of 1 to 40
// rows posted all through the year, parts and rooms of every kind the hotel system leaves,
// amounts with four decimals and in foreign currencies, and the earlier rows of the program's
// own kinds among them.

/// Makes the year-end database at \a path, about \a rows folio rows, ODANO in \a room, drawn
/// from \a seed; PTARIH holds 31 December 2026. FOLYOISL has no index on RECID. With
/// \a openPercent, that share of the reservations is in the house or reserved (R or I), as on
/// a hotel full over the turn of the year; without it, about 15%.
void MakeHotelLike(const QString &path, qint64 rows, RoomColumn room, std::uint32_t seed,
                   int openPercent = 0);

/// Turns the year-end database at \a path into the year-start one: the year-end rows of both
/// kinds written by \a yearEndScripts (run by the sqlite3 shell), then the first postings of
/// the new year after them, and PTARIH on 1 January 2027.
void MakeHotelLikeYearStart(const QString &path, const QStringList &yearEndScripts,
                            std::uint32_t seed);
