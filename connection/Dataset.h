#pragma once

#include <QDateTime>
#include <QObject>
#include <QSqlRecord>
#include <QVariant>
#include <QVector>

class Connection;

/// A read-only query on a Connection with a static cursor: opening it runs the statement and
/// fetches every row, so it holds nothing open in the engine afterwards.
class Dataset : public QObject
{
    Q_OBJECT

public:
    explicit Dataset(Connection *connection, QObject *parent = nullptr);

    void setSQL(const QString &sql) { m_sql = sql; }
    QString sql() const { return m_sql; }

    /// Runs the statement, opening the connection first when it is closed; the first row
    /// becomes current. Throws Failure with the engine's message; the dataset stays closed then.
    void open();
    void close();
    bool active() const { return m_active; }

    int recordCount() const { return m_columns ? int(m_cells.size() / m_columns) : 0; }
    /// Index of the current row, or -1 when there is none.
    int recNo() const { return m_current; }
    void setRecNo(int row);
    /// Makes the first row whose \a field reads as \a value current; false when there is none.
    bool locate(const QString &field, const QString &value);

    /// The named field of the current row as text; empty when there is no current row or the
    /// value is null. Throws Failure for a field the statement does not return.
    QString fieldAsString(const QString &name) const;
    /// The named field of row \a row as text.
    QString fieldAsString(int row, const QString &name) const;
    /// The named field of the current row as a date-time. A null value, or no current row,
    /// reads as day 0 of the platform's calendar, 30 December 1899. Throws Failure for a value
    /// that is no date.
    QDateTime fieldAsDateTime(const QString &name) const;

signals:
    /// Opened or closed: the rows are new.
    void reset();
    /// Another row became current.
    void currentChanged();

private:
    void clearValues();
    int fieldIndex(const QString &name) const;
    QVariant value(int row, const QString &name) const;

    Connection *m_connection;
    QString m_sql;
    bool m_active = false;
    QSqlRecord m_fields;
    // Every value, row after row. Texts, nearly every value a hotel's lists hold, are kept
    // in one pool rather than one allocation each: a hotel with a hundred thousand
    // departments opens its window without a hundred thousand small blocks of memory.
    struct Cell
    {
        qint32 start; // in m_text; for any other value, its index in m_others
        qint32 length; // -1: any other value
    };
    int m_columns = 0;
    QVector<Cell> m_cells;
    QString m_text;
    QVector<QVariant> m_others;
    int m_current = -1;
};
