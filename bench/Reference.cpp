#include "Reference.h"

// The year-end below was the fastest, or level with the fastest, of the forms measured on the
// benchmark's data: grouping every row of the part first and keeping the open folios after,
// walking FOLYOISL through its FOLYONO index instead of scanning it, a temporary keyed table of
// the open folios, and this join with the list of open folios.

QString referenceYearEnd(YearEndKind kind, RoomTable room)
{
    const int recid = yearEndRecid(kind);
    const QString part = kind == YearEndKind::Agency ? QStringLiteral("F.KISINO = 'A'")
                                                     : QStringLiteral("F.KISINO <> 'A'");
    const QString resRoom =
            room == RoomTable::Res ? QStringLiteral(" AND ODANO NOT LIKE 'G%'") : QString();
    const QString folioRoom =
            room == RoomTable::Folyoisl ? QStringLiteral(" AND F.ODANO NOT LIKE 'G%'") : QString();
    return QStringLiteral(
                   "BEGIN;\n"
                   "DELETE FROM FOLYOISL WHERE RECID = %1;\n"
                   "INSERT INTO FOLYOISL (FOLYONO, ILKKNO, TARIH, SAAT, KISINO, DEPT, ENO, NOTE, "
                   "IADE, BORC, DOVIZKODU, DOVIZTUTAR, GELIRGRUBU, RECID, YETKILI) "
                   "SELECT G.FOLYONO, G.FOLYONO, '2026-12-31', T.NOW, G.KISINO, 'KRD', 'YY', "
                   "'Devir Tutarı', CASE WHEN G.AMOUNT > 0 THEN 'E' END, G.AMOUNT, 'TL', G.AMOUNT, "
                   "'', %1, 'Sistm' "
                   "FROM (SELECT F.FOLYONO, F.KISINO, 0.0 - ROUND(SUM(F.BORC), 4) AS AMOUNT "
                   "FROM FOLYOISL AS F NOT INDEXED, (SELECT DISTINCT KNO FROM RES "
                   "WHERE DURUM IN ('R', 'I')%2) AS O "
                   "WHERE O.KNO = F.FOLYONO AND %3%4 GROUP BY F.FOLYONO, F.KISINO) AS G, "
                   "(SELECT time('now', 'localtime') AS NOW) AS T;\n"
                   "COMMIT;\n")
            .arg(QString::number(recid), resRoom, part, folioRoom);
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
