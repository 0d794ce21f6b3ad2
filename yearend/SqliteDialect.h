#pragma once

#include "Dialect.h"

#include <QSet>

/// SQLite's words: dates as ISO text, amounts as REAL, and the plan in temporary tables of the
/// connection. SQLite numbers the rows one insert writes one after another, and counts every
/// row a connection changes and every commit of the others, which lets a run write from the
/// plan the preview made when nothing has changed since.
class SqliteDialect : public Dialect
{
public:
    explicit SqliteDialect(Connection &db);

    QString timeOfDay(ClockColumn clock) const override;

    void checkFolioTable() override;
    bool countsChanges() const override { return true; }
    using Dialect::state;
    std::optional<qint64> commits() override;
    QString state(qint64 commits) override;
    bool hasFolioTriggers() override;

    QStringList planFill(YearEndKind kind) override;
    QString plan(YearEndKind kind) const override;
    QString insertFromPlan(YearEndKind kind, const QDate &day, ClockColumn clock) override;
    QString writtenUnpaired(YearEndKind kind, std::optional<qint64> lastRowid) const override;

    QString earlierCount(int recid) const override;
    RunsStatements earlierRuns(int recid) override;
    void heldFor(const QList<int> &recids, const QString &state) override;
    QString rowsToDelete(int recid) const override;
    QString earlierDelete(int recid) const override;

    QStringList mirrorPlanFill() override;
    QString mirrorPlan(YearEndKind kind) const override;
    QString mirrorPlanFigures(YearEndKind kind) const override;
    QString mirrorPlanNotFinite(YearEndKind kind) const override;
    QString yearStartInsert(YearEndKind kind, const QDate &businessDate, ClockColumn clock) override;
    QString mirrorsUnpaired(YearEndKind kind, std::optional<qint64> lastRowid) const override;

    QString writtenTexts(int recid, qint64 after) const override;
    QString earlierRowsLargest(const QList<int> &recids, int limit) override;
    QString lowerCaseParts() override;
    std::optional<qint64> lastRowid() override;
    QString creditDepartmentCount() const override;
    BoundStatement runCondition(const RunKeys &run) const override;
    std::optional<BoundStatement> writtenTextsAtEnds(const QList<int> &recids,
                                                     const RunKeys &run) override;
    std::optional<BoundStatement> writtenRowsAsWritten(const QList<int> &recids,
                                                       const QList<SharedTexts> &shared,
                                                       const RunKeys &run) override;
    bool partsSurelyInOrder(const QByteArray &before, const QByteArray &after) const override;
    std::optional<QString> partText(const QByteArray &bytes) const override;

    QString changeCount() const override;
    QString folioTriggers() const override;
    QStringList folioChangesStart() const override;
    QString folioChanges() const override;
    QString folioUpdates(int recid, std::optional<qint64> lastRowid) const override;
    QString folioTriggerNames() const override;
    QStringList folioChangesStop() const override;

protected:
    RoomTable findRoomTable() override;
    QString exactly(const QString &column, char letter) const override;
    QString firstRows(const QString &select, const QString &rest, int limit) const override;
    QString folioTableInFolioOrder() const override;

private:
    // Where the last fill of this session put the rows of each RECID whose runs the question
    // names ("FROM …" and " WHERE …"), and the state of the database they hold for, empty
    // where a commit came between.
    QHash<int, QPair<QString, QString>> m_runsFrom;
    QHash<int, QString> m_held;
    // The kind whose plan's copy of the folio rows holds the lower-case part codes too.
    std::optional<YearEndKind> m_lowerCaseIn;
    // Whether the database keeps its texts in UTF-8, read once.
    std::optional<bool> m_utf8;

    // Whether what the last fill read of the rows of \a recid still holds.
    bool held(int recid);
};
