#pragma once

#include "Dialect.h"

#include <QSet>

/// SQL Server's words, T-SQL as the hotel system writes it: every read of the hotel's tables
/// with NOLOCK, the date literal month first, and the plan in temporary tables of the session
/// (#). The engine numbers no rows and tells no state of the data, so a run makes its plan
/// again inside its transaction.
class SqlServerDialect : public Dialect
{
public:
    explicit SqlServerDialect(Connection &db);

    QString timeOfDay(ClockColumn clock) const override;

    QStringList planFill(YearEndKind kind) override;
    QString plan(YearEndKind kind) const override;

    QString earlierCount(int recid) const override;
    RunsStatements earlierRuns(int recid) override;
    QString rowsToDelete(int recid) const override;
    QString earlierRowsLargest(const QList<int> &recids, int limit) override;

    QStringList mirrorPlanFill() override;
    QString mirrorPlan(YearEndKind kind) const override;
    QString yearStartInsert(YearEndKind kind, const QDate &businessDate, ClockColumn clock) override;

    bool hasFolioTriggers() override;
    void checkStoredAs(const QString &label, const QString &columnName, const QString &text,
                       const FolioColumn &column) override;

    /// The columns of FOLYOISL as the catalogue declares them: name, type, length in
    /// characters (-1 for MAX) and collation.
    static QString folioColumnsStatement();

protected:
    FolioColumns readFolioColumns() override;
    QString tableHint() const override;
    QString exactly(const QString &column, char letter) const override;

private:
    // Where the earlier rows of a RECID were copied to by the last fill of this session:
    // "FROM …" and " WHERE …", and the two together.
    QPair<QString, QString> earlierFrom(int recid) const;
    QString earlierSource(int recid) const;

    QHash<int, QPair<QString, QString>> m_earlier;
};
