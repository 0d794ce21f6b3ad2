#pragma once

#include <QMap>
#include <QString>

/// \a value as it may stand in an OLE DB connection string. Ordinary values are returned as
/// they are; one holding ';', '=', a quote, or blanks at either end is quoted, so that it
/// cannot end its attribute and start another.
QString QuoteOleDbValue(const QString &value);

/// The Jet connection string of the database file \a file, as the hotel system builds it.
QString JetConnectionString(const QString &file);

/// The attributes of an OLE DB connection string, keyed by name in lower case; quoted values
/// are unquoted. Throws Failure for a quote that is never closed.
QMap<QString, QString> ParseOleDbString(const QString &connectionString);

/// How a driver reads a braced value of its connection string.
enum class OdbcBraces {
    /// The ODBC rule: a '}' inside the braces is doubled.
    Doubled,
    /// FreeTDS: the value runs to the first "}" followed by ';' or the end, taken as it stands.
    FreeTds
};

/// \a value as it may stand in an ODBC connection string: braced when it holds characters
/// that would end or confuse its attribute, so that the driver reads it back as written.
/// Throws Failure for a value that \a braces cannot carry.
QString QuoteOdbcValue(const QString &value, OdbcBraces braces = OdbcBraces::Doubled);
