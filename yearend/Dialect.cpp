// What every engine's statements share, and the runner that sends them.

#include "Dialect.h"

#include "Dates.h"
#include "Failure.h"
#include "JetDialect.h"
#include "SqlServerDialect.h"
#include "SqliteDialect.h"

#include <QSqlField>
#include <QSqlRecord>

int yearEndRecid(YearEndKind kind)
{
    return kind == YearEndKind::Agency ? 6973 : 6979;
}

int yearStartRecid(YearEndKind kind)
{
    return kind == YearEndKind::Agency ? 6988 : 7988;
}

FolioColumn *FolioColumns::named(const QString &name)
{
    const QString upper = name.toUpper();
    return upper == QStringLiteral("SAAT") ? &saat
            : upper == QStringLiteral("DEPT") ? &dept
            : upper == QStringLiteral("ENO")  ? &eno
            : upper == QStringLiteral("NOTE") ? &note
                                               : nullptr;
}

namespace {

Dialect::Factory &factoryForTests()
{
    static Dialect::Factory factory;
    return factory;
}

} // namespace

Dialect &Dialect::of(Connection &db)
{
    db.open();
    if (auto *dialect = dynamic_cast<Dialect *>(db.sessionState()))
        return *dialect;
    std::unique_ptr<Dialect> made;
    if (factoryForTests()) {
        made = factoryForTests()(db);
    } else {
        switch (db.engine()) {
        case Engine::SqlServer:
            made = std::make_unique<SqlServerDialect>(db);
            break;
        case Engine::Jet:
            made = std::make_unique<JetDialect>(db);
            break;
        case Engine::Sqlite:
            made = std::make_unique<SqliteDialect>(db);
            break;
        case Engine::None:
            throw Failure(QStringLiteral("Veri tabanı bağlantısı açık değil"));
        }
    }
    Dialect &dialect = *made;
    db.setSessionState(std::move(made));
    return dialect;
}

void Dialect::setFactoryForTests(Factory factory)
{
    factoryForTests() = std::move(factory);
}

Dialect::Dialect(Connection &db, Engine engine)
    : m_db(db)
    , m_engine(engine)
{
}

Dialect::~Dialect() = default;

int Dialect::execute(const QString &sql, const QStringList &params)
{
    try {
        return m_db.execute(sent(sql, params), params);
    } catch (const Failure &failure) {
        throw explained(failure);
    }
}

void Dialect::execute(const QStringList &statements)
{
    for (const QString &sql : statements)
        execute(sql);
}

void Dialect::select(const QString &sql, const std::function<void(const QVariantList &)> &row)
{
    select(sql, {}, row);
}

void Dialect::select(const QString &sql, const QStringList &params,
                     const std::function<void(const QVariantList &)> &row)
{
    selectWhile(sql, params, [&row](const QVariantList &values) {
        row(values);
        return true;
    });
}

void Dialect::selectWhile(const QString &sql, const QStringList &params,
                          const std::function<bool(const QVariantList &)> &row)
{
    try {
        m_db.selectWhile(sent(sql, params), params, row);
    } catch (const Failure &failure) {
        throw explained(failure);
    }
}

QVariantList Dialect::firstRow(const QString &sql)
{
    QVariantList result;
    select(sql, [&](const QVariantList &row) {
        if (result.isEmpty())
            result = row;
    });
    return result;
}

qint64 Dialect::scalar(const QString &sql)
{
    return firstRow(sql).value(0).toLongLong();
}

QString Dialect::state()
{
    const std::optional<qint64> now = commits();
    return now ? state(*now) : QString();
}

RoomTable Dialect::roomTable()
{
    if (!m_room)
        m_room = findRoomTable();
    return *m_room;
}

const FolioColumns &Dialect::folioColumns()
{
    if (!m_columns)
        m_columns = readFolioColumns();
    return *m_columns;
}

FolioColumns Dialect::readFolioColumns()
{
    // What an ODBC driver declares, in ODBC's SQL types: CHAR, VARCHAR, LONGVARCHAR, WCHAR,
    // WVARCHAR, WLONGVARCHAR. Qt's SQLite driver declares nothing, and SQLite stores any text
    // in any column.
    enum : int { Char = 1, VarChar = 12, LongVarChar = -1, WChar = -8, WVarChar = -9,
                 WLongVarChar = -10 };
    // A text longer than this is a long text (memo): no typed text reaches its limit.
    constexpr int LongText = 1000000;
    FolioColumns columns;
    if (m_db.database().driverName() != QStringLiteral("QODBC"))
        return columns;
    const QSqlRecord record = m_db.database().record(QStringLiteral("FOLYOISL"));
    for (int i = 0; i < record.count(); ++i) {
        FolioColumn *column = columns.named(record.fieldName(i));
        if (!column)
            continue;
        const QSqlField field = record.field(i);
        const int type = field.typeID();
        column->text = type == Char || type == VarChar || type == LongVarChar || type == WChar
                || type == WVarChar || type == WLongVarChar;
        column->unicode = type == WChar || type == WVarChar || type == WLongVarChar;
        column->fixed = type == Char || type == WChar;
        if (column->text && type != LongVarChar && type != WLongVarChar && field.length() > 0
            && field.length() < LongText)
            column->length = field.length();
    }
    return columns;
}

void Dialect::checkStoredAs(const QString &, const QString &, const QString &,
                            const FolioColumn &)
{
}

QString Dialect::dateLiteral(const QDate &day) const
{
    return SQLGetDate(day, m_engine);
}

QString Dialect::countWhen(const QString &condition) const
{
    return QStringLiteral("SUM(CASE WHEN %1 THEN 1 ELSE 0 END)").arg(condition);
}

QString Dialect::iadeWhenPositive(const QString &amount) const
{
    return QStringLiteral("CASE WHEN %1 > 0 THEN 'E' ELSE NULL END").arg(amount);
}

QString Dialect::negatedSum(const QString &amount) const
{
    // Every engine writes the same amount for the same part: its sum rounded to the four
    // decimals of the hotel system's money columns, so that a part of binary fractions that
    // sums a hair off zero writes 0, and 0 minus it, so that zero is written as 0, not -0.
    return QStringLiteral("0 - ROUND(SUM(%1), 4)").arg(amount);
}

QString Dialect::notGuestRoom() const
{
    return QStringLiteral("ODANO NOT LIKE 'G%'");
}

QString Dialect::firstRows(const QString &select, const QString &rest, int limit) const
{
    return QStringLiteral("SELECT TOP %1%2 %3").arg(limit).arg(select.mid(6), rest);
}

QString Dialect::partOf(YearEndKind kind)
{
    return kind == YearEndKind::Agency ? QStringLiteral("F.KISINO = 'A'")
                                       : QStringLiteral("F.KISINO <> 'A'");
}

QString Dialect::yearEndSource(YearEndKind kind) const
{
    // ODANO stands unqualified in the subquery, so it is found in RES or else in FOLYOISL.
    return QStringLiteral("FROM FOLYOISL AS F%1 WHERE %2 AND (F.RECID IS NULL OR F.RECID <> %3) "
                          "AND EXISTS (SELECT 1 FROM RES AS R%1 WHERE R.KNO = F.FOLYONO "
                          "AND R.DURUM IN ('R', 'I') AND %4)")
            .arg(tableHint(), partOf(kind))
            .arg(yearEndRecid(kind))
            .arg(notGuestRoom());
}

QString Dialect::runsOf(const QString &from, const QString &where)
{
    // By date first, then the time of day: last year's run before this year's.
    return QStringLiteral("SELECT TARIH, MIN(SAAT), DEPT, ENO, [NOTE], COUNT(*), "
                          "SUM(BORC) FROM %1%2 GROUP BY TARIH, DEPT, ENO, [NOTE] "
                          "ORDER BY TARIH, MIN(SAAT)")
            .arg(from, where);
}

QString Dialect::recidList(const QList<int> &recids)
{
    QStringList numbers;
    for (const int recid : recids)
        numbers.append(QString::number(recid));
    return numbers.join(QStringLiteral(", "));
}

QString Dialect::planBeyondCents()
{
    // A double holds about sixteen digits: from a trillion on, an amount's cents are no longer
    // sure, in a row or in a sum.
    // ABS in brackets: not every reader of Access SQL takes a comparison that begins with a
    // function's call inside IIF.
    return QStringLiteral("(P.LARGEST >= 1000000000000 OR (ABS(P.AMOUNT)) >= 1000000000000)");
}

QString Dialect::planFigures(YearEndKind kind) const
{
    return QStringLiteral("SELECT COUNT(*), SUM(P.AMOUNT), %1, %2, %3, %4 FROM %5 AS P")
            .arg(countWhen(QStringLiteral("P.AMOUNT IS NULL")),
                 countWhen(QStringLiteral("P.NOT_A_NUMBER = 1")),
                 countWhen(QStringLiteral("P.NOT_FINITE = 1")), countWhen(planBeyondCents()),
                 plan(kind));
}

QString Dialect::planLargest(YearEndKind kind, int limit) const
{
    return firstRows(QStringLiteral("SELECT P.FOLYONO, P.KISINO, P.AMOUNT"),
                     QStringLiteral("FROM %1 AS P ORDER BY ABS(P.AMOUNT) DESC, P.FOLYONO, "
                                    "P.KISINO")
                             .arg(plan(kind)),
                     limit);
}

QString Dialect::planFolios(YearEndKind kind, const QString &condition) const
{
    return QStringLiteral("SELECT P.FOLYONO FROM %1 AS P WHERE %2 ORDER BY P.FOLYONO, P.KISINO")
            .arg(plan(kind), condition);
}

QString Dialect::insertFromPlan(YearEndKind kind, const QDate &day, ClockColumn clock)
{
    return QStringLiteral("INSERT INTO FOLYOISL (FOLYONO, ILKKNO, TARIH, SAAT, KISINO, DEPT, ENO, "
                          "[NOTE], IADE, BORC, DOVIZKODU, DOVIZTUTAR, GELIRGRUBU, RECID, YETKILI) "
                          "SELECT P.FOLYONO, P.FOLYONO, %1, %2, P.KISINO, ?, ?, ?, %3, P.AMOUNT, "
                          "'TL', P.AMOUNT, '', %4, 'Sistm' FROM %5 AS P")
            .arg(dateLiteral(day), timeOfDay(clock),
                 iadeWhenPositive(QStringLiteral("P.AMOUNT")))
            .arg(yearEndRecid(kind))
            .arg(plan(kind));
}

QString Dialect::unpaired(const QString &planned, const QString &amount,
                          const QString &currencyAmount, int recid)
{
    // What should be written and the rows of \a recid, which after the kind's delete are the
    // new ones, as two sides of one count by folio, part and amounts, where a pair cancels out.
    return QStringLiteral("SELECT COUNT(*) FROM (SELECT U.FOLYONO FROM (SELECT P.FOLYONO, "
                          "P.KISINO, P.%2 AS B, P.%3 AS D, 1 AS SIDE FROM %1 AS P "
                          "UNION ALL SELECT W.FOLYONO, W.KISINO, W.BORC, W.DOVIZTUTAR, -1 "
                          "FROM FOLYOISL AS W WHERE W.RECID = %4) AS U GROUP BY U.FOLYONO, "
                          "U.KISINO, U.B, U.D HAVING SUM(U.SIDE) <> 0) AS X")
            .arg(planned, amount, currencyAmount)
            .arg(recid);
}

QString Dialect::writtenUnpaired(YearEndKind kind, std::optional<qint64>) const
{
    return unpaired(plan(kind), QStringLiteral("AMOUNT"), QStringLiteral("AMOUNT"),
                    yearEndRecid(kind));
}

QString Dialect::yearEndUnbalanced(YearEndKind kind) const
{
    // The rows the insert summed for each part, against the one row it wrote for it.
    return QStringLiteral(
                   "SELECT COUNT(*) FROM (SELECT F.FOLYONO, F.KISINO, SUM(F.BORC) AS BALANCE %1 "
                   "GROUP BY F.FOLYONO, F.KISINO) AS G "
                   "LEFT JOIN (SELECT FOLYONO, KISINO, SUM(BORC) AS AMOUNT, COUNT(*) AS N "
                   "FROM FOLYOISL WHERE RECID = %2 GROUP BY FOLYONO, KISINO) AS W "
                   "ON W.FOLYONO = G.FOLYONO AND W.KISINO = G.KISINO "
                   "WHERE W.N IS NULL OR W.N <> 1 OR ABS(G.BALANCE + W.AMOUNT) >= 0.00005 "
                   // A part of NULL amounts gets a NULL row, and only such a part does.
                   "OR (G.BALANCE IS NULL AND W.AMOUNT IS NOT NULL) "
                   "OR (G.BALANCE IS NOT NULL AND W.AMOUNT IS NULL)")
            .arg(yearEndSource(kind))
            .arg(yearEndRecid(kind));
}

QString Dialect::earlierCount(int recid) const
{
    return QStringLiteral("SELECT COUNT(*) FROM FOLYOISL WHERE RECID = %1").arg(recid);
}

RunsStatements Dialect::earlierRuns(int recid)
{
    return { {}, runsOf(QStringLiteral("FOLYOISL"), QStringLiteral(" WHERE RECID = %1").arg(recid)) };
}

QString Dialect::rowsToDelete(int recid) const
{
    return QStringLiteral("SELECT FOLYONO, KISINO, TARIH, BORC, DEPT, ENO, [NOTE], IADE, RECID "
                          "FROM FOLYOISL WHERE RECID = %1 ORDER BY FOLYONO, KISINO")
            .arg(recid);
}

QString Dialect::earlierDelete(int recid) const
{
    return QStringLiteral("DELETE FROM FOLYOISL WHERE RECID = %1").arg(recid);
}

QString Dialect::mirrorPlanFigures(YearEndKind kind) const
{
    return QStringLiteral("SELECT COUNT(*), SUM(M.MIRROR_BORC), 0, %1 FROM %2 AS M")
            .arg(countWhen(mirrorBeyondCents()), mirrorPlan(kind));
}

QString Dialect::mirrorBeyondCents()
{
    return QStringLiteral("(ABS(M.BORC)) >= 1000000000000");
}

QString Dialect::mirrorPlanFolios(YearEndKind kind, const QString &condition) const
{
    return QStringLiteral("SELECT M.FOLYONO FROM %1 AS M WHERE %2 ORDER BY M.FOLYONO")
            .arg(mirrorPlan(kind), condition);
}

QString Dialect::mirrorPlanNotFinite(YearEndKind) const
{
    return {};
}

QString Dialect::mirrorPlanLargest(int limit) const
{
    return firstRows(QStringLiteral("SELECT U.FOLYONO, U.KISINO, U.AMOUNT, U.RECID"),
                     QStringLiteral("FROM (SELECT M.FOLYONO, M.KISINO, M.MIRROR_BORC AS AMOUNT, "
                                    "%1 AS RECID FROM %2 AS M UNION ALL SELECT E.FOLYONO, "
                                    "E.KISINO, E.MIRROR_BORC, %3 FROM %4 AS E) AS U "
                                    "ORDER BY ABS(U.AMOUNT) DESC, U.FOLYONO, U.KISINO")
                             .arg(yearEndRecid(YearEndKind::Agency))
                             .arg(mirrorPlan(YearEndKind::Agency))
                             .arg(yearEndRecid(YearEndKind::Extra))
                             .arg(mirrorPlan(YearEndKind::Extra)),
                     limit);
}

QString Dialect::mirrorsUnpaired(YearEndKind kind, std::optional<qint64>) const
{
    return unpaired(mirrorPlan(kind), QStringLiteral("MIRROR_BORC"),
                    QStringLiteral("MIRROR_DOVIZTUTAR"), yearStartRecid(kind));
}

QString Dialect::rowsPerRecid() const
{
    return QStringLiteral("SELECT RECID, COUNT(*) FROM FOLYOISL GROUP BY RECID");
}

QString Dialect::writtenTexts(int recid, qint64) const
{
    return QStringLiteral("SELECT DEPT, ENO, [NOTE], COUNT(*), SUM(BORC), COUNT(SAAT) "
                          "FROM FOLYOISL WHERE RECID = %1 GROUP BY DEPT, ENO, [NOTE]")
            .arg(recid);
}

QString Dialect::creditDepartmentCount() const
{
    return QStringLiteral("SELECT COUNT(*) FROM DEPART WHERE KODU = ? AND TUR = 'A'");
}

QString Dialect::earlierRowsLargest(const QList<int> &recids, int limit)
{
    return firstRows(
            QStringLiteral("SELECT FOLYONO, KISINO, BORC, RECID, TARIH, DEPT, ENO, [NOTE]"),
            QStringLiteral("FROM FOLYOISL WHERE RECID IN (%1) "
                           "ORDER BY ABS(BORC) DESC, FOLYONO, KISINO")
                    .arg(recidList(recids)),
            limit);
}

BoundStatement Dialect::writtenRows(const QList<int> &recids, const RunKeys &run) const
{
    BoundStatement statement = runCondition(run);
    statement.sql = QStringLiteral("SELECT FOLYONO, KISINO, DEPT, BORC, IADE, TARIH, ENO, [NOTE], "
                                   "RECID, SAAT FROM %1 WHERE %2RECID IN (%3) ORDER BY RECID, "
                                   "FOLYONO, KISINO")
                            .arg(folioTableInFolioOrder(), statement.sql, recidList(recids));
    return statement;
}

std::optional<BoundStatement> Dialect::writtenTextsAtEnds(const QList<int> &, const RunKeys &)
{
    return std::nullopt;
}

std::optional<BoundStatement>
Dialect::writtenRowsAsWritten(const QList<int> &, const QList<SharedTexts> &, const RunKeys &)
{
    return std::nullopt;
}

bool Dialect::partsSurelyInOrder(const QByteArray &, const QByteArray &) const
{
    return false;
}

std::optional<QString> Dialect::partText(const QByteArray &) const
{
    return std::nullopt;
}

BoundStatement Dialect::reportRows(const QList<int> &recids, const RunKeys &run) const
{
    BoundStatement statement = runCondition(run);
    statement.sql = QStringLiteral("SELECT FOLYONO, KISINO, BORC, IADE, RECID FROM %1 WHERE "
                                   "%2RECID IN (%3) ORDER BY FOLYONO, KISINO")
                            .arg(folioTableInFolioOrder(), statement.sql, recidList(recids));
    return statement;
}

QString Dialect::reportTexts(const QList<int> &recids) const
{
    // The names joined to the few distinct texts, not to every row.
    return QStringLiteral("SELECT T.DEPT, D.ADI, T.ENO, T.[NOTE] FROM (SELECT DISTINCT DEPT, ENO, "
                          "[NOTE] FROM FOLYOISL WHERE RECID IN (%1)) AS T "
                          "LEFT JOIN DEPART AS D ON D.KODU = T.DEPT")
            .arg(recidList(recids));
}

BoundStatement Dialect::runCondition(const RunKeys &run) const
{
    // Where the engine numbers no rows, the run's are those of its date and department.
    BoundStatement condition;
    if (!run.written.isValid())
        return condition;
    condition.sql = QStringLiteral("TARIH = %1 AND ").arg(dateLiteral(run.written));
    if (!run.department.isEmpty()) {
        condition.sql += QStringLiteral("DEPT = ? AND ");
        condition.params.append(run.department);
    }
    return condition;
}

QString Dialect::lowerCaseParts()
{
    const QString lower = exactly(QStringLiteral("KISINO"), 'a');
    return QStringLiteral("SELECT %1, %2 FROM FOLYOISL%3")
            .arg(countWhen(lower), countWhen(lower + QStringLiteral(" AND KISINO = 'A'")),
                 tableHint());
}

QString Dialect::lowerCaseStatuses() const
{
    return QStringLiteral("SELECT %1, %2 FROM RES AS R%3")
            .arg(countWhen(exactly(QStringLiteral("R.DURUM"), 'r')),
                 countWhen(exactly(QStringLiteral("R.DURUM"), 'i')), tableHint());
}

QStringList Dialect::lowerCaseStatusRows(char letter) const
{
    const QString lower = exactly(QStringLiteral("R.DURUM"), letter);
    const QString rows = QStringLiteral("SELECT COUNT(*) FROM FOLYOISL AS F%1 WHERE F.FOLYONO IN "
                                        "(SELECT R.KNO FROM RES AS R%1 WHERE %2)")
                                 .arg(tableHint());
    return { rows.arg(lower), rows.arg(lower + QStringLiteral(" AND R.DURUM IN ('R', 'I')")) };
}
