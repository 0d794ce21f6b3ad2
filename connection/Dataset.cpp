#include "Dataset.h"

#include "Connection.h"
#include "Failure.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

const QDateTime DayZero(QDate(1899, 12, 30), QTime(0, 0));

QDateTime parseDateTime(const QString &text)
{
    for (const QString &format :
         { QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
           QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"), QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
           QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy-MM-dd") }) {
        const QDateTime value = QDateTime::fromString(text, format);
        if (value.isValid())
            return value;
    }
    return {};
}

} // namespace

Dataset::Dataset(Connection *connection, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
{
}

void Dataset::open()
{
    close();
    m_connection->open();
    QSqlQuery query(m_connection->database());
    query.setForwardOnly(true);
    if (!query.exec(m_sql))
        throw m_connection->failure(query.lastError());
    m_fields = query.record();
    const int columns = m_fields.count();
    while (query.next()) {
        QVector<QVariant> row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row.append(query.value(i));
        m_rows.append(row);
    }
    if (query.lastError().isValid()) {
        const Failure failure = m_connection->failure(query.lastError());
        m_rows.clear();
        throw failure;
    }
    m_active = true;
    m_current = m_rows.isEmpty() ? -1 : 0;
    emit reset();
}

void Dataset::close()
{
    const bool wasActive = m_active;
    m_active = false;
    m_rows.clear();
    m_fields.clear();
    m_current = -1;
    if (wasActive)
        emit reset();
}

void Dataset::setRecNo(int row)
{
    const int current = row >= 0 && row < m_rows.size() ? row : -1;
    if (current == m_current)
        return;
    m_current = current;
    emit currentChanged();
}

bool Dataset::locate(const QString &field, const QString &value)
{
    for (int row = 0; row < m_rows.size(); ++row) {
        if (fieldAsString(row, field) == value) {
            setRecNo(row);
            return true;
        }
    }
    return false;
}

int Dataset::fieldIndex(const QString &name) const
{
    const int index = m_fields.indexOf(name);
    if (index < 0)
        throw Failure(QStringLiteral("Sorguda '%1' alanı yok").arg(name));
    return index;
}

QVariant Dataset::value(int row, const QString &name) const
{
    if (!m_active)
        return {};
    const int index = fieldIndex(name);
    if (row < 0 || row >= m_rows.size())
        return {};
    return m_rows.at(row).at(index);
}

QString Dataset::fieldAsString(int row, const QString &name) const
{
    const QVariant v = value(row, name);
    return v.isNull() ? QString() : v.toString();
}

QString Dataset::fieldAsString(const QString &name) const
{
    return fieldAsString(m_current, name);
}

QDateTime Dataset::fieldAsDateTime(const QString &name) const
{
    const QVariant v = value(m_current, name);
    if (v.isNull())
        return DayZero;
    switch (v.metaType().id()) {
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QDate:
        return v.toDate().startOfDay();
    default:
        break;
    }
    const QString text = v.toString().trimmed();
    const QDateTime parsed = parseDateTime(text);
    if (!parsed.isValid())
        throw Failure(QStringLiteral("'%1' alanındaki '%2' bir tarih değil").arg(name, text));
    return parsed;
}
