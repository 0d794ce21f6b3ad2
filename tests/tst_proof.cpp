#include "TestSupport.h"

#include "Connection.h"
#include "Dates.h"
#include "Dialogs.h"
#include "Main.h"
#include "Operations.h"
#include "Record.h"
#include "Settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTest>

#include <functional>

Q_DECLARE_METATYPE(RoomColumn)
Q_DECLARE_METATYPE(YearEndKind)

namespace {

using Setup = std::function<void(HotelFixture &)>;

// QSQLITE, named by an empty text, and the ODBC driver where there is one.
QStringList sqliteDrivers()
{
    QStringList drivers { QString() };
    if (!SqliteOdbcDriver().isEmpty())
        drivers.append(SqliteOdbcDriver());
    return drivers;
}

QByteArray digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class TestProof : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void previewIsWhatIsWritten_data();
    void previewIsWhatIsWritten();
    void failedCheckWritesNothing_data();
    void failedCheckWritesNothing();
    void boxesAndRecord();
    void recordThatCannotBeWritten();
};

void TestProof::initTestCase()
{
    LoadTurkishTranslation();
    SetClockForTests([] { return QDate(2026, 12, 31); });
}

// On each hotel and engine, the figures shown before the question are the rows then written.
void TestProof::previewIsWhatIsWritten_data()
{
    QTest::addColumn<RoomColumn>("room");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<QString>("odbcDriver");
    for (const bool demo : { false, true }) {
        for (const RoomColumn room : { RoomColumn::InRes, RoomColumn::InFolyoisl }) {
            for (const QString &driver : sqliteDrivers()) {
                QTest::addRow("%s, ODANO in %s, %s", demo ? "demo hotel" : "test hotel",
                              room == RoomColumn::InRes ? "RES" : "FOLYOISL",
                              driver.isEmpty() ? "QSQLITE" : qPrintable(driver))
                        << room << demo << driver;
            }
        }
    }
}

void TestProof::previewIsWhatIsWritten()
{
    QFETCH(RoomColumn, room);
    QFETCH(bool, demo);
    QFETCH(QString, odbcDriver);
    HotelFixture hotel(room, QDate(2026, 12, 31));
    if (demo)
        FillDemoHotel(hotel.dbPath(), room);
    else
        FillTestHotel(hotel);

    Connection db;
    db.setSqliteOdbcDriver(odbcDriver);
    db.setBeforeConnect(DBBeforeConnect);
    const Proof yearEnd { QDate(2026, 12, 31), [] { return QDate(2026, 12, 31); } };
    for (int run = 0; run < 2; ++run) { // the second run replaces the first one's rows
        for (const YearEndKind kind : { YearEndKind::Agency, YearEndKind::Extra }) {
            const Figures plan = previewYearEnd(db, kind);
            QVERIFY(plan.rows > 0);
            QCOMPARE(plan.replaced, run == 0 ? 0 : plan.rows);
            const Figures done = runYearEnd(db, kind, "KRD", "YY", "Devir", yearEnd.day,
                                            &yearEnd, &plan);
            const int recid = yearEndRecid(kind);
            QCOMPARE(done.rows, plan.rows);
            QCOMPARE(done.replaced, plan.replaced);
            QCOMPARE(hotel.value("SELECT COUNT(*) FROM FOLYOISL WHERE RECID = ?", { recid }).toInt(),
                     plan.rows);
            QVERIFY(qAbs(hotel.value("SELECT SUM(BORC) FROM FOLYOISL WHERE RECID = ?", { recid })
                                 .toDouble()
                         - plan.total)
                    < 0.00005);
        }
    }

    hotel.setBusinessDate(QDate(2027, 1, 1));
    const YearStartFigures plan = previewYearStart(db);
    const Proof yearStart { QDate(2027, 1, 1), [] { return QDate(2027, 1, 1); } };
    const YearStartFigures done =
            runYearStart(db, yearStart.businessDate, &yearStart, &plan);
    QCOMPARE(done.agency.rows, plan.agency.rows);
    QCOMPARE(done.extra.rows, plan.extra.rows);
    QVERIFY(qAbs(done.agency.total - plan.agency.total) < 0.00005);
    QVERIFY(qAbs(done.extra.total - plan.extra.total) < 0.00005);
}

// Each check refuses on a database made to fail it, and the database stays as it was.
void TestProof::failedCheckWritesNothing_data()
{
    QTest::addColumn<Setup>("afterPreview");
    QTest::addColumn<bool>("yearStart");
    QTest::addColumn<QDate>("dateInTransaction");
    QTest::addColumn<QString>("driver");
    QTest::addColumn<bool>("portable");
    QTest::addColumn<QString>("message");

    const Setup nothing = [](HotelFixture &) {};
    const QDate end(2026, 12, 31);
    const QDate start(2027, 1, 1);
    // Each fixture on both SQLite paths, with SQLite's own checks and with those of every
    // engine; \a own and \a portable are what each says.
    const auto rows = [](const char *name, Setup setup, bool yearStart, QDate date,
                         const char *own, const char *portable) {
        for (const QString &driver : sqliteDrivers()) {
            for (const bool everyEngine : { false, true }) {
                QTest::addRow("%s, %s, %s", name, driver.isEmpty() ? "QSQLITE" : qPrintable(driver),
                              everyEngine ? "portable checks" : "SQLite's checks")
                        << setup << yearStart << date << driver
                        << everyEngine << QString::fromUtf8(everyEngine ? portable : own);
            }
        }
    };
    const char *otherRows = "Denetim başarısız: FOLYOISL tablosunda yazılan ve silinenlerden";
    rows("trigger alters the written amount", [](HotelFixture &h) {
        h.exec("CREATE TRIGGER bump AFTER INSERT ON FOLYOISL WHEN NEW.RECID = 6973 BEGIN "
               "UPDATE FOLYOISL SET BORC = BORC + 1 WHERE ID = NEW.ID; END");
    }, false, end, otherRows, "Denetim başarısız: 6973 satırı: önizlemede");
    rows("rows appear between preview and insert", [](HotelFixture &h) {
        h.addFolioRow(1001, "A", 15.25, "101");
    }, false, end, "Denetim başarısız: 6973 satırı: önizlemede",
         "Denetim başarısız: 6973 satırı: önizlemede");
    rows("trigger writes another row", [](HotelFixture &h) {
        h.exec("CREATE TRIGGER echo AFTER INSERT ON FOLYOISL WHEN NEW.RECID = 6973 BEGIN "
               "INSERT INTO FOLYOISL (FOLYONO, KISINO, BORC, RECID) VALUES (9, 'X', 1, 1); END");
    }, false, end, otherRows, otherRows);
    const char *moved = "Denetim başarısız: otel programının iş tarihi soru sorulduktan sonra "
                        "değişti (31.12.2026 iken 01.01.2027 oldu)";
    rows("business date moves while the question is open", nothing, false, start, moved, moved);
    rows("trigger alters a reversal row", [](HotelFixture &h) {
        h.exec("CREATE TRIGGER bump AFTER INSERT ON FOLYOISL WHEN NEW.RECID = 7988 BEGIN "
               "UPDATE FOLYOISL SET BORC = -BORC WHERE ID = NEW.ID; END");
    }, true, start, otherRows, "Denetim başarısız: 7988 satırı: önizlemede");
    rows("year-end rows appear before the reversal", [](HotelFixture &h) {
        h.exec("INSERT INTO FOLYOISL (FOLYONO, KISINO, BORC, RECID) VALUES (7, 'A', 3, 6973)");
    }, true, start, "Denetim başarısız: 6988 satırı: önizlemede",
         "Denetim başarısız: 6988 satırı: önizlemede");
}

void TestProof::failedCheckWritesNothing()
{
    QFETCH(Setup, afterPreview);
    QFETCH(bool, yearStart);
    QFETCH(QDate, dateInTransaction);
    QFETCH(QString, driver);
    QFETCH(bool, portable);
    QFETCH(QString, message);

    HotelFixture hotel(RoomColumn::InRes, QDate(2026, 12, 31));
    FillTestHotel(hotel);
    {
        Connection db;
        db.setBeforeConnect(DBBeforeConnect);
        runYearEnd(db, YearEndKind::Agency, "KRD", "YY", "Devir", QDate(2026, 12, 31));
        runYearEnd(db, YearEndKind::Extra, "KRD", "YY", "Devir", QDate(2026, 12, 31));
    }
    if (yearStart)
        hotel.setBusinessDate(QDate(2027, 1, 1));

    SetPortableChecksForTests(portable);
    Connection db;
    db.setSqliteOdbcDriver(driver);
    db.setBeforeConnect(DBBeforeConnect);
    const QDate day = yearStart ? QDate(2027, 1, 1) : QDate(2026, 12, 31);
    const Proof proof { day, [&] { return dateInTransaction; } };
    QString refused;
    QByteArray before;
    // The fixture changes the database through a connection of its own while the program's
    // stays open, as another program would.
    if (yearStart) {
        const YearStartFigures plan = previewYearStart(db);
        afterPreview(hotel);
        before = digest(hotel.dbPath());
        refused = FailureOf([&] { runYearStart(db, proof.businessDate, &proof, &plan); });
    } else {
        const Figures plan = previewYearEnd(db, YearEndKind::Agency);
        afterPreview(hotel);
        before = digest(hotel.dbPath());
        refused = FailureOf([&] {
            runYearEnd(db, YearEndKind::Agency, "DVR", "YY", "Devir", day, &proof, &plan);
        });
    }
    db.close();
    SetPortableChecksForTests(false);
    QCOMPARE(digest(hotel.dbPath()), before);
    QVERIFY2(refused.startsWith(message), qPrintable(refused));
}

// Through the window: the question shows the plan, the completion box what was written, and
// the log and the CSV beside the program keep it.
void TestProof::boxesAndRecord()
{
    HotelFixture hotel(RoomColumn::InRes, QDate(2026, 12, 31));
    FillTestHotel(hotel);
    hotel.exec("UPDATE FOLYOISL SET BORC = '30,00' WHERE FOLYONO = 1007 AND KISINO = 'A'");
    auto window = ShowQuietWindow();

    // A text where an amount belongs: refused before the question, with the folio named.
    QList<BoxRecord> boxes = ClickAndAnswer(*window, "sbAcentaFolyolariniKrediyeKaldir");
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.contains("folyo 1007"), qPrintable(boxes[0].text));
    QVERIFY(boxes[0].informative.contains("Hiçbir kayıt yazılmadı"));
    QCOMPARE(hotel.value("SELECT COUNT(*) FROM FOLYOISL WHERE RECID = 6973").toInt(), 0);
    hotel.exec("UPDATE FOLYOISL SET BORC = 30 WHERE BORC = '30,00'");

    Connection db;
    db.setBeforeConnect(DBBeforeConnect);
    const Figures plan = previewYearEnd(db, YearEndKind::Agency);
    db.close();

    boxes = ClickAndAnswer(*window, "sbAcentaFolyolariniKrediyeKaldir", { QMessageBox::Yes });
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes[0].text, "Yeni Yıl İçin Acenta Hesapları Kapatma Yapılsın mı ?");
    const QString question = boxes[0].informative;
    QVERIFY2(question.contains("Veri tabanı dosyası: " + QDir::toNativeSeparators(hotel.dbPath())),
             qPrintable(question));
    QVERIFY(question.contains("İş tarihi: 31.12.2026"));
    QVERIFY(question.contains("Kredi Hesabı: KRD – Kredi Kartları"));
    QVERIFY(question.contains(QStringLiteral("Yazılacak satır (folyo bölümü): %1").arg(plan.rows)));
    QVERIFY2(question.contains("Toplam: " + TurkishMoney(plan.total)), qPrintable(question));
    QVERIFY(question.contains("Silinip yeniden yazılacak önceki satır: 0"));
    QCOMPARE(boxes[1].text, "İşlem Tamamlandı");
    QVERIFY(boxes[1].informative.contains(QStringLiteral("Yazılan satır: %1").arg(plan.rows)));
    QVERIFY(boxes[1].informative.contains("Toplam: " + TurkishMoney(plan.total)));
    QVERIFY(boxes[1].informative.contains("Kayıt dosyası: " + QDir::toNativeSeparators(LogPath(hotel.dir()))));

    QFile log(LogPath(hotel.dir()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList entries = QString::fromUtf8(log.readAll()).split("\r\n", Qt::SkipEmptyParts);
    // The refusal, then the run: begun with the preview's figures before its transaction, and
    // ended with what it did, under one id.
    QCOMPARE(entries.size(), 3);
    QVERIFY2(entries[0].contains("işlem: Acenta yıl sonu devri") && entries[0].contains("folyo 1007"),
             qPrintable(entries[0]));
    for (const QString &entry : entries.mid(1)) {
        QVERIFY2(entry.contains(QStringLiteral("departman: KRD | silinen: 0 | yazılan: %1")
                                        .arg(plan.rows)),
                 qPrintable(entry));
        QVERIFY2(entry.contains("iş tarihi: 31.12.2026 | evrak no: YY | açıklama: Devir Tutarı"),
                 qPrintable(entry));
    }
    QVERIFY(entries[1].endsWith("sonuç: başladı"));
    QVERIFY(entries[2].endsWith("sonuç: tamam"));
    const auto id = [](const QString &entry) {
        return entry.section(QStringLiteral("kimlik: "), 1).section(u' ', 0, 0);
    };
    QVERIFY(!id(entries[1]).isEmpty());
    QCOMPARE(id(entries[2]), id(entries[1]));

    const QStringList csvs = QDir(hotel.dir() + "/Devir").entryList({ "*_agency.csv" });
    QCOMPARE(csvs.size(), 1);
    QFile csv(hotel.dir() + "/Devir/" + csvs[0]);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF" "FOLYONO;KISINO;DEPT;TUTAR;IADE;TARIH;ENO;NOTE\r\n"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), plan.rows + 1);
    // The folio part that sums to 120.50 in the test hotel.
    QVERIFY2(lines.contains("1001;A;KRD;-120,50;;31.12.2026;YY;Devir Tutarı"),
             qPrintable(lines.join('\n')));
}

// A record that cannot be written does not undo the committed operation; the box says so.
void TestProof::recordThatCannotBeWritten()
{
    HotelFixture hotel(RoomColumn::InRes, QDate(2026, 12, 31));
    FillTestHotel(hotel);
    auto window = ShowQuietWindow();
    // A directory where the log and the CSV folder belong.
    QVERIFY(QDir().mkpath(LogPath(hotel.dir())));
    QFile blocker(hotel.dir() + "/Devir");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const QList<BoxRecord> boxes =
            ClickAndAnswer(*window, "btnEkstraFolyoKrediyeKaldir", { QMessageBox::Yes });
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes[1].text, "İşlem Tamamlandı");
    QVERIFY2(boxes[1].informative.contains("Kayıt dosyasına yazılamadı: "
                                           + QDir::toNativeSeparators(LogPath(hotel.dir()))),
             qPrintable(boxes[1].informative));
    QVERIFY(boxes[1].informative.contains("Satırların listesi yazılamadı"));
    QVERIFY(hotel.value("SELECT COUNT(*) FROM FOLYOISL WHERE RECID = 6979").toInt() > 0);
}

QTEST_MAIN(TestProof)
#include "tst_proof.moc"
