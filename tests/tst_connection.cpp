// The connection: SQLite files opened as Database.Ini names them, the dataset's values, and
// transactions rolled back when their work fails.

#include "TestSupport.h"

#include "BuildSettings.h"
#include "Connection.h"
#include "ConnectionString.h"
#include "Dataset.h"
#include "ExeDir.h"
#include "Failure.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestConnection : public QObject
{
    Q_OBJECT

private slots:
    void sqliteFile_data();
    void sqliteFile();
    void datasetKeepsEveryValue_data();
    void datasetKeepsEveryValue();
    void rollsBackWhenWorkFails_data();
    void rollsBackWhenWorkFails();
    void innerTransactionIsTheOuterOne_data();
    void innerTransactionIsTheOuterOne();
    void pageCacheIsPutBack_data();
    void pageCacheIsPutBack();
    void missingFileIsNotCreated();
    void otherFileGoesToAccessDriver();
    void sqlServerRefusalKeepsPasswordOut();
    void hookRunsOnEveryConnect();
    void unknownProvider();
};

void TestConnection::sqliteFile_data()
{
    QTest::addColumn<QString>("odbcDriver");
    QTest::newRow("QSQLITE") << QString();
    if (!SqliteOdbcDriver().isEmpty())
        QTest::newRow("ODBC SQLite3") << SqliteOdbcDriver();
}

void TestConnection::sqliteFile()
{
    QFETCH(QString, odbcDriver);
    HotelFixture hotel;
    hotel.addDepartment(QStringLiteral("KRD"), QStringLiteral("Kredi"));

    Connection db;
    db.setSqliteOdbcDriver(odbcDriver);
    db.setBeforeConnect(DBBeforeConnect);
    Dataset departments(&db);
    departments.setSQL(QStringLiteral("SELECT KODU, ADI FROM DEPART"));
    departments.open();
    QVERIFY(db.isOpen());
    QCOMPARE(db.engine(), Engine::Sqlite);
    QCOMPARE(departments.recordCount(), 1);
    QCOMPARE(departments.fieldAsString(QStringLiteral("kodu")), QStringLiteral("KRD"));

    // Texts are bound, never joined into the statement.
    const QString text = QStringLiteral("O'Neil; DROP TABLE DEPART; --ğüşİı");
    db.transaction([&] {
        db.execute(QStringLiteral("INSERT INTO DEPART (KODU, ADI, TUR) VALUES (?, ?, 'A')"),
                   { QStringLiteral("X1"), text });
        db.execute(QStringLiteral("UPDATE DEPART SET TUR = ? WHERE KODU = ?"),
                   { QString(), QStringLiteral("KRD") });
    });
    db.close();
    QCOMPARE(hotel.value(QStringLiteral("SELECT ADI FROM DEPART WHERE KODU = 'X1'")).toString(),
             text);
    const QVariant emptyType =
            hotel.value(QStringLiteral("SELECT TUR FROM DEPART WHERE KODU='KRD'"));
    QVERIFY(!emptyType.isNull());
    QCOMPARE(emptyType.toString(), QString());
}

void TestConnection::datasetKeepsEveryValue_data()
{
    QTest::addColumn<QString>("odbcDriver");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    const QList<std::pair<QString, QString>> drivers = {
        { QStringLiteral("QSQLITE"), QString() },
        { QStringLiteral("ODBC SQLite3"), SqliteOdbcDriver() },
    };
    const QString turkish = QStringLiteral("Alacak Hesabı ĞÜŞİÖÇ ğüşiöç 100 ₺");
    const QString longText = QString(70000, u'ş');
    const QString longerThanABlock = QString(200000, u'ş');
    const QString emoji = QStringLiteral("Oda \U0001F6CF");
    const QString loneSurrogate = QStringLiteral("A") + QChar(0xDC00) + QStringLiteral("B");
    for (const auto &[name, driver] : drivers) {
        if (name != QStringLiteral("QSQLITE") && driver.isEmpty())
            continue;
        const auto row = [&](const char *what) -> QTestData & {
            return QTest::newRow(qPrintable(name + u' ' + QLatin1String(what))) << driver;
        };
        row("ASCII") << QVariant(QStringLiteral("KRD")) << QStringLiteral("KRD");
        row("Turkish") << QVariant(turkish) << turkish;
        row("empty") << QVariant(QLatin1String("")) << QString();
        row("null") << QVariant() << QString();
        row("255 bytes") << QVariant(QString(255, u'x')) << QString(255, u'x');
        row("long") << QVariant(longText) << longText;
        row("longer than a block") << QVariant(longerThanABlock) << longerThanABlock;
        row("outside the BMP") << QVariant(emoji) << emoji;
        row("integer") << QVariant(42) << QStringLiteral("42");
        row("real") << QVariant(-120.25) << QStringLiteral("-120.25");
        // A lone surrogate, which UTF-8 has no bytes for, in the bytes of the file: Qt's driver
        // reads it as a replacement character, the ODBC driver hands it over as it is.
        row("lone surrogate") << QVariant(QByteArray("A\xED\xB0\x80"
                                                     "B"))
                              << (driver.isEmpty() ? QStringLiteral("A\uFFFDB") : loneSurrogate);
        row("lone surrogate at the end")
                << QVariant(QByteArray("A\xED\xA0\x80"))
                << (driver.isEmpty() ? QStringLiteral("A\uFFFD")
                                     : QStringLiteral("A") + QChar(0xD800));
    }
}

void TestConnection::datasetKeepsEveryValue()
{
    QFETCH(QString, odbcDriver);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    HotelFixture hotel;
    // Rows before and after the one looked at: each value is read from its own place.
    hotel.addDepartment(QStringLiteral("A1"), QStringLiteral("İlk"));
    // Bytes go into the file as the text they spell.
    hotel.exec(value.metaType().id() == QMetaType::QByteArray
                       ? QStringLiteral("INSERT INTO DEPART VALUES ('X', CAST(? AS TEXT), 'A')")
                       : QStringLiteral("INSERT INTO DEPART VALUES ('X', ?, 'A')"),
               { value });
    hotel.addDepartment(QStringLiteral("Z9"), QStringLiteral("Son şube"));

    Connection db;
    db.setSqliteOdbcDriver(odbcDriver);
    db.setBeforeConnect(DBBeforeConnect);
    Dataset departments(&db);
    departments.setSQL(QStringLiteral("SELECT KODU, ADI FROM DEPART ORDER BY KODU"));
    departments.open();
    QCOMPARE(departments.recordCount(), 3);
    QCOMPARE(departments.fieldAsString(0, QStringLiteral("ADI")), QStringLiteral("İlk"));
    QCOMPARE(departments.fieldAsString(1, QStringLiteral("KODU")), QStringLiteral("X"));
    QCOMPARE(departments.fieldAsString(1, QStringLiteral("ADI")), text);
    QCOMPARE(departments.fieldAsString(2, QStringLiteral("ADI")), QStringLiteral("Son şube"));
    QVERIFY(departments.locate(QStringLiteral("KODU"), QStringLiteral("Z9")));
    QCOMPARE(departments.recNo(), 2);
}

void TestConnection::rollsBackWhenWorkFails_data()
{
    sqliteFile_data();
}

void TestConnection::rollsBackWhenWorkFails()
{
    QFETCH(QString, odbcDriver);
    HotelFixture hotel;
    hotel.addDepartment(QStringLiteral("KRD"), QStringLiteral("Kredi"));

    Connection db;
    db.setSqliteOdbcDriver(odbcDriver);
    db.setBeforeConnect(DBBeforeConnect);
    const QString message = FailureOf([&] {
        db.transaction([&] {
            db.execute(QStringLiteral("DELETE FROM DEPART"));
            db.execute(QStringLiteral("INSERT INTO NO_SUCH_TABLE VALUES (1)"));
        });
    });
    QVERIFY2(message.contains(QStringLiteral("NO_SUCH_TABLE")), qPrintable(message));
    db.close();
    QCOMPARE(hotel.value(QStringLiteral("SELECT COUNT(*) FROM DEPART")).toInt(), 1);
}

// A transaction opened inside another runs in it: what it writes goes when the outer one
// rolls back, and the connection is itself again afterwards.
void TestConnection::innerTransactionIsTheOuterOne_data()
{
    sqliteFile_data();
}

void TestConnection::innerTransactionIsTheOuterOne()
{
    QFETCH(QString, odbcDriver);
    HotelFixture hotel;
    hotel.addDepartment(QStringLiteral("KRD"), QStringLiteral("Kredi"));
    Connection db;
    db.setSqliteOdbcDriver(odbcDriver);
    db.setBeforeConnect(DBBeforeConnect);
    const auto inner = [&](const QString &code) {
        db.transaction([&] {
            db.execute(QStringLiteral("INSERT INTO DEPART (KODU, ADI, TUR) VALUES (?, 'X', 'A')"),
                       { code });
        });
    };
    const auto departments = [&] {
        return hotel
                .value(QStringLiteral("SELECT group_concat(KODU) FROM (SELECT KODU FROM "
                                      "DEPART ORDER BY KODU)"))
                .toString();
    };

    db.rolledBack([&] {
        inner(QStringLiteral("AAA"));
        inner(QStringLiteral("BBB"));
    });
    QCOMPARE(departments(), QStringLiteral("KRD"));
    const QString message = FailureOf([&] {
        db.transaction([&] {
            inner(QStringLiteral("CCC"));
            throw Failure(QStringLiteral("after the inner one"));
        });
    });
    QCOMPARE(message, QStringLiteral("after the inner one"));
    QCOMPARE(departments(), QStringLiteral("KRD"));
    inner(QStringLiteral("DDD"));
    QCOMPARE(departments(), QStringLiteral("DDD,KRD"));
    db.close();
}

// The larger page cache of one transaction is the connection's own again after it, also when
// the transaction fails.
void TestConnection::pageCacheIsPutBack_data()
{
    sqliteFile_data();
}

void TestConnection::pageCacheIsPutBack()
{
    QFETCH(QString, odbcDriver);
    HotelFixture hotel;
    Connection db;
    db.setSqliteOdbcDriver(odbcDriver);
    db.setBeforeConnect(DBBeforeConnect);
    const auto cacheSize = [&] {
        qlonglong size = 0;
        db.select(QStringLiteral("PRAGMA cache_size"),
                  [&](const QVariantList &row) { size = row.value(0).toLongLong(); });
        return size;
    };
    db.open();
    const qlonglong before = cacheSize();
    QVERIFY(before != -SqlitePageCache::RehearsalKiB);
    const QString message = FailureOf([&] {
        const SqlitePageCache cache(db, SqlitePageCache::RehearsalKiB);
        QCOMPARE(cacheSize(), -SqlitePageCache::RehearsalKiB);
        db.transaction([&] { throw Failure(QStringLiteral("in the transaction")); });
    });
    QCOMPARE(message, QStringLiteral("in the transaction"));
    QCOMPARE(cacheSize(), before);
    db.close();
}

void TestConnection::missingFileIsNotCreated()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DB/MURVANO.MDB"));
    Connection db;
    db.setConnectionString(JetConnectionString(path));
    const QString message = FailureOf([&] { db.open(); });
    QVERIFY2(message.contains(path), qPrintable(message));
    QVERIFY(!db.isOpen());
    QCOMPARE(db.engine(), Engine::None);
    QVERIFY(QDir(dir.path()).isEmpty());
}

void TestConnection::otherFileGoesToAccessDriver()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("MURVANO.MDB"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20));
    file.close();

    Connection db;
    db.setConnectionString(JetConnectionString(path));
    const QString message = FailureOf([&] { db.open(); });
    // No Access driver is installed here: the driver manager says so.
    QVERIFY2(message.contains(QStringLiteral("Driver Manager")), qPrintable(message));
    QVERIFY(!db.isOpen());
    QCOMPARE(file.size(), 20);
}

void TestConnection::sqlServerRefusalKeepsPasswordOut()
{
    if (!QStringLiteral(PESTOVAN_SQLSERVER_ODBC_DRIVER).contains(QStringLiteral("FreeTDS")))
        QSKIP("the refusal is FreeTDS's");
    QTemporaryDir dir;
    SetExeDirForTests(dir.path());
    QFile ini(dir.filePath(QStringLiteral("Database.Ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Port 1 on loopback: nothing listens there, so the driver itself must refuse.
    const QString encoded = EncodePassword(QStringLiteral("Gizli;Sifre"));
    ini.write(QStringLiteral("[Database]\r\nSQL Server 2000=1\r\n[SQL Server Params]\r\n"
                             "Pswd Encrypted=%1\r\nServer Name=127.0.0.1,1\r\n")
                      .arg(encoded)
                      .toLatin1());
    ini.close();

    Connection db;
    db.setBeforeConnect(DBBeforeConnect);
    const QString message = FailureOf([&] { db.open(); });
    SetExeDirForTests({});
    QVERIFY2(message.contains(QStringLiteral("FreeTDS")), qPrintable(message));
    QVERIFY(!message.contains(QStringLiteral("Gizli")));
    QVERIFY(!db.isOpen());
}

void TestConnection::hookRunsOnEveryConnect()
{
    HotelFixture hotel;
    Connection db;
    int runs = 0;
    db.setBeforeConnect([&](Connection &self) {
        ++runs;
        DBBeforeConnect(self);
    });
    db.execute(QStringLiteral("DELETE FROM DEPART"));
    db.execute(QStringLiteral("DELETE FROM DEPART"));
    QCOMPARE(runs, 1);
    db.close();
    db.open();
    QCOMPARE(runs, 2);
}

void TestConnection::unknownProvider()
{
    Connection db;
    db.setConnectionString(QStringLiteral("Provider=MSDASQL;DSN=x"));
    QVERIFY(FailureOf([&] { db.open(); }).contains(QStringLiteral("MSDASQL")));
}

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
