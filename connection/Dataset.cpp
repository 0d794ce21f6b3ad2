#include "Dataset.h"

#include "Connection.h"
#include "Failure.h"

#include <QSqlError>
#include <QSqlQuery>

#include <limits>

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
    m_columns = m_fields.count();
    while (query.next()) {
        for (int i = 0; i < m_columns; ++i) {
            const QVariant v = query.value(i);
            if (!v.isNull() && v.metaType().id() == QMetaType::QString) {
                const QString text = v.toString();
                if (m_text.size() + text.size() <= std::numeric_limits<qint32>::max()) {
                    m_cells.append({ qint32(m_text.size()), qint32(text.size()) });
                    m_text.append(text);
                    continue;
                }
            }
            m_cells.append({ qint32(m_others.size()), -1 });
            m_others.append(v);
        }
    }
    if (query.lastError().isValid()) {
        const Failure failure = m_connection->failure(query.lastError());
        clearValues();
        throw failure;
    }
    m_active = true;
    m_current = recordCount() == 0 ? -1 : 0;
    emit reset();
}

void Dataset::close()
{
    const bool wasActive = m_active;
    m_active = false;
    clearValues();
    m_fields.clear();
    m_current = -1;
    if (wasActive)
        emit reset();
}

void Dataset::clearValues()
{
    m_columns = 0;
    m_cells.clear();
    m_text.clear();
    m_others.clear();
}

void Dataset::setRecNo(int row)
{
    const int current = row >= 0 && row < recordCount() ? row : -1;
    if (current == m_current)
        return;
    m_current = current;
    emit currentChanged();
}

bool Dataset::locate(const QString &field, const QString &value)
{
    for (int row = 0; row < recordCount(); ++row) {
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
    if (row < 0 || row >= recordCount())
        return {};
    const Cell cell = m_cells.at(qsizetype(row) * m_columns + index);
    return cell.length < 0 ? m_others.at(cell.start)
                           : QVariant(m_text.mid(cell.start, cell.length));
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
