#include "Statements.h"

#include "Dates.h"
#include "Failure.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// What differs between the engines in the year-end statements; the logic is the same.
struct Dialect
{
    QString tableHint;
    QString timeOfDay;
    QString notGuestRoom; // ODANO does not begin with G; false for a null ODANO
    QString negatedSum;
    QString iadeWhenPositive; // %1: the amount
};

Dialect dialect(Engine engine)
{
    switch (engine) {
    case Engine::SqlServer:
        return { QStringLiteral(" WITH (NOLOCK)"), QStringLiteral("CONVERT(TIME,GETDATE())"),
                 QStringLiteral("ODANO NOT LIKE 'G%'"), QStringLiteral("-1*SUM(F.BORC)"),
                 QStringLiteral("CASE WHEN %1 > 0 THEN 'E' ELSE NULL END") };
    case Engine::Jet:
        // LIKE's wildcard depends on the Jet query mode; LEFT does not. The condition of IIF in
        // brackets: not every reader of Access SQL takes one that begins with a minus.
        return { QString(), QStringLiteral("TIME()"), QStringLiteral("LEFT(ODANO, 1) <> 'G'"),
                 QStringLiteral("-1*SUM(F.BORC)"), QStringLiteral("IIF((%1) > 0, 'E', NULL)") };
    case Engine::Sqlite:
        // Amounts are REAL here: round to the four decimals of SQL Server's money type so a
        // part that sums to zero writes 0, and 0.0 - x turns a rounded -0.0 into 0.
        return { QString(), QStringLiteral("time('now','localtime')"),
                 QStringLiteral("ODANO NOT LIKE 'G%'"),
                 QStringLiteral("0.0 - ROUND(SUM(F.BORC), 4)"),
                 QStringLiteral("CASE WHEN %1 > 0 THEN 'E' ELSE NULL END") };
    case Engine::None:
        break;
    }
    throw Failure(QStringLiteral("Veri tabanı bağlantısı açık değil"));
}

// The runs of the rows of \a from that \a where selects: one per date, department and texts.
QString runsOf(const QString &from, const QString &where)
{
    return QStringLiteral("SELECT TARIH, MIN(SAAT), MAX(SAAT), DEPT, ENO, [NOTE], COUNT(*), "
                          "SUM(BORC) FROM %1%2 GROUP BY TARIH, DEPT, ENO, [NOTE] "
                          "ORDER BY MIN(SAAT)")
            .arg(from, where);
}

// The same rows read once without a sort, for SQLite, where grouping sorts: the number of
// rows, whether they all share one value of each grouped column (a column that is NULL in some
// rows and not in others does not), and that run's columns as runsOf gives them.
RunsStatements sqliteRunsOf(const QString &from, const QString &where)
{
    QStringList same;
    for (const char *column : { "TARIH", "DEPT", "ENO", "[NOTE]" })
        same.append(QStringLiteral("COUNT(%1) IN (0, COUNT(*)) AND MIN(%1) IS MAX(%1)")
                            .arg(QLatin1String(column)));
    return { QStringLiteral("SELECT COUNT(*), %1, MIN(TARIH), MIN(SAAT), MAX(SAAT), MIN(DEPT), "
                            "MIN(ENO), MIN([NOTE]), COUNT(*), SUM(BORC) FROM %2%3")
                     .arg(same.join(QStringLiteral(" AND ")), from, where),
             runsOf(from, where) };
}

} // namespace

int yearEndRecid(YearEndKind kind)
{
    return kind == YearEndKind::Agency ? 6973 : 6979;
}

int yearStartRecid(YearEndKind kind)
{
    return kind == YearEndKind::Agency ? 6988 : 7988;
}

QString yearEndDelete(YearEndKind kind)
{
    return QStringLiteral("DELETE FROM FOLYOISL WHERE RECID = %1").arg(yearEndRecid(kind));
}

namespace {

QString partOf(YearEndKind kind)
{
    return kind == YearEndKind::Agency ? QStringLiteral("F.KISINO = 'A'")
                                       : QStringLiteral("F.KISINO <> 'A'");
}

// The open-folio rule of the SQLite statements, in one place for the forms that apply it: the
// reservations whose folios are carried over, as "FROM RES AS R WHERE …" for a list of their
// R.KNO, and what the folio row itself must meet where the room is kept with it.
QString sqliteOpenReservations(RoomTable room)
{
    return QStringLiteral("FROM RES AS R WHERE R.DURUM IN ('R', 'I')%1")
            .arg(room == RoomTable::Res ? QStringLiteral(" AND R.ODANO NOT LIKE 'G%'")
                                        : QString());
}

QString sqliteFolioRoom(RoomTable room)
{
    return room == RoomTable::Folyoisl ? QStringLiteral("F.ODANO NOT LIKE 'G%'") : QString();
}

// The sum of \a amount over a group is no finite number: SQLite sums past the largest number to
// an infinity (9e999 reads as one), and an infinity and its negation to NaN, which it keeps as
// NULL; a group of NULL amounts alone sums to NULL as on every engine.
QString sqliteSumNotFinite(const QString &amount)
{
    return QStringLiteral("(COUNT(%1) > 0 AND COALESCE(ABS(SUM(%1)) < 9e999, 0) = 0)").arg(amount);
}

QString sqliteNotFinite(const QString &amount)
{
    return QStringLiteral("ABS(%1) = 9e999").arg(amount);
}

// The folio rows a year-end run of \a kind sums, as "FROM … WHERE …": A folio row counts once,
// however many open reservations share its folio number. The insert runs after the delete;
// statements that run before it, or read its rows, leave out the rows of its own kind.
QString yearEndSource(YearEndKind kind, Engine engine, RoomTable room, bool withoutOwnRows)
{
    const Dialect d = dialect(engine);
    QString part = partOf(kind);
    if (withoutOwnRows)
        part += QStringLiteral(" AND (F.RECID IS NULL OR F.RECID <> %1)").arg(yearEndRecid(kind));
    if (engine == Engine::Sqlite) {
        // One pass over each table: the folio rows in the order they are stored rather than
        // through an index, one random read each, and the open folios as a list built once,
        // each folio in it once. Joined through the index the engine builds on the list, it
        // measured 5-10% faster on a hotel's data than looked up with IN.
        const QString folioRoom = sqliteFolioRoom(room);
        return QStringLiteral("FROM FOLYOISL AS F NOT INDEXED, (SELECT DISTINCT R.KNO %1) AS O "
                              "WHERE O.KNO = F.FOLYONO AND %2%3")
                .arg(sqliteOpenReservations(room), part,
                     folioRoom.isEmpty() ? QString() : QStringLiteral(" AND ") + folioRoom);
    }
    // ODANO stands unqualified in the subquery, so it is found in RES or else in FOLYOISL.
    return QStringLiteral("FROM FOLYOISL AS F%1 "
                          "WHERE %2 AND EXISTS (SELECT 1 FROM RES AS R%1 WHERE R.KNO = F.FOLYONO "
                          "AND R.DURUM IN ('R', 'I') AND %3)")
            .arg(d.tableHint, part, d.notGuestRoom);
}

} // namespace

namespace {

// The server's time of day in the form SAAT takes: the engine's time where it is a time or a
// date and time, HH:MM:SS where it is text (CONVERT to TIME into a text column of eight
// characters is refused as too long).
QString timeOfDay(Engine engine, ClockColumn clock)
{
    if (clock == ClockColumn::Text) {
        if (engine == Engine::SqlServer)
            return QStringLiteral("CAST(CAST(GETDATE() AS TIME(0)) AS VARCHAR(8))");
        if (engine == Engine::Jet)
            return QStringLiteral("FORMAT(TIME(),'hh:nn:ss')");
    }
    return dialect(engine).timeOfDay;
}

} // namespace

QString yearEndInsert(YearEndKind kind, Engine engine, const QDate &day, RoomTable room,
                      ClockColumn clock)
{
    Dialect d = dialect(engine);
    d.timeOfDay = timeOfDay(engine, clock);
    const QString columns = QStringLiteral(
            "INSERT INTO FOLYOISL (FOLYONO, ILKKNO, TARIH, SAAT, KISINO, DEPT, ENO, [NOTE], "
            "IADE, BORC, DOVIZKODU, DOVIZTUTAR, GELIRGRUBU, RECID, YETKILI) ");
    if (engine == Engine::Sqlite) {
        // The rounded sum once per part and the time of day once for all.
        return columns
                + QStringLiteral("SELECT G.FOLYONO, G.FOLYONO, %1, T.NOW, G.KISINO, ?, ?, ?, "
                                 "CASE WHEN G.AMOUNT > 0 THEN 'E' ELSE NULL END, G.AMOUNT, 'TL', "
                                 "G.AMOUNT, '', %2, 'Sistm' FROM (SELECT F.FOLYONO, F.KISINO, "
                                 "%3 AS AMOUNT %4 GROUP BY F.FOLYONO, F.KISINO) AS G, "
                                 "(SELECT time('now','localtime') AS NOW) AS T")
                          .arg(SQLGetDate(day, engine), QString::number(yearEndRecid(kind)),
                               d.negatedSum, yearEndSource(kind, engine, room, false));
    }
    return columns
            + QStringLiteral("SELECT F.FOLYONO, F.FOLYONO, %1, %2, F.KISINO, ?, ?, ?, %3, %4, "
                             "'TL', %4, '', %5, 'Sistm' %6 GROUP BY F.FOLYONO, F.KISINO")
                      .arg(SQLGetDate(day, engine), d.timeOfDay,
                           d.iadeWhenPositive.arg(d.negatedSum), d.negatedSum,
                           QString::number(yearEndRecid(kind)),
                           yearEndSource(kind, engine, room, false));
}

QString yearEndPlan(YearEndKind kind, Engine engine, RoomTable room)
{
    const Dialect d = dialect(engine);
    // The parts of no amounts counted in the same pass: only where there are some is the
    // folio table read again for their folios.
    return QStringLiteral("SELECT COUNT(*), SUM(P.AMOUNT), SUM(%1) FROM (SELECT %2 AS AMOUNT %3 "
                          "GROUP BY F.FOLYONO, F.KISINO) AS P")
            .arg(engine == Engine::Jet ? QStringLiteral("IIF(P.AMOUNT IS NULL, 1, 0)")
                                       : QStringLiteral("CASE WHEN P.AMOUNT IS NULL THEN 1 ELSE 0 END"),
                 d.negatedSum, yearEndSource(kind, engine, room, true));
}

QString yearEndNullParts(YearEndKind kind, Engine engine, RoomTable room)
{
    return QStringLiteral("SELECT F.FOLYONO %1 GROUP BY F.FOLYONO, F.KISINO "
                          "HAVING SUM(F.BORC) IS NULL ORDER BY F.FOLYONO")
            .arg(yearEndSource(kind, engine, room, true));
}

QString yearEndNonNumeric(YearEndKind kind, Engine engine, RoomTable room)
{
    if (engine != Engine::Sqlite)
        return {};
    return QStringLiteral("SELECT DISTINCT F.FOLYONO %1 "
                          "AND typeof(F.BORC) NOT IN ('integer', 'real', 'null') "
                          "ORDER BY F.FOLYONO")
            .arg(yearEndSource(kind, engine, room, true));
}

QString yearEndNotFinite(YearEndKind kind, Engine engine, RoomTable room)
{
    if (engine != Engine::Sqlite)
        return {};
    return QStringLiteral("SELECT F.FOLYONO %1 GROUP BY F.FOLYONO, F.KISINO HAVING %2 "
                          "ORDER BY F.FOLYONO")
            .arg(yearEndSource(kind, engine, room, true),
                 sqliteSumNotFinite(QStringLiteral("F.BORC")));
}

QString yearStartNotFinite(Engine engine)
{
    if (engine != Engine::Sqlite)
        return {};
    return QStringLiteral("SELECT FOLYONO FROM FOLYOISL WHERE RECID IN (%1, %2) AND (%3 OR %4) "
                          "ORDER BY FOLYONO")
            .arg(yearEndRecid(YearEndKind::Agency))
            .arg(yearEndRecid(YearEndKind::Extra))
            .arg(sqliteNotFinite(QStringLiteral("BORC")),
                 sqliteNotFinite(QStringLiteral("DOVIZTUTAR")));
}

QString yearEndUnbalanced(YearEndKind kind, Engine engine, RoomTable room)
{
    const int recid = yearEndRecid(kind);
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
            .arg(yearEndSource(kind, engine, room, true))
            .arg(recid);
}

namespace {

QString planTable(YearEndKind kind)
{
    return QStringLiteral("temp.PESTOVAN_PLAN_%1").arg(yearEndRecid(kind));
}

} // namespace

QString sqliteChangeCount()
{
    return QStringLiteral("SELECT total_changes()");
}

QString sqliteFolioTriggers()
{
    return QStringLiteral("SELECT (SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' "
                          "AND tbl_name = 'FOLYOISL' COLLATE NOCASE) + (SELECT COUNT(*) FROM "
                          "sqlite_temp_master WHERE type = 'trigger' "
                          "AND tbl_name = 'FOLYOISL' COLLATE NOCASE)");
}

namespace {

const char *const ChangeEvents[] = { "INSERT", "DELETE", "UPDATE" };

QString changeTrigger(const char *event)
{
    return QStringLiteral("PESTOVAN_FOLIO_%1").arg(QLatin1String(event));
}

} // namespace

QStringList sqliteFolioChangesStart()
{
    QStringList statements = sqliteFolioChangesStop();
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
                                       QLatin1String(ChangeEvents[i]),
                                       QLatin1String(counts[i]),
                                       update ? QStringLiteral(" INSERT INTO "
                                                               "PESTOVAN_FOLIO_UPDATED (R) "
                                                               "VALUES (NEW.rowid);")
                                              : QString()));
    }
    return statements;
}

QString sqliteFolioChanges()
{
    return QStringLiteral("SELECT INSERTED, DELETED, UPDATED FROM temp.PESTOVAN_FOLIO_CHANGES");
}

QString sqliteFolioUpdates(int recid, std::optional<qint64> lastRowid)
{
    const QString written = lastRowid
            ? QStringLiteral("R > %1").arg(*lastRowid)
            : QStringLiteral("R IN (SELECT rowid FROM main.FOLYOISL WHERE RECID = %1)").arg(recid);
    return QStringLiteral("SELECT COALESCE(SUM(NOT (%1)), 0), COUNT(DISTINCT CASE WHEN %1 "
                          "THEN R END) FROM temp.PESTOVAN_FOLIO_UPDATED")
            .arg(written);
}

QString sqliteFolioTriggerNames()
{
    return QStringLiteral("SELECT name FROM main.sqlite_master WHERE type = 'trigger' "
                          "AND tbl_name = 'FOLYOISL' COLLATE NOCASE UNION ALL "
                          "SELECT name FROM temp.sqlite_master WHERE type = 'trigger' "
                          "AND tbl_name = 'FOLYOISL' COLLATE NOCASE "
                          "AND name NOT LIKE 'PESTOVAN\\_%' ESCAPE '\\' ORDER BY name");
}

QStringList sqliteFolioChangesStop()
{
    QStringList statements;
    for (const char *event : ChangeEvents)
        statements.append(
                QStringLiteral("DROP TRIGGER IF EXISTS temp.%1").arg(changeTrigger(event)));
    return statements;
}

QString sqliteFolioWithoutRowid()
{
    return QStringLiteral("SELECT COUNT(*) FROM pragma_table_list WHERE schema = 'main' "
                          "AND name = 'FOLYOISL' COLLATE NOCASE AND wr = 1");
}

QString sqliteFolioDeclaration()
{
    return QStringLiteral("SELECT sql FROM main.sqlite_master WHERE type = 'table' "
                          "AND name = 'FOLYOISL' COLLATE NOCASE");
}

QString sqliteFolioIndexedByFolio()
{
    return QStringLiteral("SELECT COUNT(*) FROM pragma_index_list('FOLYOISL') AS L, "
                          "pragma_index_info(L.name) AS I WHERE L.partial = 0 AND I.seqno = 0 "
                          "AND I.name = 'FOLYONO' COLLATE NOCASE");
}

QString sqliteDataVersion()
{
    return QStringLiteral("PRAGMA data_version");
}

QString sqliteLastFolioRowid()
{
    // As text: SQLite's ODBC driver reads a number of no declared type as 32 bits.
    return QStringLiteral("SELECT CAST(MAX(rowid) AS TEXT) FROM FOLYOISL");
}

namespace {

QString yearStartRowsTable()
{
    return QStringLiteral("temp.PESTOVAN_YEARSTART_ROWS");
}

} // namespace

QString sqliteEarlierCreate(int recid)
{
    return QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS PESTOVAN_EARLIER_%1 "
                          "(R INTEGER PRIMARY KEY)")
            .arg(recid);
}

QStringList sqliteEarlierFill(int recid)
{
    return { QStringLiteral("DELETE FROM temp.PESTOVAN_EARLIER_%1").arg(recid),
             QStringLiteral("INSERT INTO temp.PESTOVAN_EARLIER_%1 (R) SELECT R FROM %2 "
                            "WHERE RECID = %1")
                     .arg(recid)
                     .arg(yearStartRowsTable()) };
}

QString sqliteEarlierCount(int recid)
{
    return QStringLiteral("SELECT COUNT(*) FROM temp.PESTOVAN_EARLIER_%1").arg(recid);
}

QString sqliteEarlierDelete(int recid)
{
    // The kind as well, so that a row is never removed for a number that it took over.
    return QStringLiteral("DELETE FROM FOLYOISL WHERE rowid IN (SELECT R FROM "
                          "temp.PESTOVAN_EARLIER_%1) AND RECID = %1")
            .arg(recid);
}

namespace {

QString deletedColumns()
{
    return QStringLiteral("SELECT FOLYONO, KISINO, TARIH, BORC, DEPT, ENO, [NOTE], IADE, RECID "
                          "FROM FOLYOISL ");
}

} // namespace

QString rowsToDelete(int recid)
{
    return deletedColumns()
            + QStringLiteral("WHERE RECID = %1 ORDER BY FOLYONO, KISINO").arg(recid);
}

QString sqliteEarlierRowsToDelete(int recid)
{
    return deletedColumns()
            + QStringLiteral("WHERE rowid IN (SELECT R FROM temp.PESTOVAN_EARLIER_%1) AND "
                             "RECID = %1 ORDER BY FOLYONO, KISINO")
                      .arg(recid);
}

RunsStatements sqliteEarlierRuns(int recid)
{
    return sqliteRunsOf(QStringLiteral("FOLYOISL"),
                        QStringLiteral(" WHERE rowid IN (SELECT R FROM temp.PESTOVAN_EARLIER_%1) "
                                       "AND RECID = %1")
                                .arg(recid));
}

QString sqlitePlanCreate(YearEndKind kind)
{
    return QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS PESTOVAN_PLAN_%1 (FOLYONO, KISINO, "
                          "AMOUNT, NOT_A_NUMBER, NOT_FINITE)")
            .arg(yearEndRecid(kind));
}

QString sqliteRoomInRes()
{
    return QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('RES') "
                          "WHERE name = 'ODANO' COLLATE NOCASE");
}

QString sqlitePlanRowsCreate(YearEndKind kind)
{
    return QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS PESTOVAN_PLAN_ROWS_%1 (R, FOLYONO, "
                          "KISINO, BORC, EARLIER)")
            .arg(yearEndRecid(kind));
}

QStringList sqlitePlanFill(YearEndKind kind, RoomTable room)
{
    const Dialect d = dialect(Engine::Sqlite);
    const int recid = yearEndRecid(kind);
    const QString rows = QStringLiteral("temp.PESTOVAN_PLAN_ROWS_%1").arg(recid);
    const QString folioRoom = sqliteFolioRoom(room);
    const QString open = (folioRoom.isEmpty() ? QString() : folioRoom + QStringLiteral(" AND "))
            + QStringLiteral("F.FOLYONO IN (SELECT R.KNO %1)").arg(sqliteOpenReservations(room));
    return { QStringLiteral("DELETE FROM %1").arg(rows),
             QStringLiteral("DELETE FROM temp.PESTOVAN_EARLIER_%1").arg(recid),
             QStringLiteral("DELETE FROM %1").arg(planTable(kind)),
             // Without an index on RECID each search for the earlier rows is a pass over the
             // folio table, so one pass copies out the rows the plan sums and the earlier rows,
             // and the rest reads the copy. EARLIER is RECID compared as FOLYOISL's own column
             // compares it (NULL for a NULL RECID); the copy keeps the table's order, so each
             // part is summed in the order a scan reads it. IN, not the join of the other
             // statements: the earlier rows outside the open folios must pass too, and a LEFT
             // JOIN for them measured slower (0.40 s of CPU against 0.33 s at 10^6 rows).
             QStringLiteral("INSERT INTO %1 (R, FOLYONO, KISINO, BORC, EARLIER) "
                            "SELECT F.rowid, F.FOLYONO, F.KISINO, F.BORC, F.RECID = %2 "
                            "FROM FOLYOISL AS F NOT INDEXED WHERE F.RECID = %2 OR (%3 AND %4)")
                     .arg(rows)
                     .arg(recid)
                     .arg(partOf(kind), open),
             QStringLiteral("INSERT INTO temp.PESTOVAN_EARLIER_%1 (R) SELECT R FROM %2 "
                            "WHERE EARLIER = 1")
                     .arg(recid)
                     .arg(rows),
             QStringLiteral("INSERT INTO %1 (FOLYONO, KISINO, AMOUNT, NOT_A_NUMBER, NOT_FINITE) "
                            "SELECT F.FOLYONO, F.KISINO, %2, "
                            "MAX(typeof(F.BORC) NOT IN ('integer', 'real', 'null')), %4 "
                            "FROM %3 AS F WHERE F.EARLIER IS NOT 1 GROUP BY F.FOLYONO, F.KISINO")
                     .arg(planTable(kind), d.negatedSum, rows,
                          sqliteSumNotFinite(QStringLiteral("F.BORC"))) };
}

QString sqlitePlanFigures(YearEndKind kind)
{
    return QStringLiteral("SELECT COUNT(*), SUM(AMOUNT), SUM(NOT_A_NUMBER), SUM(NOT_FINITE) "
                          "FROM %1")
            .arg(planTable(kind));
}

QString sqlitePlanNotFinite(YearEndKind kind)
{
    return QStringLiteral("SELECT FOLYONO FROM %1 WHERE NOT_FINITE ORDER BY FOLYONO, KISINO")
            .arg(planTable(kind));
}

QString sqlitePlanNullParts(YearEndKind kind)
{
    return QStringLiteral("SELECT FOLYONO FROM %1 WHERE AMOUNT IS NULL ORDER BY FOLYONO, KISINO")
            .arg(planTable(kind));
}

QString sqlitePlanNonNumeric(YearEndKind kind)
{
    return QStringLiteral("SELECT FOLYONO FROM %1 WHERE NOT_A_NUMBER ORDER BY FOLYONO")
            .arg(planTable(kind));
}

QString sqliteInsertFromPlan(YearEndKind kind, const QDate &day)
{
    // The time of day once for all rows, as the engine's clock has it.
    return QStringLiteral(
                   "INSERT INTO FOLYOISL (FOLYONO, ILKKNO, TARIH, SAAT, KISINO, DEPT, ENO, [NOTE], "
                   "IADE, BORC, DOVIZKODU, DOVIZTUTAR, GELIRGRUBU, RECID, YETKILI) "
                   "SELECT P.FOLYONO, P.FOLYONO, %1, T.NOW, P.KISINO, ?, ?, ?, "
                   "CASE WHEN P.AMOUNT > 0 THEN 'E' ELSE NULL END, P.AMOUNT, 'TL', P.AMOUNT, '', "
                   "%2, 'Sistm' FROM %3 AS P, (SELECT time('now','localtime') AS NOW) AS T "
                   "ORDER BY P.rowid")
            .arg(SQLGetDate(day, Engine::Sqlite))
            .arg(yearEndRecid(kind))
            .arg(planTable(kind));
}

QString sqliteWrittenAgainstPlan(YearEndKind kind, std::optional<qint64> lastRowid)
{
    const QString same = QStringLiteral("W.BORC IS P.AMOUNT AND W.DOVIZTUTAR IS P.AMOUNT");
    if (!lastRowid) {
        // After the kind's delete its rows are the new ones; each part is in the plan once, so
        // each plan entry must be met by one row.
        return QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT CASE WHEN %1 THEN P.rowid END), "
                              "SUM(W.BORC) FROM FOLYOISL AS W LEFT JOIN %2 AS P "
                              "ON P.FOLYONO = W.FOLYONO AND P.KISINO = W.KISINO "
                              "WHERE W.RECID = %3")
                .arg(same, planTable(kind))
                .arg(yearEndRecid(kind));
    }
    // One insert numbers its rows one after another, in the plan's order: the n-th new row is
    // the plan's n-th. IS, for a part of NULL amounts is written as NULL.
    return QStringLiteral(
                   "SELECT COUNT(*), SUM(CASE WHEN W.RECID = %1 AND W.FOLYONO IS P.FOLYONO "
                   "AND W.KISINO IS P.KISINO AND W.BORC IS P.AMOUNT AND W.DOVIZTUTAR IS P.AMOUNT "
                   "THEN 1 ELSE 0 END), SUM(W.BORC) FROM FOLYOISL AS W LEFT JOIN %2 AS P "
                   "ON P.rowid = W.rowid - (SELECT MIN(rowid) FROM FOLYOISL WHERE rowid > %3) + 1 "
                   "WHERE W.rowid > %3")
            .arg(yearEndRecid(kind))
            .arg(planTable(kind))
            .arg(*lastRowid);
}

QString sqliteWrittenPartsUnbalanced(YearEndKind kind, RoomTable room,
                                     std::optional<qint64> lastRowid)
{
    const QString written = lastRowid ? QStringLiteral("W.rowid > %1").arg(*lastRowid)
                                      : QStringLiteral("W.RECID = %1").arg(yearEndRecid(kind));
    const QString folioRoom = sqliteFolioRoom(room);
    // Each new row's part summed in FOLYOISL as the plan sums it, the new row apart; the part
    // codes compared exactly, as the plan groups them. A NULL sum and a NULL row go together.
    // The sum is tested inside its subquery: a column of a subquery that the outer query reads
    // twice is computed twice.
    return QStringLiteral(
                   "SELECT COUNT(*) FROM FOLYOISL AS W WHERE %3 AND ((W.FOLYONO IN "
                   "(SELECT R.KNO %1)) IS NOT 1 OR (SELECT (SUM(F.BORC) IS NULL) <> "
                   "(W.BORC IS NULL) OR ABS(SUM(F.BORC) + W.BORC) >= 0.00005 FROM FOLYOISL AS F "
                   "WHERE F.FOLYONO = W.FOLYONO AND F.KISINO = W.KISINO COLLATE BINARY "
                   "AND F.rowid <> W.rowid%2))")
            .arg(sqliteOpenReservations(room),
                 folioRoom.isEmpty() ? QString() : QStringLiteral(" AND ") + folioRoom, written);
}

QString sqliteYearEndUnbalanced(YearEndKind kind, RoomTable room)
{
    const int recid = yearEndRecid(kind);
    const QString folioRoom = sqliteFolioRoom(room);
    // One pass, each part of the open folios with its new row: the rows the plan sums and the
    // kind's own, which after the run are the new rows.
    return QStringLiteral(
                   "SELECT COALESCE(SUM(N <> 1 OR (S IS NULL) <> (NULLS = 1) "
                   "OR ABS(S + A) >= 0.00005), 0), COALESCE(SUM(N), 0) FROM ("
                   "SELECT SUM(CASE WHEN F.RECID IS %1 THEN NULL ELSE F.BORC END) AS S, "
                   "SUM(CASE WHEN F.RECID IS %1 THEN F.BORC END) AS A, SUM(F.RECID IS %1) AS N, "
                   "SUM(F.RECID IS %1 AND F.BORC IS NULL) AS NULLS "
                   "FROM FOLYOISL AS F NOT INDEXED WHERE %2 AND F.FOLYONO IN (SELECT R.KNO %3)%4 "
                   "GROUP BY F.FOLYONO, F.KISINO COLLATE BINARY)")
            .arg(recid)
            .arg(partOf(kind), sqliteOpenReservations(room),
                 folioRoom.isEmpty()
                         ? QString()
                         : QStringLiteral(" AND (F.RECID IS %1 OR %2)").arg(recid).arg(folioRoom));
}

QString rowsOfRecid(int recid)
{
    return QStringLiteral("SELECT COUNT(*), SUM(BORC) FROM FOLYOISL WHERE RECID = %1").arg(recid);
}

QString creditDepartmentCount()
{
    return QStringLiteral("SELECT COUNT(*) FROM DEPART WHERE KODU = ? AND TUR = 'A'");
}

QString creditDepartmentCount(Engine engine)
{
    // A column of no type keeps a code typed as a number as a number, which SQLite takes for
    // no text; the list reads it as one. A CAST keeps the column's collation.
    if (engine == Engine::Sqlite)
        return QStringLiteral("SELECT COUNT(*) FROM DEPART WHERE CAST(KODU AS TEXT) = ? "
                              "AND TUR = 'A'");
    return creditDepartmentCount();
}

QString rowsPerRecid()
{
    return QStringLiteral("SELECT RECID, COUNT(*) FROM FOLYOISL GROUP BY RECID");
}

QString yearStartUnmatched(YearEndKind kind, Engine engine)
{
    // Each year-end row against its mirror, by folio, part and amount: a pair cancels out.
    // Where an amount is NULL, Jet's readers are not all sure to round it to NULL: there NULL
    // amounts are paired apart, unrounded, at the cost of two more reads of the table.
    const QString side = QStringLiteral("SELECT FOLYONO, KISINO, %1 AS AMOUNT, %2 AS SIDE "
                                        "FROM FOLYOISL WHERE RECID = %3%4");
    QStringList sides;
    for (const bool mirror : { false, true }) {
        const int recid = mirror ? yearStartRecid(kind) : yearEndRecid(kind);
        const QString sign = mirror ? QStringLiteral("-1") : QStringLiteral("1");
        const QString amount = mirror ? QStringLiteral("ROUND(-BORC, 4)")
                                      : QStringLiteral("ROUND(BORC, 4)");
        if (engine != Engine::Jet) {
            sides.append(side.arg(amount, sign).arg(recid).arg(QString()));
            continue;
        }
        sides.append(side.arg(amount, sign).arg(recid).arg(QStringLiteral(" AND BORC IS NOT NULL")));
        sides.append(side.arg(QStringLiteral("NULL"), sign)
                             .arg(recid)
                             .arg(QStringLiteral(" AND BORC IS NULL")));
    }
    return QStringLiteral("SELECT COUNT(*) FROM (SELECT FOLYONO, KISINO, AMOUNT FROM (%1) AS U "
                          "GROUP BY FOLYONO, KISINO, AMOUNT HAVING SUM(SIDE) <> 0) AS X")
            .arg(sides.join(QStringLiteral(" UNION ALL ")));
}

namespace {

QString mirrorPlanTable(YearEndKind kind)
{
    return QStringLiteral("temp.PESTOVAN_MIRROR_%1").arg(yearStartRecid(kind));
}

} // namespace

QString sqliteMirrorPlanCreate(YearEndKind kind)
{
    return QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS PESTOVAN_MIRROR_%1 (FOLYONO, KISINO, "
                          "DEPT, ENO, [NOTE], BORC, MIRROR_BORC, MIRROR_DOVIZTUTAR, GELIRGRUBU, "
                          "TARIH, SAAT)")
            .arg(yearStartRecid(kind));
}

QString sqliteYearStartRowsCreate()
{
    return QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS PESTOVAN_YEARSTART_ROWS "
                          "(R INTEGER PRIMARY KEY, RECID, FOLYONO, KISINO, DEPT, ENO, [NOTE], "
                          "BORC, DOVIZTUTAR, GELIRGRUBU, TARIH, SAAT)");
}

QStringList sqliteYearStartRowsFill()
{
    const int agency = yearEndRecid(YearEndKind::Agency);
    const int extra = yearEndRecid(YearEndKind::Extra);
    const int agencyReversal = yearStartRecid(YearEndKind::Agency);
    const int extraReversal = yearStartRecid(YearEndKind::Extra);
    return { QStringLiteral("DELETE FROM %1").arg(yearStartRowsTable()),
             // Without an index on RECID each kind's rows are a pass over the folio table, so
             // one pass copies out the rows of all four, and both families' tables read the
             // copy. Each row's kind is RECID as FOLYOISL's own column compares it; keyed by the
             // rowid, the copy hands its rows over in the order they are stored without a sort.
             // The range first: one comparison turns away nearly every row of the table more
             // cheaply than the list, and a RECID in the list always lies within it.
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
                     .arg(std::max({ agency, extra, agencyReversal, extraReversal })) };
}

QStringList sqliteMirrorPlanFill(YearEndKind kind)
{
    return { QStringLiteral("DELETE FROM %1").arg(mirrorPlanTable(kind)),
             // The mirror's amounts as the reversal insert computes them, once, for the insert
             // and for the proof.
             QStringLiteral(
                     "INSERT INTO %1 (FOLYONO, KISINO, DEPT, ENO, [NOTE], BORC, MIRROR_BORC, "
                     "MIRROR_DOVIZTUTAR, GELIRGRUBU, TARIH, SAAT) SELECT FOLYONO, KISINO, DEPT, "
                     "ENO, [NOTE], BORC, 0.0-ROUND(BORC,4), 0.0-ROUND(DOVIZTUTAR,4), GELIRGRUBU, "
                     "TARIH, SAAT FROM %2 WHERE RECID = %3 ORDER BY R")
                     .arg(mirrorPlanTable(kind), yearStartRowsTable())
                     .arg(yearEndRecid(kind)) };
}

namespace {

QString mirrorNotFinite()
{
    return QStringLiteral("(%1 OR %2 OR %3)")
            .arg(sqliteNotFinite(QStringLiteral("BORC")),
                 sqliteNotFinite(QStringLiteral("MIRROR_BORC")),
                 sqliteNotFinite(QStringLiteral("MIRROR_DOVIZTUTAR")));
}

} // namespace

QString sqliteMirrorPlanFigures(YearEndKind kind)
{
    return QStringLiteral("SELECT COUNT(*), SUM(BORC), SUM(%1) FROM %2")
            .arg(mirrorNotFinite(), mirrorPlanTable(kind));
}

QString sqliteMirrorPlanNotFinite(YearEndKind kind)
{
    return QStringLiteral("SELECT FOLYONO FROM %1 WHERE %2 ORDER BY FOLYONO")
            .arg(mirrorPlanTable(kind), mirrorNotFinite());
}

RunsStatements sqliteMirrorPlanRuns(YearEndKind kind)
{
    return sqliteRunsOf(mirrorPlanTable(kind), QString());
}

QString sqliteInsertMirrors(YearEndKind kind, const QDate &businessDate)
{
    // The values of the reversal insert, the rows in the order of the year-end rows.
    return QStringLiteral(
                   "INSERT INTO FOLYOISL (FOLYONO,ILKKNO, TARIH,SAAT, KISINO, DEPT,ENO, [NOTE], "
                   "BORC, DOVIZKODU, DOVIZTUTAR,GELIRGRUBU, RECID, YETKILI, IADE) "
                   "SELECT FOLYONO,FOLYONO,%1,time('now','localtime'),KISINO,DEPT,ENO,[NOTE],"
                   "MIRROR_BORC,'TL',MIRROR_DOVIZTUTAR,GELIRGRUBU,%2,'Sistm',"
                   "CASE WHEN MIRROR_BORC<0 THEN 'E' ELSE NULL END FROM %3 ORDER BY rowid")
            .arg(SQLGetDate(businessDate, Engine::Sqlite))
            .arg(yearStartRecid(kind))
            .arg(mirrorPlanTable(kind));
}

QString sqliteMirrorsAgainstPlan(YearEndKind kind, std::optional<qint64> lastRowid)
{
    if (!lastRowid) {
        // After the kind's delete its rows are the new ones: the year-end rows and the new rows
        // as two sides of one count by folio, part and amounts, where a pair cancels out.
        return QStringLiteral(
                       "SELECT (SELECT COUNT(*) FROM %2), (SELECT COUNT(*) FROM %2) - (SELECT "
                       "COALESCE(SUM(S), 0) FROM (SELECT SUM(SIDE) AS S FROM (SELECT FOLYONO, "
                       "KISINO, MIRROR_BORC AS B, MIRROR_DOVIZTUTAR AS D, 1 AS SIDE FROM %2 "
                       "UNION ALL SELECT FOLYONO, KISINO, BORC, DOVIZTUTAR, -1 FROM FOLYOISL "
                       "WHERE RECID = %1) GROUP BY FOLYONO, KISINO, B, D) WHERE S > 0), "
                       "SUM(BORC), COUNT(*) FROM FOLYOISL WHERE RECID = %1")
                .arg(yearStartRecid(kind))
                .arg(mirrorPlanTable(kind));
    }
    // One insert numbers its rows one after another, in the table's order: the n-th new row
    // mirrors the table's n-th row. One pass over the new rows, none over the year-end rows.
    return QStringLiteral(
                   "SELECT (SELECT COUNT(*) FROM %2), SUM(W.RECID = %1 AND W.FOLYONO IS S.FOLYONO "
                   "AND W.KISINO IS S.KISINO AND W.BORC IS S.MIRROR_BORC "
                   "AND W.DOVIZTUTAR IS S.MIRROR_DOVIZTUTAR), SUM(W.BORC), COUNT(*) "
                   "FROM FOLYOISL AS W LEFT JOIN %2 AS S "
                   "ON S.rowid = W.rowid - (SELECT MIN(rowid) FROM FOLYOISL WHERE rowid > %3) + 1 "
                   "WHERE W.rowid > %3")
            .arg(yearStartRecid(kind))
            .arg(mirrorPlanTable(kind))
            .arg(*lastRowid);
}

namespace {

// The folio table for reading the rows of a few kinds in folio order. SQLite would rather walk
// an index on FOLYONO in that order than sort, and read every row of the table through it, one
// random read each: at 10^5 rows 0.86 s, against 0.04 s for a scan and a sort of the rows
// found.
QString folioTableInFolioOrder(Engine engine)
{
    return engine == Engine::Sqlite ? QStringLiteral("FOLYOISL NOT INDEXED")
                                    : QStringLiteral("FOLYOISL");
}

} // namespace

QString writtenRows(const QList<int> &recids, Engine engine, qint64 after, qint64 through)
{
    QStringList numbers;
    for (const int recid : recids)
        numbers.append(QString::number(recid));
    // A run's rows are the last of the table: read from the rowid on, not by a scan, and up to
    // its last, not beyond to rows written since.
    QString above;
    if (engine == Engine::Sqlite && through > 0)
        above = QStringLiteral("rowid > %1 AND rowid <= %2 AND ").arg(after).arg(through);
    else if (engine == Engine::Sqlite && after > 0)
        above = QStringLiteral("rowid > %1 AND ").arg(after);
    return QStringLiteral("SELECT FOLYONO, KISINO, DEPT, BORC, IADE, TARIH, ENO, [NOTE], RECID "
                          "FROM %1 WHERE %2RECID IN (%3) ORDER BY RECID, FOLYONO, KISINO")
            .arg(folioTableInFolioOrder(engine), above, numbers.join(QStringLiteral(", ")));
}

BoundStatement narrowedToRun(const QString &sql, Engine engine, const RunKeys &run)
{
    BoundStatement statement { sql, {} };
    QString keys;
    if (engine == Engine::Sqlite && run.through > 0) {
        keys = QStringLiteral("rowid > %1 AND rowid <= %2 AND ").arg(run.after).arg(run.through);
    } else if (run.written.isValid()) {
        // Where the engine numbers no rows, the run's are those of its date and department.
        keys = QStringLiteral("TARIH = %1 AND ").arg(SQLGetDate(run.written, engine));
        if (!run.department.isEmpty()) {
            keys += QStringLiteral("DEPT = ? AND ");
            statement.params.append(run.department);
        }
    }
    statement.sql.replace(QStringLiteral(" WHERE "), QStringLiteral(" WHERE ") + keys);
    return statement;
}

QString yearStartDelete(YearEndKind kind)
{
    return QStringLiteral("DELETE FROM FOLYOISL WHERE RECID = %1").arg(yearStartRecid(kind));
}

QString yearStartInsert(YearEndKind kind, Engine engine, const QDate &businessDate,
                        ClockColumn clock)
{
    const QString date = SQLGetDate(businessDate, engine) + u',' + timeOfDay(engine, clock);
    const QString columns = QStringLiteral(
            "INSERT INTO FOLYOISL (FOLYONO,ILKKNO, TARIH,SAAT, KISINO, DEPT,ENO, [NOTE], BORC, "
            "DOVIZKODU, DOVIZTUTAR,GELIRGRUBU, RECID, YETKILI, IADE)  SELECT FOLYONO,FOLYONO,");
    const int from = yearEndRecid(kind);
    const int to = yearStartRecid(kind);

    switch (engine) {
    case Engine::SqlServer:
        // The hotel system's own statements, spacing and all.
        if (kind == YearEndKind::Agency)
            return columns + date
                    + QStringLiteral(" SAAT,KISINO, DEPT,ENO,[NOTE],"
                                     "-1*BORC,'TL',-1*DOVIZTUTAR,GELIRGRUBU,6988,'Sistm',"
                                     "CASE WHEN (BORC*-1)< 0 THEN 'E' ELSE NULL END IADE "
                                     "FROM FOLYOISL WHERE RECID=6973");
        return columns + date
                + QStringLiteral(" SAAT,KISINO, DEPT,ENO,[NOTE],"
                                 "-1*BORC,'TL',-1*DOVIZTUTAR,GELIRGRUBU,7988,'Sistm',"
                                 "CASE WHEN (BORC*-1)< 0 THEN  'E' ELSE NULL END IADE ")
                + QStringLiteral(" FROM FOLYOISL WHERE RECID=6979");
    case Engine::Jet:
        return columns + date
                + QStringLiteral(",KISINO,DEPT,ENO,[NOTE],-1*BORC,'TL',-1*DOVIZTUTAR,"
                                 "GELIRGRUBU,%1,'Sistm',IIF(BORC>0,'E',NULL) "
                                 "FROM FOLYOISL WHERE RECID=%2")
                          .arg(to)
                          .arg(from);
    case Engine::Sqlite:
        return columns + date
                + QStringLiteral(",KISINO,DEPT,ENO,[NOTE],"
                                 "0.0-ROUND(BORC,4),'TL',0.0-ROUND(DOVIZTUTAR,4),GELIRGRUBU,%1,"
                                 "'Sistm',CASE WHEN (0.0-ROUND(BORC,4))<0 THEN 'E' ELSE NULL END "
                                 "FROM FOLYOISL WHERE RECID=%2 ORDER BY rowid")
                          .arg(to)
                          .arg(from);
    case Engine::None:
        break;
    }
    throw Failure(QStringLiteral("Veri tabanı bağlantısı açık değil"));
}

QString earlierRuns(int recid)
{
    return runsOf(QStringLiteral("FOLYOISL"), QStringLiteral(" WHERE RECID = %1").arg(recid));
}

namespace {

// The first \a limit rows of \a select (which starts with SELECT) in \a engine's words.
QString firstRows(const QString &select, const QString &rest, Engine engine, int limit)
{
    if (engine == Engine::Sqlite)
        return QStringLiteral("%1 %2 LIMIT %3").arg(select, rest).arg(limit);
    return QStringLiteral("SELECT TOP %1%2 %3").arg(limit).arg(select.mid(6), rest);
}

QString recidList(const QList<int> &recids)
{
    QStringList numbers;
    for (const int recid : recids)
        numbers.append(QString::number(recid));
    return numbers.join(QStringLiteral(", "));
}

} // namespace

QString yearEndLargest(YearEndKind kind, Engine engine, RoomTable room, int limit)
{
    const Dialect d = dialect(engine);
    return firstRows(QStringLiteral("SELECT F.FOLYONO, F.KISINO, %1").arg(d.negatedSum),
                     QStringLiteral("%1 GROUP BY F.FOLYONO, F.KISINO ORDER BY ABS(SUM(F.BORC)) DESC, "
                                    "F.FOLYONO, F.KISINO")
                             .arg(yearEndSource(kind, engine, room, true)),
                     engine, limit);
}

QString sqlitePlanLargest(YearEndKind kind, int limit)
{
    return QStringLiteral("SELECT FOLYONO, KISINO, AMOUNT FROM %1 "
                          "ORDER BY ABS(AMOUNT) DESC, FOLYONO, KISINO LIMIT %2")
            .arg(planTable(kind))
            .arg(limit);
}

QString yearStartLargest(Engine engine, int limit)
{
    return firstRows(QStringLiteral("SELECT FOLYONO, KISINO, -1*BORC, RECID"),
                     QStringLiteral("FROM FOLYOISL WHERE RECID IN (%1, %2) "
                                    "ORDER BY ABS(BORC) DESC, FOLYONO, KISINO")
                             .arg(yearEndRecid(YearEndKind::Agency))
                             .arg(yearEndRecid(YearEndKind::Extra)),
                     engine, limit);
}

QString earlierRowsLargest(const QList<int> &recids, Engine engine, int limit)
{
    return firstRows(
            QStringLiteral("SELECT FOLYONO, KISINO, BORC, RECID, TARIH, DEPT, ENO, [NOTE]"),
            QStringLiteral("FROM FOLYOISL WHERE RECID IN (%1) "
                           "ORDER BY ABS(BORC) DESC, FOLYONO, KISINO")
                    .arg(recidList(recids)),
            engine, limit);
}

QString sqliteMirrorPlanLargest(int limit)
{
    return QStringLiteral("SELECT FOLYONO, KISINO, AMOUNT, RECID FROM ("
                          "SELECT FOLYONO, KISINO, MIRROR_BORC AS AMOUNT, %1 AS RECID FROM %2 "
                          "UNION ALL "
                          "SELECT FOLYONO, KISINO, MIRROR_BORC, %3 FROM %4) "
                          "ORDER BY ABS(AMOUNT) DESC, FOLYONO, KISINO LIMIT %5")
            .arg(yearEndRecid(YearEndKind::Agency))
            .arg(mirrorPlanTable(YearEndKind::Agency))
            .arg(yearEndRecid(YearEndKind::Extra))
            .arg(mirrorPlanTable(YearEndKind::Extra))
            .arg(limit);
}

QString reportRows(const QList<int> &recids, Engine engine)
{
    return QStringLiteral("SELECT FOLYONO, KISINO, BORC, IADE FROM %1 WHERE RECID IN (%2) "
                          "ORDER BY FOLYONO, KISINO")
            .arg(folioTableInFolioOrder(engine), recidList(recids));
}

QString reportTexts(const QList<int> &recids)
{
    // The names joined to the few distinct texts, not to every row.
    return QStringLiteral("SELECT T.DEPT, D.ADI, T.ENO, T.[NOTE] FROM (SELECT DISTINCT DEPT, ENO, "
                          "[NOTE] FROM FOLYOISL WHERE RECID IN (%1)) AS T "
                          "LEFT JOIN DEPART AS D ON D.KODU = T.DEPT")
            .arg(recidList(recids));
}

QString writtenTexts(int recid, Engine engine, qint64 after)
{
    return QStringLiteral("SELECT DEPT, ENO, [NOTE], COUNT(*), SUM(BORC), COUNT(SAAT) "
                          "FROM FOLYOISL WHERE %1RECID = %2 GROUP BY DEPT, ENO, [NOTE]")
            .arg(engine == Engine::Sqlite && after > 0
                         ? QStringLiteral("rowid > %1 AND ").arg(after)
                         : QString())
            .arg(recid);
}

QString sqlServerFolioColumns()
{
    // The schema the statements' unqualified FOLYOISL resolves to.
    return QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, "
                          "COLLATION_NAME FROM INFORMATION_SCHEMA.COLUMNS "
                          "WHERE TABLE_NAME = 'FOLYOISL' "
                          "AND TABLE_SCHEMA = OBJECT_SCHEMA_NAME(OBJECT_ID('FOLYOISL'))");
}

QString sqlServerStoredAs(const QString &collation)
{
    // The name comes from the server's catalogue, and still only letters, digits and
    // underscores are put into the statement.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!name.match(collation).hasMatch())
        throw Failure(QStringLiteral("Sütunun harf düzeni (collation) adı tanınmıyor: %1")
                              .arg(collation));
    return QStringLiteral("SELECT CAST(CAST(? AS NVARCHAR(4000)) COLLATE %1 AS VARCHAR(8000))")
            .arg(collation);
}

namespace {

// \a column holds exactly the one lower-case letter \a letter, whatever the engine's collation.
QString exactly(Engine engine, const QString &column, char letter)
{
    switch (engine) {
    case Engine::SqlServer:
        return QStringLiteral("(ASCII(%1) = %2 AND LEN(%1) = 1)").arg(column).arg(int(letter));
    case Engine::Jet:
        return QStringLiteral("StrComp(%1, '%2', 0) = 0").arg(column, QChar(letter));
    case Engine::Sqlite:
        return QStringLiteral("(unicode(%1) = %2 AND length(%1) = 1)")
                .arg(column)
                .arg(int(letter));
    case Engine::None:
        break;
    }
    throw Failure(QStringLiteral("Veri tabanı bağlantısı açık değil"));
}

QString countWhen(const QString &condition)
{
    return QStringLiteral("SUM(CASE WHEN %1 THEN 1 ELSE 0 END)").arg(condition);
}

} // namespace

QString lowerCaseParts(Engine engine)
{
    const QString lower = exactly(engine, QStringLiteral("KISINO"), 'a');
    if (engine == Engine::Jet)
        return QStringLiteral("SELECT SUM(IIF(%1, 1, 0)), SUM(IIF(%1 AND KISINO = 'A', 1, 0)) "
                              "FROM FOLYOISL")
                .arg(lower);
    return QStringLiteral("SELECT %1, %2 FROM FOLYOISL%3")
            .arg(countWhen(lower), countWhen(lower + QStringLiteral(" AND KISINO = 'A'")),
                 dialect(engine).tableHint);
}

QStringList lowerCaseStatuses(Engine engine)
{
    const QString lower = QStringLiteral("(%1 OR %2)")
                                  .arg(exactly(engine, QStringLiteral("R.DURUM"), 'r'),
                                       exactly(engine, QStringLiteral("R.DURUM"), 'i'));
    const QString hint = dialect(engine).tableHint;
    const QString rows = QStringLiteral("SELECT COUNT(*) FROM FOLYOISL AS F%1 WHERE F.FOLYONO IN "
                                        "(SELECT R.KNO FROM RES AS R%1 WHERE %2)")
                                 .arg(hint);
    return { QStringLiteral("SELECT COUNT(*) FROM RES AS R%1 WHERE %2").arg(hint, lower),
             rows.arg(lower), rows.arg(lower + QStringLiteral(" AND R.DURUM IN ('R', 'I')")) };
}
