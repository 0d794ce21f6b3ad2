// Texts bound to ODBC statements as UTF-16 of their own length, whatever the driver's own
// character set.

#include "OdbcWide.h"

#include <QSqlDriver>

#ifdef Q_OS_WIN
#include <windows.h> // before ODBC's headers, which use its types
#endif
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <vector>

namespace {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "ODBC's wide characters are UTF-16");

const SQLWCHAR *wide(const QString &text)
{
    return reinterpret_cast<const SQLWCHAR *>(text.utf16());
}

// Every diagnostic record of \a handle, one a line, as the driver wrote them.
QString diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    QStringList lines;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        std::vector<SQLWCHAR> text(1024);
        SQLSMALLINT length = 0;
        const SQLRETURN r = SQLGetDiagRecW(type, handle, record, state, &native, text.data(),
                                           SQLSMALLINT(text.size()), &length);
        if (!SQL_SUCCEEDED(r))
            break;
        lines.append(QString::fromUtf16(reinterpret_cast<const char16_t *>(text.data()),
                                        qMin<qsizetype>(length, qsizetype(text.size()) - 1)));
    }
    return lines.isEmpty() ? QStringLiteral("ODBC sürücüsü bir hata bildirdi") : lines.join(u'\n');
}

// A column of the current row as a text, or null; read in pieces, as long as it is.
bool readValue(SQLHSTMT statement, SQLUSMALLINT column, QVariant *value)
{
    QString text;
    std::vector<SQLWCHAR> buffer(4096);
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN r = SQLGetData(statement, column, SQL_C_WCHAR, buffer.data(),
                                       SQLLEN(buffer.size() * sizeof(SQLWCHAR)), &indicator);
        if (r == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(r))
            return false;
        if (indicator == SQL_NULL_DATA) {
            *value = QVariant();
            return true;
        }
        const qsizetype room = qsizetype(buffer.size()) - 1;
        const qsizetype got = indicator == SQL_NO_TOTAL || indicator / 2 > room
                ? room
                : qsizetype(indicator / 2);
        text += QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer.data()), got);
        if (r == SQL_SUCCESS)
            break;
    }
    *value = text;
    return true;
}

} // namespace

WideOutcome RunWide(const QSqlDatabase &db, const QString &sql, const QStringList &params,
                    const std::function<bool(const QVariantList &)> &row)
{
    WideOutcome outcome;
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt's ODBC driver hands out its connection handle as a SQLHANDLE, a void pointer.
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "SQLHANDLE") != 0
            && qstrcmp(handle.typeName(), "void*") != 0)) {
        outcome.error = QStringLiteral("ODBC bağlantısı açık değil");
        return outcome;
    }
    const SQLHDBC connection = *static_cast<const SQLHANDLE *>(handle.constData());
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement))) {
        outcome.error = diagnostics(SQL_HANDLE_DBC, connection);
        return outcome;
    }
    const auto failed = [&] {
        outcome.error = diagnostics(SQL_HANDLE_STMT, statement);
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
        return outcome;
    };

    if (!SQL_SUCCEEDED(SQLPrepareW(statement, const_cast<SQLWCHAR *>(wide(sql)), SQL_NTS)))
        return failed();
    // The values and their lengths stay where the driver was told they are until it has run.
    const QStringList values = params;
    std::vector<SQLLEN> lengths(size_t(values.size()));
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString &value = values.at(i);
        lengths[size_t(i)] = SQLLEN(value.size() * sizeof(SQLWCHAR));
        // SQL Server's NVARCHAR holds at most 4,000 characters; past that, NVARCHAR(MAX).
        const bool longText = value.size() > 4000;
        if (!SQL_SUCCEEDED(SQLBindParameter(
                    statement, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR,
                    longText ? SQL_WLONGVARCHAR : SQL_WVARCHAR,
                    SQLULEN(qMax<qsizetype>(value.size(), 1)), 0,
                    const_cast<SQLWCHAR *>(wide(value)), lengths[size_t(i)], &lengths[size_t(i)])))
            return failed();
    }
    const SQLRETURN executed = SQLExecute(statement);
    if (!SQL_SUCCEEDED(executed) && executed != SQL_NO_DATA)
        return failed();

    SQLSMALLINT columns = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(statement, &columns)))
        return failed();
    if (columns > 0) {
        QVariantList cells(columns);
        for (;;) {
            const SQLRETURN fetched = SQLFetch(statement);
            if (fetched == SQL_NO_DATA)
                break;
            if (!SQL_SUCCEEDED(fetched))
                return failed();
            for (SQLSMALLINT i = 0; i < columns; ++i) {
                if (!readValue(statement, SQLUSMALLINT(i + 1), &cells[i]))
                    return failed();
            }
            bool more = false;
            try {
                more = row(cells);
            } catch (...) {
                SQLFreeHandle(SQL_HANDLE_STMT, statement);
                throw;
            }
            if (!more)
                break;
        }
    } else {
        SQLLEN changed = 0;
        if (SQL_SUCCEEDED(SQLRowCount(statement, &changed)))
            outcome.changed = changed < 0 ? 0 : changed;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return outcome;
}
