#pragma once

#include <QString>

/// Decodes the hotel system's stored SQL Server password: groups of three decimal digits,
/// each a character code less the configured offset, in reverse order of the characters.
/// Throws Failure("'<group>' is not a valid integer value") for a group that is not a number.
QString SifreDecode(const QString &sifre);
