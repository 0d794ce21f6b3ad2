#pragma once

#include <QString>

#include <functional>

class Connection;

/// How a rehearsal ended: the program's exit code.
enum class RehearsalResult {
    /// Every step ran and every check held.
    Held = 0,
    /// A step failed: a statement, a check of its proof, its report or its log entry.
    Failed = 1,
    /// It could not start: the settings, the connection, the business date or the credit
    /// department could not be read.
    NotStarted = 2,
};

/// Runs the whole cycle on \a db as the real runs will, inside one transaction that is always
/// rolled back: the agency year-end and the extra year-end dated with yearEndDay(), then the
/// reversal of the rows they wrote dated the day after, each with its preview, statements and
/// proof, the proof reading those days as the business date. Credits \a department, or the
/// first department of type A when it is empty, with the window's description and document
/// number. Writes each step's report, marked as a rehearsal, and a log entry beside the
/// program, and hands \a print one line at a time: what the business date must be, and for
/// each step its figures, its checks and the time it took. Throws nothing.
RehearsalResult RunRehearsal(Connection &db, const QString &department,
                             const std::function<void(const QString &)> &print);
