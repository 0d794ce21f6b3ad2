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

/// \a value as it may stand in an ODBC connection string: braced when it holds characters
/// that would end or confuse its attribute.
QString QuoteOdbcValue(const QString &value);
