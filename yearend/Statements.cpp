#include "Statements.h"

#include "Dates.h"
#include "Failure.h"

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
        // LIKE's wildcard depends on the Jet query mode; LEFT does not.
        return { QString(), QStringLiteral("TIME()"), QStringLiteral("LEFT(ODANO, 1) <> 'G'"),
                 QStringLiteral("-1*SUM(F.BORC)"), QStringLiteral("IIF(%1 > 0, 'E', NULL)") };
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

QString yearEndInsert(YearEndKind kind, Engine engine, const QDate &day)
{
    const Dialect d = dialect(engine);
    const QString part = kind == YearEndKind::Agency ? QStringLiteral("F.KISINO = 'A'")
                                                     : QStringLiteral("F.KISINO <> 'A'");
    // A folio row counts once, however many open reservations share its folio number. ODANO
    // stands unqualified in the subquery, so it is found in RES or else in FOLYOISL.
    return QStringLiteral(
                   "INSERT INTO FOLYOISL (FOLYONO, ILKKNO, TARIH, SAAT, KISINO, DEPT, ENO, [NOTE], "
                   "IADE, BORC, DOVIZKODU, DOVIZTUTAR, GELIRGRUBU, RECID, YETKILI) "
                   "SELECT F.FOLYONO, F.FOLYONO, %1, %2, F.KISINO, ?, ?, ?, %3, %4, 'TL', %4, "
                   "'', %5, 'Sistm' "
                   "FROM FOLYOISL AS F%6 "
                   "WHERE %7 AND EXISTS (SELECT 1 FROM RES AS R%6 WHERE R.KNO = F.FOLYONO "
                   "AND R.DURUM IN ('R', 'I') AND %8) "
                   "GROUP BY F.FOLYONO, F.KISINO")
            .arg(SQLGetDate(day, engine), d.timeOfDay, d.iadeWhenPositive.arg(d.negatedSum),
                 d.negatedSum, QString::number(yearEndRecid(kind)), d.tableHint, part,
                 d.notGuestRoom);
}

QString yearStartDelete(YearEndKind kind)
{
    return QStringLiteral("DELETE FROM FOLYOISL WHERE RECID = %1").arg(yearStartRecid(kind));
}

QString yearStartInsert(YearEndKind kind, Engine engine, const QDate &businessDate)
{
    const QString date = SQLGetDate(businessDate, engine);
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
                    + QStringLiteral(",CONVERT(TIME,GETDATE()) SAAT,KISINO, DEPT,ENO,[NOTE],"
                                     "-1*BORC,'TL',-1*DOVIZTUTAR,GELIRGRUBU,6988,'Sistm',"
                                     "CASE WHEN (BORC*-1)< 0 THEN 'E' ELSE NULL END IADE "
                                     "FROM FOLYOISL WHERE RECID=6973");
        return columns + date
                + QStringLiteral(",CONVERT(TIME,GETDATE()) SAAT,KISINO, DEPT,ENO,[NOTE],"
                                 "-1*BORC,'TL',-1*DOVIZTUTAR,GELIRGRUBU,7988,'Sistm',"
                                 "CASE WHEN (BORC*-1)< 0 THEN  'E' ELSE NULL END IADE ")
                + QStringLiteral(" FROM FOLYOISL WHERE RECID=6979");
    case Engine::Jet:
        return columns + date
                + QStringLiteral(",TIME(),KISINO,DEPT,ENO,[NOTE],-1*BORC,'TL',-1*DOVIZTUTAR,"
                                 "GELIRGRUBU,%1,'Sistm',IIF((BORC*-1)<0,'E',NULL) "
                                 "FROM FOLYOISL WHERE RECID=%2")
                          .arg(to)
                          .arg(from);
    case Engine::Sqlite:
        return columns + date
                + QStringLiteral(",time('now','localtime'),KISINO,DEPT,ENO,[NOTE],"
                                 "0.0-ROUND(BORC,4),'TL',0.0-ROUND(DOVIZTUTAR,4),GELIRGRUBU,%1,"
                                 "'Sistm',CASE WHEN (0.0-ROUND(BORC,4))<0 THEN 'E' ELSE NULL END "
                                 "FROM FOLYOISL WHERE RECID=%2")
                          .arg(to)
                          .arg(from);
    case Engine::None:
        break;
    }
    throw Failure(QStringLiteral("Veri tabanı bağlantısı açık değil"));
}
