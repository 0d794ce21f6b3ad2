#pragma once

// What each database engine says differently: every statement, literal and engine-specific
// check of the operations, one class per engine (SQLite, SQL Server, Jet), made once per
// connection.

#include "Connection.h"
#include "Failure.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

/// The two families of folio parts carried over the year boundary: the agency part of each
/// folio (KISINO A) and all its other parts.
enum class YearEndKind { Agency, Extra };

/// The table that holds ODANO, the room number: the hotel system has it in exactly one.
enum class RoomTable { Res, Folyoisl };

/// What the SAAT column of FOLYOISL holds: a time or a date and time, as the hotel system's
/// statements assume, or a text, into which the server's time is written as HH:MM:SS.
enum class ClockColumn { Time, Text };

/// RECID of the rows a year-end run writes for \a kind: 6973 or 6979.
int yearEndRecid(YearEndKind kind);
/// RECID of the rows the year-start reversal writes for \a kind: 6988 or 7988.
int yearStartRecid(YearEndKind kind);

/// A statement and the texts bound to it, in order.
struct BoundStatement
{
    QString sql;
    QStringList params;
};

/// What every row of one RECID holds where a run wrote the same texts into each: DEPT, TARIH,
/// ENO and NOTE, as one of the rows the run wrote of it holds them.
struct SharedTexts
{
    int recid = 0;
    QStringList texts;
};

/// What tells one run's rows from the others of its RECIDs, after its commit.
struct RunKeys
{
    /// On SQLite, the rowids it wrote: above \a after, up to \a through; 0 where unknown.
    qint64 after = 0;
    qint64 through = 0;
    /// Elsewhere, the date it wrote and, unless empty, its department.
    QDate written;
    QString department;
};

/// What the engine declares of a FOLYOISL column the runs write into.
struct FolioColumn
{
    bool text = false;
    bool unicode = false;
    bool fixed = false;
    int length = 0; // in characters; 0 where the column sets no limit
    QString collation;
};

struct FolioColumns
{
    FolioColumn saat;
    FolioColumn dept;
    FolioColumn eno;
    FolioColumn note;

    FolioColumn *named(const QString &name);
};

/// The runs of a set of rows. \c single reads the rows once and gives their number, whether
/// they are all one run, and that run as \c grouped gives it; \c grouped groups them, one row
/// per date, department and texts: TARIH, the first and last SAAT, DEPT, ENO, NOTE, the
/// number of rows and their sum. Where \c single is empty, \c grouped alone is read.
struct RunsStatements
{
    QString single;
    QString grouped;
};

/// The words of one database engine: every statement the operations send, with the literals,
/// hints and checks of that engine, and what it keeps for one session of the connection (the
/// operation's plan in a temporary table, what it read once of the catalogue). Made once per
/// session by Dialect::of; the operations ask it and never the engine's name.
///
/// One algorithm for every engine: one pass over FOLYOISL makes the operation's plan, one row
/// per row to be written, kept where the engine keeps temporary data for the session; the
/// question, the insert, the proof and the record read the plan. The statements the hotel
/// system gives in T-SQL run as they are where they run.
class Dialect : public SessionState
{
public:
    /// The dialect of \a db's engine for its open session, made the first time it is asked
    /// for. Opens the connection when it is closed.
    static Dialect &of(Connection &db);

    using Factory = std::function<std::unique_ptr<Dialect>(Connection &)>;
    /// Makes every dialect with \a factory instead of by the engine, so that a test can stand
    /// one engine's dialect in for another on an SQLite file; an empty one goes back.
    static void setFactoryForTests(Factory factory);

    ~Dialect() override;
    Dialect(const Dialect &) = delete;
    Dialect &operator=(const Dialect &) = delete;

    /// The engine whose words these are.
    Engine engine() const { return m_engine; }
    Connection &connection() const { return m_db; }

    /// Runs a statement that returns no rows, with \a params bound as texts, and returns the
    /// number of rows it changed. Throws Failure with the engine's message.
    int execute(const QString &sql, const QStringList &params = {});
    /// Runs each of \a statements in order.
    void execute(const QStringList &statements);
    /// Hands each row of \a sql to \a row as it is read. Throws Failure with the engine's
    /// message.
    void select(const QString &sql, const std::function<void(const QVariantList &)> &row);
    void select(const QString &sql, const QStringList &params,
                const std::function<void(const QVariantList &)> &row);
    /// The same, for as long as \a row returns true.
    void selectWhile(const QString &sql, const QStringList &params,
                     const std::function<bool(const QVariantList &)> &row);
    /// The first row of \a sql; empty when there is none.
    QVariantList firstRow(const QString &sql);
    /// The first column of the first row of \a sql, as a number.
    qint64 scalar(const QString &sql);

    /// Where ODANO is, read once.
    RoomTable roomTable();
    /// The FOLYOISL columns the runs write into, read once.
    const FolioColumns &folioColumns();
    ClockColumn clockColumn() { return folioColumns().saat.text ? ClockColumn::Text
                                                                : ClockColumn::Time; }

    // The literals

    /// \a day as the engine reads a date in a statement.
    virtual QString dateLiteral(const QDate &day) const;
    /// Whether the date literal follows the short date format of the computer's user.
    virtual bool datesInUsersFormat() const { return false; }
    /// The server's time of day as SAAT takes it.
    virtual QString timeOfDay(ClockColumn clock) const = 0;

    // Checks of the engine itself

    /// Throws Failure when the folio table is one the runs cannot work on.
    virtual void checkFolioTable() {}
    /// Whether the engine counts every row of FOLYOISL that a transaction changes, triggers'
    /// changes included; where not and the table has a trigger, the proof compares the rows of
    /// every kind before and after.
    virtual bool countsChanges() const { return false; }
    /// Where the engine can tell: its count of commits by other connections.
    virtual std::optional<qint64> commits() { return std::nullopt; }
    /// The state of the database on this session, at \a commits: a text that changes with
    /// every change of this connection and every commit of another.
    virtual QString state(qint64 commits)
    {
        Q_UNUSED(commits)
        return {};
    }
    /// The state now; empty where the engine cannot tell.
    QString state();

    // Where the engine counts the changes, the statements that count them

    /// The number of rows changed on this connection so far, triggers' changes included.
    virtual QString changeCount() const { return {}; }
    /// The number of triggers on FOLYOISL.
    virtual QString folioTriggers() const { return {}; }
    /// Counts every row of FOLYOISL inserted, deleted or updated from now on, by the run's
    /// statements or by triggers, and keeps the rowid of each row updated.
    virtual QStringList folioChangesStart() const { return {}; }
    /// The rows of FOLYOISL inserted, deleted and updated since the count started.
    virtual QString folioChanges() const { return {}; }
    /// Of the updates counted: how many there were to rows other than those a run just wrote
    /// of \a recid, and how many of the rows it wrote were updated. The rows written lie above
    /// \a lastRowid; without it, they are the rows of \a recid.
    virtual QString folioUpdates(int recid, std::optional<qint64> lastRowid) const
    {
        Q_UNUSED(recid)
        Q_UNUSED(lastRowid)
        return {};
    }
    /// The names of the triggers on FOLYOISL other than the program's own.
    virtual QString folioTriggerNames() const { return {}; }
    /// Stops the count.
    virtual QStringList folioChangesStop() const { return {}; }
    /// Where the engine does not count the changes: whether FOLYOISL has a trigger, which
    /// could change rows the other checks do not read.
    virtual bool hasFolioTriggers() { return false; }

    // The plan of a year-end run of one kind: one row per folio part it will write, FOLYONO,
    // KISINO, AMOUNT (the negated sum of the part, rounded to the fourth decimal, zero as 0,
    // NULL for a part of NULL amounts alone), NOT_A_NUMBER and NOT_FINITE (1 where a summed
    // amount is no number, or the sum is no finite number; 0 on engines that refuse either),
    // LARGEST (the largest amount of the part's rows, unsigned), and the earlier rows of its
    // kind that the run deletes.

    /// The statements that make the plan of \a kind, in one pass over FOLYOISL.
    virtual QStringList planFill(YearEndKind kind) = 0;
    /// The plan of \a kind as a table to read from.
    virtual QString plan(YearEndKind kind) const = 0;
    /// The plan's number of rows, sum of amounts, number of NULL amounts, of amounts that are
    /// no number, of sums that are no finite number, and of parts whose cents are not sure.
    QString planFigures(YearEndKind kind) const;
    /// At most \a limit of the plan's rows, the largest amount first: folio, part, amount.
    QString planLargest(YearEndKind kind, int limit) const;
    /// The folio of every row of the plan whose \a condition holds, in folio order.
    QString planFolios(YearEndKind kind, const QString &condition) const;
    /// The plan's rows whose cents are not sure: a row or the sum of a trillion or more.
    static QString planBeyondCents();
    /// The year-end insert of \a kind from its plan, dated \a day, its time of day as
    /// \a clock takes it; binds three texts: the department code, the document number, the
    /// description.
    virtual QString insertFromPlan(YearEndKind kind, const QDate &day, ClockColumn clock);
    /// The number of the plan's rows and of the rows of \a kind written that do not pair with
    /// one another by folio, part and amounts: 0 when the run wrote its plan. The rows written
    /// lie after \a lastRowid where the engine numbers them.
    virtual QString writtenUnpaired(YearEndKind kind, std::optional<qint64> lastRowid) const;

    /// The number of folio parts of \a kind that do not balance to zero with the one row of
    /// the kind the run wrote for them, summed again in FOLYOISL.
    QString yearEndUnbalanced(YearEndKind kind) const;

    // The earlier rows a run of RECID recid deletes

    /// Their number.
    virtual QString earlierCount(int recid) const;
    /// Their runs.
    virtual RunsStatements earlierRuns(int recid);
    /// Tells that what the last fill of a plan read of the rows of \a recids holds for the
    /// database's \a state, so that the earlier runs are read from it while that state lasts.
    virtual void heldFor(const QList<int> &recids, const QString &state)
    {
        Q_UNUSED(recids)
        Q_UNUSED(state)
    }
    /// Each of them as the run deletes it, in folio order: FOLYONO, KISINO, TARIH, BORC, DEPT,
    /// ENO, NOTE, IADE, RECID.
    virtual QString rowsToDelete(int recid) const;
    /// Deletes them.
    virtual QString earlierDelete(int recid) const;

    // The plan of the reversal: the year-end rows of both families, each with the amounts of
    // its mirror, and the earlier reversal rows, read in one pass.

    virtual QStringList mirrorPlanFill() = 0;
    /// The year-end rows of \a kind with their mirror's amounts: FOLYONO, KISINO, DEPT, ENO,
    /// NOTE, BORC, MIRROR_BORC, MIRROR_DOVIZTUTAR, TARIH, SAAT.
    virtual QString mirrorPlan(YearEndKind kind) const = 0;
    /// Its number of rows, the sum of the mirrors' amounts, the number of rows with an amount
    /// that is no finite number, and of rows whose cents are not sure.
    virtual QString mirrorPlanFigures(YearEndKind kind) const;
    /// Its rows whose cents are not sure: an amount of a trillion or more.
    static QString mirrorBeyondCents();
    /// The folio of every row of it whose \a condition holds, in folio order.
    QString mirrorPlanFolios(YearEndKind kind, const QString &condition) const;
    /// The folio of every row of it with an amount that is no finite number, in folio order;
    /// empty where the engine holds no such amount.
    virtual QString mirrorPlanNotFinite(YearEndKind kind) const;
    /// At most \a limit of the mirrors of both families, the largest amount first: folio,
    /// part, amount, RECID of the year-end row.
    QString mirrorPlanLargest(int limit) const;
    /// The reversal insert of \a kind, dated \a businessDate, its time of day as \a clock
    /// takes it.
    virtual QString yearStartInsert(YearEndKind kind, const QDate &businessDate, ClockColumn clock) = 0;
    /// The number of year-end rows of \a kind and of the reversal rows written that do not
    /// pair with one another by folio, part and amounts.
    virtual QString mirrorsUnpaired(YearEndKind kind, std::optional<qint64> lastRowid) const;

    // Of any kind

    /// The number of rows of every RECID.
    QString rowsPerRecid() const;
    /// The rows of \a recid by DEPT, ENO and NOTE as the engine stored them, with the number
    /// and sum of each and the number with a SAAT; with \a after, only the rows above it.
    virtual QString writtenTexts(int recid, qint64 after) const;
    /// The highest rowid of FOLYOISL where the engine numbers rows: the rows an insert then
    /// writes come after it.
    virtual std::optional<qint64> lastRowid() { return std::nullopt; }
    /// The number of credit departments (DEPART, TUR A) of the code it binds.
    virtual QString creditDepartmentCount() const;
    /// At most \a limit of the rows of \a recids, the largest amount first: folio, part,
    /// amount, RECID, date, department, document number, description.
    virtual QString earlierRowsLargest(const QList<int> &recids, int limit);
    /// The record of the rows of \a recids: folio, part, department, amount, IADE, date,
    /// document number, description, RECID, time of day, in RECID and folio order.
    /// Only those of \a run, where it is given.
    BoundStatement writtenRows(const QList<int> &recids, const RunKeys &run = {}) const;
    /// Where the engine numbers the rows a run writes: the first and the last row of \a recids
    /// that \a run wrote, the RECID, DEPT, TARIH, ENO and NOTE of each; nothing where it does
    /// not.
    virtual std::optional<BoundStatement> writtenTextsAtEnds(const QList<int> &recids,
                                                             const RunKeys &run);
    /// Where the engine numbers the rows a run writes: the rows of writtenRows() in the order
    /// \a run wrote them, with fewer values to read: folio; part, a text as its UTF-8 bytes
    /// and anything else as NULL; amount; and the kind of the row, 2i where it holds the texts
    /// of \a shared's i-th entry and no IADE, 2i + 1 where it holds them and IADE E, NULL
    /// for any other row. Nothing where the engine does not number the rows, or cannot read
    /// them so.
    virtual std::optional<BoundStatement> writtenRowsAsWritten(const QList<int> &recids,
                                                               const QList<SharedTexts> &shared,
                                                               const RunKeys &run);
    /// Of two part codes as writtenRowsAsWritten() reads them: whether \a before surely comes
    /// first in the order the engine sorts the part column by, whatever its collation.
    virtual bool partsSurelyInOrder(const QByteArray &before, const QByteArray &after) const;
    /// A part code as writtenRowsAsWritten() reads it, as the text the engine reads out of it;
    /// nothing where that is not sure.
    virtual std::optional<QString> partText(const QByteArray &bytes) const;
    /// The rows of \a recids written by \a run for the report: folio, part, amount, IADE,
    /// RECID, in folio order.
    BoundStatement reportRows(const QList<int> &recids, const RunKeys &run) const;
    /// The distinct department, its name, document number and description of the rows of
    /// \a recids.
    QString reportTexts(const QList<int> &recids) const;
    /// What tells the rows \a run wrote from others of their RECIDs: a condition ending in
    /// " AND ", with its parameters; empty where \a run names nothing.
    virtual BoundStatement runCondition(const RunKeys &run) const;

    /// Of the folio rows: how many have the part code 'a' in lower case, and how many of those
    /// the engine's own comparison takes for 'A'.
    virtual QString lowerCaseParts();
    /// Of the reservations: how many have the status 'r', and how many 'i', in lower case.
    QString lowerCaseStatuses() const;
    /// The folio rows of reservations whose status is \a letter in lower case, and those of
    /// them that the engine's own comparison takes for R or I: two statements of one count.
    QStringList lowerCaseStatusRows(char letter) const;

    /// Throws Failure naming the text when the engine would store \a text otherwise in
    /// \a column; nothing on engines that store every letter.
    virtual void checkStoredAs(const QString &label, const QString &columnName,
                               const QString &text, const FolioColumn &column);

protected:
    Dialect(Connection &db, Engine engine);

    /// \a sql as it goes to the engine, \a params bound to it: a test's stand-in puts it in
    /// another engine's words.
    virtual QString sent(const QString &sql, const QStringList &params) const
    {
        Q_UNUSED(params)
        return sql;
    }
    /// The engine's \a failure as the operator and IT read it: where the engine has a failure
    /// of its own that asks for something of them, what that is.
    virtual Failure explained(const Failure &failure) const { return failure; }

    virtual RoomTable findRoomTable() { return RoomTable::Res; }
    virtual FolioColumns readFolioColumns();

    /// The table hint of every read of the hotel's tables.
    virtual QString tableHint() const { return {}; }
    /// The count of rows where \a condition holds.
    virtual QString countWhen(const QString &condition) const;
    /// 'E' where \a amount is above zero, else NULL.
    virtual QString iadeWhenPositive(const QString &amount) const;
    /// The negated sum of \a amount over a group, rounded to the fourth decimal, zero as 0.
    virtual QString negatedSum(const QString &amount) const;
    /// ODANO does not begin with G; false for a NULL ODANO.
    virtual QString notGuestRoom() const;
    /// \a column holds exactly the lower-case letter \a letter, whatever the collation; false
    /// for NULL.
    virtual QString exactly(const QString &column, char letter) const = 0;
    /// The first \a limit rows of \a select, which starts with SELECT, ordered by \a rest.
    virtual QString firstRows(const QString &select, const QString &rest, int limit) const;
    /// FOLYOISL for reading the rows of a few kinds in folio order.
    virtual QString folioTableInFolioOrder() const { return QStringLiteral("FOLYOISL"); }

    /// The part condition of \a kind on the folio rows F.
    static QString partOf(YearEndKind kind);
    /// The folio rows a year-end run of \a kind sums, the rows of its own kind left out, as
    /// "FROM … WHERE …": a folio row counts once, however many open reservations share its
    /// folio number.
    QString yearEndSource(YearEndKind kind) const;
    /// The runs of the rows of \a from that \a where selects, grouped.
    static QString runsOf(const QString &from, const QString &where);
    static QString recidList(const QList<int> &recids);
    /// The number of rows of \a planned, with their \a amount and \a currencyAmount, and of
    /// the rows of \a recid that do not pair with one another by folio, part and amounts.
    static QString unpaired(const QString &planned, const QString &amount,
                            const QString &currencyAmount, int recid);

private:
    Connection &m_db;
    Engine m_engine;
    std::optional<RoomTable> m_room;
    std::optional<FolioColumns> m_columns;
};
