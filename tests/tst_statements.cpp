#include "Statements.h"

#include <QLocale>
#include <QTest>

Q_DECLARE_METATYPE(YearEndKind)

class TestStatements : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void deletes();
    void yearEndInsert_data();
    void yearEndInsert();
    void yearStartInsert_data();
    void yearStartInsert();
};

void TestStatements::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
}

void TestStatements::deletes()
{
    QCOMPARE(yearEndDelete(YearEndKind::Agency),
             QStringLiteral("DELETE FROM FOLYOISL WHERE RECID = 6973"));
    QCOMPARE(yearEndDelete(YearEndKind::Extra),
             QStringLiteral("DELETE FROM FOLYOISL WHERE RECID = 6979"));
    QCOMPARE(yearStartDelete(YearEndKind::Agency),
             QStringLiteral("DELETE FROM FOLYOISL WHERE RECID = 6988"));
    QCOMPARE(yearStartDelete(YearEndKind::Extra),
             QStringLiteral("DELETE FROM FOLYOISL WHERE RECID = 7988"));
}

void TestStatements::yearEndInsert_data()
{
    QTest::addColumn<YearEndKind>("kind");
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("expected");

    const QString columns = QStringLiteral(
            "INSERT INTO FOLYOISL (FOLYONO, ILKKNO, TARIH, SAAT, KISINO, DEPT, ENO, [NOTE], IADE, "
            "BORC, DOVIZKODU, DOVIZTUTAR, GELIRGRUBU, RECID, YETKILI) ");
    QTest::newRow("T-SQL agency")
            << YearEndKind::Agency << Engine::SqlServer
            << columns
                    + QStringLiteral(
                            "SELECT F.FOLYONO, F.FOLYONO, '12.31.2018', CONVERT(TIME,GETDATE()), "
                            "F.KISINO, ?, ?, ?, CASE WHEN -1*SUM(F.BORC) > 0 THEN 'E' ELSE NULL "
                            "END, "
                            "-1*SUM(F.BORC), 'TL', -1*SUM(F.BORC), '', 6973, 'Sistm' "
                            "FROM FOLYOISL AS F WITH (NOLOCK) WHERE F.KISINO = 'A' AND EXISTS "
                            "(SELECT 1 FROM RES AS R WITH (NOLOCK) WHERE R.KNO = F.FOLYONO "
                            "AND R.DURUM IN ('R', 'I') AND ODANO NOT LIKE 'G%') "
                            "GROUP BY F.FOLYONO, F.KISINO");
    QTest::newRow("T-SQL extra")
            << YearEndKind::Extra << Engine::SqlServer
            << columns
                    + QStringLiteral(
                            "SELECT F.FOLYONO, F.FOLYONO, '12.31.2018', CONVERT(TIME,GETDATE()), "
                            "F.KISINO, ?, ?, ?, CASE WHEN -1*SUM(F.BORC) > 0 THEN 'E' ELSE NULL "
                            "END, "
                            "-1*SUM(F.BORC), 'TL', -1*SUM(F.BORC), '', 6979, 'Sistm' "
                            "FROM FOLYOISL AS F WITH (NOLOCK) WHERE F.KISINO <> 'A' AND EXISTS "
                            "(SELECT 1 FROM RES AS R WITH (NOLOCK) WHERE R.KNO = F.FOLYONO "
                            "AND R.DURUM IN ('R', 'I') AND ODANO NOT LIKE 'G%') "
                            "GROUP BY F.FOLYONO, F.KISINO");
    QTest::newRow("Access agency")
            << YearEndKind::Agency << Engine::Jet
            << columns
                    + QStringLiteral(
                            "SELECT F.FOLYONO, F.FOLYONO, DATEVALUE('31.12.2018'), TIME(), "
                            "F.KISINO, "
                            "?, ?, ?, IIF((-1*SUM(F.BORC)) > 0, 'E', NULL), -1*SUM(F.BORC), 'TL', "
                            "-1*SUM(F.BORC), '', 6973, 'Sistm' FROM FOLYOISL AS F "
                            "WHERE F.KISINO = 'A' AND EXISTS (SELECT 1 FROM RES AS R "
                            "WHERE R.KNO = F.FOLYONO AND R.DURUM IN ('R', 'I') "
                            "AND LEFT(ODANO, 1) <> 'G') GROUP BY F.FOLYONO, F.KISINO");
}

void TestStatements::yearEndInsert()
{
    QFETCH(YearEndKind, kind);
    QFETCH(Engine, engine);
    QFETCH(QString, expected);
    QCOMPARE(::yearEndInsert(kind, engine, QDate(2018, 12, 31)), expected);
}

void TestStatements::yearStartInsert_data()
{
    QTest::addColumn<YearEndKind>("kind");
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("expected");

    const QString head = QStringLiteral(
            "INSERT INTO FOLYOISL (FOLYONO,ILKKNO, TARIH,SAAT, KISINO, DEPT,ENO, [NOTE], BORC, "
            "DOVIZKODU, DOVIZTUTAR,GELIRGRUBU, RECID, YETKILI, IADE)  SELECT FOLYONO,FOLYONO,");
    QTest::newRow("T-SQL agency")
            << YearEndKind::Agency << Engine::SqlServer
            << head
                    + QStringLiteral(
                            "'01.01.2019',CONVERT(TIME,GETDATE()) SAAT,KISINO, DEPT,ENO,[NOTE],"
                            "-1*BORC,'TL',-1*DOVIZTUTAR,GELIRGRUBU,6988,'Sistm',CASE WHEN "
                            "(BORC*-1)< 0 "
                            "THEN 'E' ELSE NULL END IADE FROM FOLYOISL WHERE RECID=6973");
    QTest::newRow("T-SQL extra")
            << YearEndKind::Extra << Engine::SqlServer
            << head
                    + QStringLiteral(
                            "'01.01.2019',CONVERT(TIME,GETDATE()) SAAT,KISINO, DEPT,ENO,[NOTE],"
                            "-1*BORC,'TL',-1*DOVIZTUTAR,GELIRGRUBU,7988,'Sistm',CASE WHEN "
                            "(BORC*-1)< 0 "
                            "THEN  'E' ELSE NULL END IADE  FROM FOLYOISL WHERE RECID=6979");
    QTest::newRow("Access agency")
            << YearEndKind::Agency << Engine::Jet
            << head
                    + QStringLiteral(
                            "DATEVALUE('1.01.2019'),TIME(),KISINO,DEPT,ENO,[NOTE],-1*BORC,'TL',"
                            "-1*DOVIZTUTAR,GELIRGRUBU,6988,'Sistm',IIF(BORC>0,'E',NULL) "
                            "FROM FOLYOISL WHERE RECID=6973");
    QTest::newRow("Access extra")
            << YearEndKind::Extra << Engine::Jet
            << head
                    + QStringLiteral(
                            "DATEVALUE('1.01.2019'),TIME(),KISINO,DEPT,ENO,[NOTE],-1*BORC,'TL',"
                            "-1*DOVIZTUTAR,GELIRGRUBU,7988,'Sistm',IIF(BORC>0,'E',NULL) "
                            "FROM FOLYOISL WHERE RECID=6979");
}

void TestStatements::yearStartInsert()
{
    QFETCH(YearEndKind, kind);
    QFETCH(Engine, engine);
    QFETCH(QString, expected);
    QCOMPARE(::yearStartInsert(kind, engine, QDate(2019, 1, 1)), expected);
}

QTEST_GUILESS_MAIN(TestStatements)
#include "tst_statements.moc"
