// SQLite: the plan in temporary tables, the change counts and rowids that let a run write from
// the preview's plan.

#include "SqliteDialect.h"

#include "Failure.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace {

QString planTable(YearEndKind kind)
{
    return QStringLiteral("temp.PESTOVAN_PLAN_%1").arg(yearEndRecid(kind));
}

QString planRowsTable(YearEndKind kind)
{
    return QStringLiteral("temp.PESTOVAN_PLAN_ROWS_%1").arg(yearEndRecid(kind));
}

QString earlierTable(int recid)
{
    return QStringLiteral("temp.PESTOVAN_EARLIER_%1").arg(recid);
}

// The earlier rows of \a recid that a fill found, by their rowid; the kind as well, so that a
// row is never taken for a number that it took over.
QString earlierRows(int recid)
{
    return QStringLiteral(" WHERE rowid IN (SELECT R FROM %1) AND RECID = %2")
            .arg(earlierTable(recid))
            .arg(recid);
}

QString mirrorTable(YearEndKind kind)
{
    return QStringLiteral("temp.PESTOVAN_MIRROR_%1").arg(yearStartRecid(kind));
}

QString yearStartRowsTable()
{
    return QStringLiteral("temp.PESTOVAN_YEARSTART_ROWS");
}

// The sum of \a amount over a group is no finite number: SQLite sums past the largest number to
// an infinity (9e999 reads as one), and an infinity and its negation to NaN, which it keeps as
// NULL; a group of NULL amounts alone sums to NULL as on every engine.
QString sumNotFinite(const QString &amount)
{
    return QStringLiteral("(COUNT(%1) > 0 AND COALESCE(ABS(SUM(%1)) < 9e999, 0) = 0)").arg(amount);
}

QString notFinite(const QString &amount)
{
    return QStringLiteral("ABS(%1) = 9e999").arg(amount);
}

QString mirrorNotFinite()
{
    return QStringLiteral("(%1 OR %2 OR %3)")
            .arg(notFinite(QStringLiteral("BORC")), notFinite(QStringLiteral("MIRROR_BORC")),
                 notFinite(QStringLiteral("MIRROR_DOVIZTUTAR")));
}

// The reservations whose folios are carried over, as "FROM RES AS R WHERE …" for a list of
// their R.KNO, and what the folio row itself must meet where the room is kept with it.
QString openReservations(RoomTable room)
{
    return QStringLiteral("FROM RES AS R WHERE R.DURUM IN ('R', 'I')%1")
            .arg(room == RoomTable::Res ? QStringLiteral(" AND R.ODANO NOT LIKE 'G%'")
                                        : QString());
}

QString folioRoom(RoomTable room)
{
    return room == RoomTable::Folyoisl ? QStringLiteral("F.ODANO NOT LIKE 'G%' AND ") : QString();
}

// How SQLite orders two texts, given as their UTF-8 bytes, under each collation it has built
// in (BINARY, NOCASE, RTRIM): -1, 0 or 1 where all three agree, nothing where they differ, as
// 'a' and 'B' do, or where one holds a NUL, at which NOCASE stops.
std::optional<int> textOrder(const QByteArray &a, const QByteArray &b)
{
    if (a.contains('\0') || b.contains('\0'))
        return std::nullopt;
    const auto binary = [](const char *x, qsizetype xSize, const char *y, qsizetype ySize) {
        const int bytes = std::memcmp(x, y, size_t(qMin(xSize, ySize)));
        return bytes != 0 ? (bytes < 0 ? -1 : 1) : xSize < ySize ? -1 : xSize > ySize ? 1 : 0;
    };
    const int exact = binary(a.constData(), a.size(), b.constData(), b.size());
    // NOCASE folds the 26 ASCII letters alone.
    const auto folded = [](char c) {
        const auto byte = uchar(c);
        return byte >= 'A' && byte <= 'Z' ? uchar(byte + ('a' - 'A')) : byte;
    };
    int caseBlind = a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    for (qsizetype i = 0; i < qMin(a.size(), b.size()); ++i) {
        if (folded(a.at(i)) != folded(b.at(i))) {
            caseBlind = folded(a.at(i)) < folded(b.at(i)) ? -1 : 1;
            break;
        }
    }
    // RTRIM leaves out the spaces at the end.
    qsizetype aSize = a.size();
    qsizetype bSize = b.size();
    while (aSize > 0 && a.at(aSize - 1) == ' ')
        --aSize;
    while (bSize > 0 && b.at(bSize - 1) == ' ')
        --bSize;
    const int trimmed = binary(a.constData(), aSize, b.constData(), bSize);
    if (exact != caseBlind || exact != trimmed)
        return std::nullopt;
    return exact;
}

const char *const ChangeEvents[] = { "INSERT", "DELETE", "UPDATE" };

QString changeTrigger(const char *event)
{
    return QStringLiteral("PESTOVAN_FOLIO_%1").arg(QLatin1String(event));
}

// The number of rows of \a table, with their \a amount and \a currencyAmount, and of the rows
// written after \a lastRowid that do not pair: one insert numbers its rows one after another,
// in the order it reads them, so the n-th new row is held to the n-th row of \a table, in one
// pass over the new rows. IS, for a part of NULL amounts is written as NULL.
QString positionalUnpaired(const QString &table, const QString &amount,
                           const QString &currencyAmount, int recid, qint64 lastRowid)
{
    return QStringLiteral("SELECT (SELECT COUNT(*) FROM %1) + COUNT(*) - 2 * COALESCE(SUM("
                          "W.RECID = %2 AND W.FOLYONO IS P.FOLYONO AND W.KISINO IS P.KISINO "
                          "AND W.BORC IS P.%3 AND W.DOVIZTUTAR IS P.%4), 0) "
                          "FROM FOLYOISL AS W LEFT JOIN %1 AS P ON P.rowid = W.rowid - "
                          "(SELECT MIN(rowid) FROM FOLYOISL WHERE rowid > %5) + 1 "
                          "WHERE W.rowid > %5")
            .arg(table)
            .arg(recid)
            .arg(amount, currencyAmount)
            .arg(lastRowid);
}

} // namespace

SqliteDialect::SqliteDialect(Connection &db)
    : Dialect(db, Engine::Sqlite)
{
}

QString SqliteDialect::timeOfDay(ClockColumn) const
{
    return QStringLiteral("time('now','localtime')");
}

namespace {

// The words of an SQL declaration: its comments, texts and quoted names each a blank.
QString declarationWords(const QString &sql)
{
    static const QRegularExpression quoted(
            QStringLiteral(R"(--[^\n]*|/\*.*?(?:\*/|$)|'(?:[^']|'')*'|"(?:[^"]|"")*"|)"
                           R"(`(?:[^`]|``)*`|\[[^\]]*\])"),
            QRegularExpression::DotMatchesEverythingOption);
    return QString(sql).replace(quoted, QStringLiteral(" "));
}

} // namespace

void SqliteDialect::checkFolioTable()
{
    // The run finds the rows it wrote, and the reversal the order of the year-end rows, by
    // their rowid, which a table WITHOUT ROWID does not have. A constraint that resolves a
    // conflict by REPLACE deletes the row a new row collides with, and SQLite counts no such
    // deletion among the rows a statement changed.
    if (scalar(QStringLiteral("SELECT COUNT(*) FROM pragma_table_list WHERE schema = 'main' "
                              "AND name = 'FOLYOISL' COLLATE NOCASE AND wr = 1"))
        > 0)
        throw Failure(QStringLiteral("FOLYOISL tablosu WITHOUT ROWID ile tanımlanmış: bu "
                                     "tabloda devir yapılamaz"),
                      QStringLiteral("Program SQLite veri tabanında yazdığı satırları rowid ile "
                                     "bulur ve denetler. FOLYOISL tablosu WITHOUT ROWID "
                                     "olmadan tanımlanmalıdır."));
    static const QRegularExpression replacing(QStringLiteral(R"(\bON\s+CONFLICT\s+REPLACE\b)"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QString declaration =
            firstRow(QStringLiteral("SELECT sql FROM main.sqlite_master WHERE type = 'table' "
                                    "AND name = 'FOLYOISL' COLLATE NOCASE"))
                    .value(0)
                    .toString();
    // A virtual table (full-text search, for one) keeps its rows where SQLite's counts of
    // changed rows do not reach them, and numbers no rows as a table does.
    static const QRegularExpression virtualTable(QStringLiteral(R"(^\s*CREATE\s+VIRTUAL\b)"),
                                                 QRegularExpression::CaseInsensitiveOption);
    if (declarationWords(declaration).contains(virtualTable))
        throw Failure(QStringLiteral("FOLYOISL bir sanal tablo (CREATE VIRTUAL TABLE): bu "
                                     "tabloda devir yapılamaz"),
                      QStringLiteral("Tanımı: %1\nProgram FOLYOISL tablosunda yazdığı ve "
                                     "sildiği satırları sayarak denetler; sanal bir tabloda bu "
                                     "sayım yapılamaz. FOLYOISL sıradan bir tablo olarak "
                                     "tanımlanmalıdır.")
                              .arg(declaration.left(200)));
    if (!declarationWords(declaration).contains(replacing))
        return;
    throw Failure(QStringLiteral("FOLYOISL tablosunda ON CONFLICT REPLACE ile tanımlanmış bir "
                                 "kısıt var: bu tabloda devir yapılamaz"),
                  QStringLiteral("Böyle bir kısıt, devrin yazdığı bir satırla çakışan satırı "
                                 "(örneğin aynı folyo, bölüm ve evrak numarasıyla girilmiş bir "
                                 "hareketi) sessizce siler ve SQLite bu silinen satırı "
                                 "değişen satırlar arasında saymaz. Kısıt ON CONFLICT REPLACE "
                                 "olmadan tanımlanmalıdır."));
}

std::optional<qint64> SqliteDialect::commits()
{
    return scalar(QStringLiteral("PRAGMA data_version"));
}

QString SqliteDialect::state(qint64 commits)
{
    // The commits of other connections and the rows this connection changed: the same numbers
    // on the same session mean the same data.
    return QStringLiteral("%1/%2/%3")
            .arg(connection().session())
            .arg(commits)
            .arg(scalar(changeCount()));
}

RoomTable SqliteDialect::findRoomTable()
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('RES') "
                                 "WHERE name = 'ODANO' COLLATE NOCASE"))
                    > 0
            ? RoomTable::Res
            : RoomTable::Folyoisl;
}

QStringList SqliteDialect::planFill(YearEndKind kind)
{
    const int recid = yearEndRecid(kind);
    const RoomTable room = roomTable();
    const QString marked = planRowsTable(kind);
    m_runsFrom.insert(recid, { QStringLiteral("FOLYOISL"), earlierRows(recid) });
    m_held.remove(recid);
    m_lowerCaseIn = kind;
    const QString lowerCase = exactly(QStringLiteral("F.KISINO"), 'a');
    return { QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS PESTOVAN_PLAN_%1 (FOLYONO, KISINO, "
                            "AMOUNT, NOT_A_NUMBER, NOT_FINITE, LARGEST)")
                     .arg(recid),
             QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS PESTOVAN_PLAN_ROWS_%1 "
                            "(R INTEGER PRIMARY KEY, EARLIER, LOWER_A, LOWER_AS_UPPER)")
                     .arg(recid),
             QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS PESTOVAN_EARLIER_%1 "
                            "(R INTEGER PRIMARY KEY)")
                     .arg(recid),
             QStringLiteral("DELETE FROM %1").arg(marked),
             QStringLiteral("DELETE FROM %1").arg(earlierTable(recid)),
             QStringLiteral("DELETE FROM %1").arg(planTable(kind)),
             // Without an index on RECID each search for the earlier rows is a pass over the
             // folio table: one pass finds them and the rows of a lower-case part code, which
             // the question counts. EARLIER is RECID compared as FOLYOISL's own column compares
             // it, and a lower-case code is taken for 'A' as that column takes it.
             QStringLiteral("INSERT INTO %1 (R, EARLIER, LOWER_A, LOWER_AS_UPPER) "
                            "SELECT F.rowid, F.RECID = %2, %3, %3 AND F.KISINO = 'A' "
                            "FROM FOLYOISL AS F NOT INDEXED WHERE F.RECID = %2 OR %3")
                     .arg(marked)
                     .arg(recid)
                     .arg(lowerCase),
             QStringLiteral("INSERT INTO %1 (R) SELECT R FROM %2 WHERE EARLIER = 1")
                     .arg(earlierTable(recid), marked),
             // The plan grouped straight from the folio table, read in the order the rows are
             // stored rather than through an index and sorted by part: cheaper than copying
             // the parts' rows out and grouping the copy.
             QStringLiteral("INSERT INTO %1 (FOLYONO, KISINO, AMOUNT, NOT_A_NUMBER, NOT_FINITE, "
                            "LARGEST) SELECT F.FOLYONO, F.KISINO, %2, "
                            "MAX(typeof(F.BORC) NOT IN ('integer', 'real', 'null')), %3, "
                            "MAX(ABS(F.BORC)) "
                            "FROM FOLYOISL AS F NOT INDEXED WHERE %4 AND (F.RECID IS NULL OR "
                            "F.RECID <> %5) AND %6F.FOLYONO IN (SELECT R.KNO %7) "
                            "GROUP BY F.FOLYONO, F.KISINO")
                     .arg(planTable(kind), negatedSum(QStringLiteral("F.BORC")),
                          sumNotFinite(QStringLiteral("F.BORC")), partOf(kind))
                     .arg(recid)
                     .arg(folioRoom(room), openReservations(room)) };
}

QString SqliteDialect::plan(YearEndKind kind) const
{
    return planTable(kind);
}

QString SqliteDialect::insertFromPlan(YearEndKind kind, const QDate &day, ClockColumn clock)
{
    // In the plan's order, so that the n-th new row is the plan's n-th.
    return Dialect::insertFromPlan(kind, day, clock) + QStringLiteral(" ORDER BY P.rowid");
}

QString SqliteDialect::writtenUnpaired(YearEndKind kind, std::optional<qint64> lastRowid) const
{
    if (!lastRowid)
        return Dialect::writtenUnpaired(kind, lastRowid);
    return positionalUnpaired(planTable(kind), QStringLiteral("AMOUNT"), QStringLiteral("AMOUNT"),
                              yearEndRecid(kind), *lastRowid);
}

QString SqliteDialect::earlierCount(int recid) const
{
    return QStringLiteral("SELECT COUNT(*) FROM %1").arg(earlierTable(recid));
}

RunsStatements SqliteDialect::earlierRuns(int recid)
{
    if (!held(recid))
        return Dialect::earlierRuns(recid);
    // The rows read once without a sort, where grouping sorts: nearly always they are one run.
    // Their number, whether they all share one value of each grouped column (a column that is
    // NULL in some rows and not in others does not), and that run's columns.
    QStringList same;
    for (const char *column : { "TARIH", "DEPT", "ENO", "[NOTE]" })
        same.append(QStringLiteral("COUNT(%1) IN (0, COUNT(*)) AND MIN(%1) IS MAX(%1)")
                            .arg(QLatin1String(column)));
    const auto [from, where] = m_runsFrom.value(recid);
    return { QStringLiteral("SELECT COUNT(*), %1, MIN(TARIH), MIN(SAAT), MIN(DEPT), "
                            "MIN(ENO), MIN([NOTE]), COUNT(*), SUM(BORC) FROM %2%3")
                     .arg(same.join(QStringLiteral(" AND ")), from, where),
             runsOf(from, where) };
}

bool SqliteDialect::held(int recid)
{
    const QString held = m_held.value(recid);
    return !held.isEmpty() && held == state();
}

void SqliteDialect::heldFor(const QList<int> &recids, const QString &state)
{
    for (const int recid : recids)
        m_held.insert(recid, state);
}

bool SqliteDialect::hasFolioTriggers()
{
    return scalar(folioTriggers()) > 0;
}

QString SqliteDialect::rowsToDelete(int recid) const
{
    return QStringLiteral("SELECT FOLYONO, KISINO, TARIH, BORC, DEPT, ENO, [NOTE], IADE, RECID "
                          "FROM FOLYOISL%1 ORDER BY FOLYONO, KISINO")
            .arg(earlierRows(recid));
}

QString SqliteDialect::earlierDelete(int recid) const
{
    return QStringLiteral("DELETE FROM FOLYOISL%1").arg(earlierRows(recid));
}

QStringList SqliteDialect::mirrorPlanFill()
{
    const int agency = yearEndRecid(YearEndKind::Agency);
    const int extra = yearEndRecid(YearEndKind::Extra);
    const int agencyReversal = yearStartRecid(YearEndKind::Agency);
    const int extraReversal = yearStartRecid(YearEndKind::Extra);
    QStringList statements {
        QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS PESTOVAN_YEARSTART_ROWS "
                       "(R INTEGER PRIMARY KEY, RECID, FOLYONO, KISINO, DEPT, ENO, [NOTE], "
                       "BORC, DOVIZTUTAR, GELIRGRUBU, TARIH, SAAT)"),
        QStringLiteral("DELETE FROM %1").arg(yearStartRowsTable()),
        // Without an index on RECID each kind's rows are a pass over the folio table, so one
        // pass copies out the rows of all four, and both families' tables read the copy. Each
        // row's kind is RECID as FOLYOISL's own column compares it; keyed by the rowid, the
        // copy hands its rows over in the order they are stored without a sort. The range
        // first: one comparison turns away nearly every row of the table more cheaply than the
        // list, and a RECID in the list always lies within it.
        QStringLiteral("INSERT INTO %1 (R, RECID, FOLYONO, KISINO, DEPT, ENO, [NOTE], BORC, "
                       "DOVIZTUTAR, GELIRGRUBU, TARIH, SAAT) SELECT rowid, CASE "
                       "WHEN RECID = %2 THEN %2 WHEN RECID = %3 THEN %3 "
                       "WHEN RECID = %4 THEN %4 ELSE %5 END, FOLYONO, KISINO, DEPT, ENO, "
                       "[NOTE], BORC, DOVIZTUTAR, GELIRGRUBU, TARIH, SAAT FROM FOLYOISL "
                       "WHERE RECID BETWEEN %6 AND %7 AND RECID IN (%2, %3, %4, %5)")
                .arg(yearStartRowsTable())
                .arg(agency)
                .arg(extra)
                .arg(agencyReversal)
                .arg(extraReversal)
                .arg(std::min({ agency, extra, agencyReversal, extraReversal }))
                .arg(std::max({ agency, extra, agencyReversal, extraReversal }))
    };
    for (const YearEndKind kind : { YearEndKind::Agency, YearEndKind::Extra }) {
        const int reversal = yearStartRecid(kind);
        m_runsFrom.insert(yearEndRecid(kind), { mirrorTable(kind), QString() });
        m_runsFrom.insert(reversal, { QStringLiteral("FOLYOISL"), earlierRows(reversal) });
        m_held.remove(yearEndRecid(kind));
        m_held.remove(reversal);
        statements += {
            QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS PESTOVAN_MIRROR_%1 (FOLYONO, "
                           "KISINO, DEPT, ENO, [NOTE], BORC, MIRROR_BORC, MIRROR_DOVIZTUTAR, "
                           "GELIRGRUBU, TARIH, SAAT)")
                    .arg(reversal),
            QStringLiteral("DELETE FROM %1").arg(mirrorTable(kind)),
            // The mirror's amounts as the reversal insert writes them, once, for the insert
            // and for the proof.
            QStringLiteral("INSERT INTO %1 (FOLYONO, KISINO, DEPT, ENO, [NOTE], BORC, "
                           "MIRROR_BORC, MIRROR_DOVIZTUTAR, GELIRGRUBU, TARIH, SAAT) SELECT "
                           "FOLYONO, KISINO, DEPT, ENO, [NOTE], BORC, 0.0-ROUND(BORC,4), "
                           "0.0-ROUND(DOVIZTUTAR,4), GELIRGRUBU, TARIH, SAAT FROM %2 "
                           "WHERE RECID = %3 ORDER BY R")
                    .arg(mirrorTable(kind), yearStartRowsTable())
                    .arg(yearEndRecid(kind)),
            QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS PESTOVAN_EARLIER_%1 "
                           "(R INTEGER PRIMARY KEY)")
                    .arg(reversal),
            QStringLiteral("DELETE FROM %1").arg(earlierTable(reversal)),
            QStringLiteral("INSERT INTO %1 (R) SELECT R FROM %2 WHERE RECID = %3")
                    .arg(earlierTable(reversal), yearStartRowsTable())
                    .arg(reversal),
        };
    }
    return statements;
}

QString SqliteDialect::mirrorPlan(YearEndKind kind) const
{
    return mirrorTable(kind);
}

QString SqliteDialect::mirrorPlanFigures(YearEndKind kind) const
{
    return QStringLiteral("SELECT COUNT(*), SUM(M.MIRROR_BORC), SUM(%1), %2 FROM %3 AS M")
            .arg(mirrorNotFinite(), countWhen(mirrorBeyondCents()), mirrorTable(kind));
}

QString SqliteDialect::mirrorPlanNotFinite(YearEndKind kind) const
{
    return QStringLiteral("SELECT FOLYONO FROM %1 WHERE %2 ORDER BY FOLYONO")
            .arg(mirrorTable(kind), mirrorNotFinite());
}

QString SqliteDialect::yearStartInsert(YearEndKind kind, const QDate &businessDate, ClockColumn)
{
    // The values of the reversal insert, the rows in the order of the year-end rows.
    return QStringLiteral(
                   "INSERT INTO FOLYOISL (FOLYONO,ILKKNO, TARIH,SAAT, KISINO, DEPT,ENO, [NOTE], "
                   "BORC, DOVIZKODU, DOVIZTUTAR,GELIRGRUBU, RECID, YETKILI, IADE) "
                   "SELECT FOLYONO,FOLYONO,%1,time('now','localtime'),KISINO,DEPT,ENO,[NOTE],"
                   "MIRROR_BORC,'TL',MIRROR_DOVIZTUTAR,GELIRGRUBU,%2,'Sistm',"
                   "CASE WHEN MIRROR_BORC<0 THEN 'E' ELSE NULL END FROM %3 ORDER BY rowid")
            .arg(dateLiteral(businessDate))
            .arg(yearStartRecid(kind))
            .arg(mirrorTable(kind));
}

QString SqliteDialect::mirrorsUnpaired(YearEndKind kind, std::optional<qint64> lastRowid) const
{
    if (!lastRowid)
        return Dialect::mirrorsUnpaired(kind, lastRowid);
    return positionalUnpaired(mirrorTable(kind), QStringLiteral("MIRROR_BORC"),
                              QStringLiteral("MIRROR_DOVIZTUTAR"), yearStartRecid(kind),
                              *lastRowid);
}

QString SqliteDialect::writtenTexts(int recid, qint64 after) const
{
    if (after <= 0)
        return Dialect::writtenTexts(recid, after);
    // A run's rows are the last of the table: read from the rowid on, not by a scan.
    return QStringLiteral("SELECT DEPT, ENO, [NOTE], COUNT(*), SUM(BORC), COUNT(SAAT) "
                          "FROM FOLYOISL WHERE rowid > %1 AND RECID = %2 "
                          "GROUP BY DEPT, ENO, [NOTE]")
            .arg(after)
            .arg(recid);
}

QString SqliteDialect::earlierRowsLargest(const QList<int> &recids, int limit)
{
    // By the rowids the last fill found, where they still hold: no pass over the table.
    QStringList found;
    for (const int recid : recids) {
        if (!held(recid) || m_runsFrom.value(recid).first != QStringLiteral("FOLYOISL"))
            return Dialect::earlierRowsLargest(recids, limit);
        found.append(QStringLiteral("SELECT R FROM %1").arg(earlierTable(recid)));
    }
    return firstRows(
            QStringLiteral("SELECT FOLYONO, KISINO, BORC, RECID, TARIH, DEPT, ENO, [NOTE]"),
            QStringLiteral("FROM FOLYOISL WHERE rowid IN (%1) AND RECID IN (%2) "
                           "ORDER BY ABS(BORC) DESC, FOLYONO, KISINO")
                    .arg(found.join(QStringLiteral(" UNION ALL ")), recidList(recids)),
            limit);
}

QString SqliteDialect::lowerCaseParts()
{
    // From the copy the plan's pass made, where it still holds.
    if (!m_lowerCaseIn || !held(yearEndRecid(*m_lowerCaseIn)))
        return Dialect::lowerCaseParts();
    return QStringLiteral("SELECT COALESCE(SUM(LOWER_A), 0), COALESCE(SUM(LOWER_AS_UPPER), 0) "
                          "FROM %1")
            .arg(planRowsTable(*m_lowerCaseIn));
}

std::optional<qint64> SqliteDialect::lastRowid()
{
    // As text: SQLite's ODBC driver reads a number of no declared type as 32 bits.
    return firstRow(QStringLiteral("SELECT CAST(MAX(rowid) AS TEXT) FROM FOLYOISL"))
            .value(0)
            .toLongLong();
}

QString SqliteDialect::creditDepartmentCount() const
{
    // A column of no type keeps a code typed as a number as a number, which SQLite takes for
    // no text; the list reads it as one. A CAST keeps the column's collation.
    return QStringLiteral("SELECT COUNT(*) FROM DEPART WHERE CAST(KODU AS TEXT) = ? "
                          "AND TUR = 'A'");
}

BoundStatement SqliteDialect::runCondition(const RunKeys &run) const
{
    if (run.through <= 0)
        return Dialect::runCondition(run);
    return { QStringLiteral("rowid > %1 AND rowid <= %2 AND ").arg(run.after).arg(run.through), {} };
}

std::optional<BoundStatement> SqliteDialect::writtenTextsAtEnds(const QList<int> &recids,
                                                                const RunKeys &run)
{
    if (run.through <= 0)
        return std::nullopt;
    BoundStatement statement = runCondition(run);
    const QString end = QStringLiteral("SELECT * FROM (SELECT RECID, DEPT, TARIH, ENO, [NOTE] FROM "
                                       "FOLYOISL WHERE %1RECID IN (%2) ORDER BY rowid %3 LIMIT 1)")
                                .arg(statement.sql, recidList(recids));
    statement.sql = end.arg(QStringLiteral("ASC")) + QStringLiteral(" UNION ALL ")
            + end.arg(QStringLiteral("DESC"));
    statement.params += statement.params;
    return statement;
}

std::optional<BoundStatement> SqliteDialect::writtenRowsAsWritten(const QList<int> &recids,
                                                                  const QList<SharedTexts> &shared,
                                                                  const RunKeys &run)
{
    if (run.through <= 0)
        return std::nullopt;
    // A part's bytes are its text's only in a database of UTF-8, the encoding of the order that
    // the list's reader checks by them.
    if (!m_utf8)
        m_utf8 = firstRow(QStringLiteral("PRAGMA encoding")).value(0).toString()
                == QStringLiteral("UTF-8");
    if (!*m_utf8)
        return std::nullopt;
    // A text bound compares equal under BINARY only to a text of the same bytes, whatever the
    // column's collation and affinity.
    QString kinds;
    QStringList params;
    for (qsizetype i = 0; i < shared.size(); ++i) {
        kinds += QStringLiteral(" WHEN RECID = %1 AND DEPT = ? COLLATE BINARY AND TARIH = ? "
                                "COLLATE BINARY AND ENO = ? COLLATE BINARY AND [NOTE] = ? "
                                "COLLATE BINARY THEN CASE WHEN IADE IS NULL THEN %2 "
                                "WHEN IADE = 'E' COLLATE BINARY THEN %3 END")
                         .arg(shared.at(i).recid)
                         .arg(2 * i)
                         .arg(2 * i + 1);
        params += shared.at(i).texts;
    }
    BoundStatement statement = runCondition(run);
    // Texts are those that compare as at least '' and below the empty blob. The rows are read
    // in the run's rowid range one after another, never by an index on RECID, which would look
    // each up on its own.
    statement.sql = QStringLiteral("SELECT FOLYONO, CASE WHEN KISINO >= '' AND KISINO < x'' "
                                   "THEN CAST(KISINO AS BLOB) END, BORC, %1 FROM FOLYOISL NOT "
                                   "INDEXED WHERE %2RECID IN (%3)")
                            .arg(kinds.isEmpty() ? QStringLiteral("NULL")
                                                 : QStringLiteral("CASE%1 END").arg(kinds),
                                 statement.sql, recidList(recids));
    statement.params = params + statement.params;
    return statement;
}

bool SqliteDialect::partsSurelyInOrder(const QByteArray &before, const QByteArray &after) const
{
    return textOrder(before, after) == -1;
}

std::optional<QString> SqliteDialect::partText(const QByteArray &bytes) const
{
    // Sure for bytes of valid UTF-8, without the two code points SQLite reads out as U+FFFD.
    const QString decoded = QString::fromUtf8(bytes);
    if (decoded.toUtf8() != bytes || decoded.contains(QChar(0xFFFE))
        || decoded.contains(QChar(0xFFFF)))
        return std::nullopt;
    return decoded;
}

QString SqliteDialect::exactly(const QString &column, char letter) const
{
    return QStringLiteral("(unicode(%1) = %2 AND length(%1) = 1)").arg(column).arg(int(letter));
}

QString SqliteDialect::firstRows(const QString &select, const QString &rest, int limit) const
{
    return QStringLiteral("%1 %2 LIMIT %3").arg(select, rest).arg(limit);
}

QString SqliteDialect::folioTableInFolioOrder() const
{
    // SQLite would rather walk an index on FOLYONO in that order than sort, and read every row
    // of the table through it, one random read each.
    return QStringLiteral("FOLYOISL NOT INDEXED");
}

QString SqliteDialect::changeCount() const
{
    return QStringLiteral("SELECT total_changes()");
}

QString SqliteDialect::folioTriggers() const
{
    return QStringLiteral("SELECT (SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' "
                          "AND tbl_name = 'FOLYOISL' COLLATE NOCASE) + (SELECT COUNT(*) FROM "
                          "sqlite_temp_master WHERE type = 'trigger' "
                          "AND tbl_name = 'FOLYOISL' COLLATE NOCASE)");
}

QStringList SqliteDialect::folioChangesStart() const
{
    QStringList statements = folioChangesStop();
    statements += { QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS PESTOVAN_FOLIO_CHANGES "
                                   "(INSERTED INTEGER, DELETED INTEGER, UPDATED INTEGER)"),
                    QStringLiteral("DELETE FROM temp.PESTOVAN_FOLIO_CHANGES"),
                    QStringLiteral("INSERT INTO temp.PESTOVAN_FOLIO_CHANGES "
                                   "(INSERTED, DELETED, UPDATED) VALUES (0, 0, 0)"),
                    QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS PESTOVAN_FOLIO_UPDATED "
                                   "(R INTEGER)"),
                    QStringLiteral("DELETE FROM temp.PESTOVAN_FOLIO_UPDATED") };
    // A temporary trigger fires for the changes that the database's own triggers make too.
    const char *const counts[] = { "INSERTED", "DELETED", "UPDATED" };
    for (int i = 0; i < 3; ++i) {
        const bool update = i == 2;
        statements.append(QStringLiteral("CREATE TEMP TRIGGER %1 AFTER %2 ON main.FOLYOISL "
                                         "BEGIN UPDATE PESTOVAN_FOLIO_CHANGES SET %3 = %3 + 1;%4 "
                                         "END")
                                  .arg(changeTrigger(ChangeEvents[i]),
                                       QLatin1String(ChangeEvents[i]), QLatin1String(counts[i]),
                                       update ? QStringLiteral(" INSERT INTO "
                                                               "PESTOVAN_FOLIO_UPDATED (R) "
                                                               "VALUES (NEW.rowid);")
                                              : QString()));
    }
    return statements;
}

QString SqliteDialect::folioChanges() const
{
    return QStringLiteral("SELECT INSERTED, DELETED, UPDATED FROM temp.PESTOVAN_FOLIO_CHANGES");
}

QString SqliteDialect::folioUpdates(int recid, std::optional<qint64> lastRowid) const
{
    const QString written = lastRowid
            ? QStringLiteral("R > %1").arg(*lastRowid)
            : QStringLiteral("R IN (SELECT rowid FROM main.FOLYOISL WHERE RECID = %1)").arg(recid);
    return QStringLiteral("SELECT COALESCE(SUM(NOT (%1)), 0), COUNT(DISTINCT CASE WHEN %1 "
                          "THEN R END) FROM temp.PESTOVAN_FOLIO_UPDATED")
            .arg(written);
}

QString SqliteDialect::folioTriggerNames() const
{
    return QStringLiteral("SELECT name FROM main.sqlite_master WHERE type = 'trigger' "
                          "AND tbl_name = 'FOLYOISL' COLLATE NOCASE UNION ALL "
                          "SELECT name FROM temp.sqlite_master WHERE type = 'trigger' "
                          "AND tbl_name = 'FOLYOISL' COLLATE NOCASE "
                          "AND name NOT LIKE 'PESTOVAN\\_%' ESCAPE '\\' ORDER BY name");
}

QStringList SqliteDialect::folioChangesStop() const
{
    QStringList statements;
    for (const char *event : ChangeEvents)
        statements.append(
                QStringLiteral("DROP TRIGGER IF EXISTS temp.%1").arg(changeTrigger(event)));
    return statements;
}
