#pragma once

#include <QDate>
#include <QString>

/// Where ODANO, the room number, lives: the hotel system has it in exactly one of the tables.
enum class RoomColumn { InRes, InFolyoisl };

/// Creates an SQLite file at \a path with the hotel system's tables the program relies on,
/// PTARIH holding \a businessDate and nothing else. Throws Failure when the file exists or
/// cannot be made.
void CreateHotelDatabase(const QString &path, RoomColumn room, const QDate &businessDate);

/// Fills the database at \a path with a small believable hotel: departments, reservations in
/// several states, guest and G rooms, and folios with agency and other parts.
void FillDemoHotel(const QString &path, RoomColumn room);

/// Writes Database.Ini in \a dir so the program opens the database file \a relativePath (with
/// Windows separators) as the hotel system would, in its own code page and line ends.
void WriteDemoSettings(const QString &dir, const QString &relativePath);
