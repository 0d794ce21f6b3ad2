#pragma once

#include <QString>

// What an operation must have written, computed in plain C++ from the rows of the database as
// it was, without SQL beyond reading every row: the benchmark's own yardstick for the rows that
// the program and the shell's statements write.

enum class OracleRun { Agency, Extra, Reversal };

/// Fails, naming the first rows that differ, unless \a after holds exactly the rows that
/// \a run must have written on \a before, with the benchmark's texts (credit department KRD,
/// document number YY, description "Devir Tutarı") and days (31 December 2026, 1 January
/// 2027), and every other row of \a before unchanged. Returns the number of rows written.
qint64 CheckAgainstOracle(OracleRun run, const QString &before, const QString &after);
