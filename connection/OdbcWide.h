#pragma once

#include <QSqlDatabase>
#include <QStringList>
#include <QVariantList>

#include <functional>

/// What a statement run by RunWide left: its error, in the driver's words, or the number of
/// rows it changed.
struct WideOutcome
{
    QString error;
    qint64 changed = 0;
};

/// Runs \a sql on the ODBC connection of \a db with \a params bound as UTF-16 texts of their
/// own length, and hands each row it returns to \a row, every value a text or null, for as
/// long as \a row returns true. Qt 6.4's ODBC driver binds texts in eight bits to FreeTDS,
/// which converts them on the client to the database's code page (a letter that page lacks
/// fails the statement there, even for an NVARCHAR column), and to every other driver with the
/// terminating NUL counted in the length, which the server stores as the text's last character.
WideOutcome RunWide(const QSqlDatabase &db, const QString &sql, const QStringList &params,
                    const std::function<bool(const QVariantList &)> &row);
