#include "Reference.h"

namespace {

// The delete and the grouped insert of the year-end of \a kind, the folio rows summed taken
// from \a source, which names FOLYOISL as F, with \a part and \a folioRoom in its WHERE; after
// \a prelude, in one transaction.
QString yearEndScript(YearEndKind kind, const QString &source, const QString &prelude = {})
{
    return QStringLiteral(
                   "BEGIN;\n"
                   "DELETE FROM FOLYOISL WHERE RECID = %1;\n%2"
                   "INSERT INTO FOLYOISL (FOLYONO, ILKKNO, TARIH, SAAT, KISINO, DEPT, ENO, NOTE, "
                   "IADE, BORC, DOVIZKODU, DOVIZTUTAR, GELIRGRUBU, RECID, YETKILI) "
                   "SELECT G.FOLYONO, G.FOLYONO, '2026-12-31', T.NOW, G.KISINO, 'KRD', 'YY', "
                   "'Devir Tutarı', CASE WHEN G.AMOUNT > 0 THEN 'E' END, G.AMOUNT, 'TL', G.AMOUNT, "
                   "'', %1, 'Sistm' "
                   "FROM (SELECT F.FOLYONO, F.KISINO, 0.0 - ROUND(SUM(F.BORC), 4) AS AMOUNT "
                   "%3 GROUP BY F.FOLYONO, F.KISINO) AS G, "
                   "(SELECT time('now', 'localtime') AS NOW) AS T;\n"
                   "COMMIT;\n")
            .arg(QString::number(yearEndRecid(kind)), prelude, source);
}

QString partOf(YearEndKind kind)
{
    return kind == YearEndKind::Agency ? QStringLiteral("F.KISINO = 'A'")
                                       : QStringLiteral("F.KISINO <> 'A'");
}

QString resRoom(RoomTable room, const QString &alias)
{
    return room == RoomTable::Res ? QStringLiteral(" AND %1ODANO NOT LIKE 'G%'").arg(alias)
                                  : QString();
}

QString folioRoom(RoomTable room)
{
    return room == RoomTable::Folyoisl ? QStringLiteral(" AND F.ODANO NOT LIKE 'G%'") : QString();
}

} // namespace

// The join below was the fastest, or level with the fastest, of the forms measured on the
// benchmark's first data: grouping every row of the part first and keeping the open folios
// after, walking FOLYOISL through its FOLYONO index instead of scanning it, a temporary keyed
// table of the open folios, and this join with the list of open folios.

QString referenceYearEnd(YearEndKind kind, RoomTable room)
{
    return yearEndScript(kind,
                         QStringLiteral("FROM FOLYOISL AS F NOT INDEXED, (SELECT DISTINCT KNO "
                                        "FROM RES WHERE DURUM IN ('R', 'I')%1) AS O "
                                        "WHERE O.KNO = F.FOLYONO AND %2%3")
                                 .arg(resRoom(room, QString()), partOf(kind), folioRoom(room)));
}

QString referenceYearEndIn(YearEndKind kind, RoomTable room)
{
    return yearEndScript(kind,
                         QStringLiteral("FROM FOLYOISL AS F NOT INDEXED WHERE F.FOLYONO IN "
                                        "(SELECT R.KNO FROM RES AS R WHERE R.DURUM IN ('R','I')%1) "
                                        "AND %2%3")
                                 .arg(resRoom(room, QStringLiteral("R.")), partOf(kind),
                                      folioRoom(room)));
}

QString referenceYearEndKeyed(YearEndKind kind, RoomTable room)
{
    // CROSS JOIN keeps the folio table the outer loop: each of its rows looks its folio up.
    return yearEndScript(kind,
                         QStringLiteral("FROM FOLYOISL AS F NOT INDEXED CROSS JOIN temp.O AS O "
                                        "WHERE O.KNO = F.FOLYONO AND %1%2")
                                 .arg(partOf(kind), folioRoom(room)),
                         QStringLiteral("CREATE TEMP TABLE O (KNO INTEGER PRIMARY KEY);\n"
                                        "INSERT OR IGNORE INTO temp.O SELECT KNO FROM RES "
                                        "WHERE DURUM IN ('R', 'I')%1;\n")
                                 .arg(resRoom(room, QString())));
}

QString referenceYearStart()
{
    // The RECID index hands over each kind's rows in the order they are stored. Each kind is
    // deleted just before it is written, as the program does, so that the new rows get the
    // same numbers when a run replaces the rows of the one before.
    QString script = QStringLiteral("BEGIN;\n");
    for (const YearEndKind kind : { YearEndKind::Agency, YearEndKind::Extra })
        script +=
                QStringLiteral(
                        "DELETE FROM FOLYOISL WHERE RECID = %1;\n"
                        "INSERT INTO FOLYOISL (FOLYONO, ILKKNO, TARIH, SAAT, KISINO, DEPT, ENO, "
                        "NOTE, BORC, DOVIZKODU, DOVIZTUTAR, GELIRGRUBU, RECID, YETKILI, IADE) "
                        "SELECT FOLYONO, FOLYONO, '2027-01-01', T.NOW, KISINO, DEPT, ENO, NOTE, "
                        "A, 'TL', 0.0 - ROUND(DOVIZTUTAR, 4), GELIRGRUBU, %1, 'Sistm', "
                        "CASE WHEN A < 0 THEN 'E' END "
                        "FROM (SELECT *, 0.0 - ROUND(BORC, 4) AS A FROM FOLYOISL "
                        "WHERE RECID = %2) AS Y, (SELECT time('now', 'localtime') AS NOW) AS T;\n")
                        .arg(yearStartRecid(kind))
                        .arg(yearEndRecid(kind));
    return script + QStringLiteral("COMMIT;\n");
}
