// The record tells the truth: a run stopped between its commit and its record shows at the next
// start, and a list cut short by a full disk is never reported as written.

#include "TestSupport.h"

#include "Connection.h"
#include "Dates.h"
#include "Dialogs.h"
#include "Failure.h"
#include "Main.h"
#include "Operations.h"
#include "Record.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTest>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

namespace {

const QDate YearEnd(2026, 12, 31);
const char Agency[] = "sbAcentaFolyolariniKrediyeKaldir";
const char InNamespace[] = "PESTOVAN_IN_MOUNT_NAMESPACE";

QStringList logLines(const HotelFixture &hotel)
{
    QFile log(LogPath(hotel.dir()));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// The list WriteRowsCsv makes of rows the test writes itself, in the order given, then changes
// with \a change as another program could: its lines, without the run's id. Each row is
// "FOLYONO;KISINO;RECID;BORC;IADE", NULL for a NULL part or amount; the texts are KRD, YY,
// Devir and the first of January; with \a caseBlind, the texts compare without regard to case.
QStringList listOf(const QStringList &rows, const QString &change = {}, bool caseBlind = false)
{
    HotelFixture hotel(RoomColumn::InRes, QDate(2027, 1, 1));
    if (caseBlind) {
        // The folio table declared anew with its texts compared as SQL Server's usual
        // collations and Jet compare them.
        QString table = hotel.value(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = "
                                                   "'FOLYOISL'"))
                                .toString();
        table.replace(QStringLiteral(" TEXT"), QStringLiteral(" TEXT COLLATE NOCASE"));
        hotel.exec(QStringLiteral("DROP TABLE FOLYOISL"));
        hotel.exec(table);
    }
    const qint64 after = hotel.value(QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM "
                                                    "FOLYOISL"))
                                 .toLongLong();
    CompletedRun run;
    run.name = QStringLiteral("reversal");
    run.runId = QStringLiteral("20270101093000000-1");
    run.started = QDateTime(QDate(2027, 1, 1), QTime(9, 30));
    for (const QString &row : rows) {
        const QStringList fields = row.split(u';');
        bool number = false;
        const qlonglong folio = fields.at(0).toLongLong(&number);
        const auto orNull = [](const QString &field) {
            return field == QStringLiteral("NULL") ? QVariant() : QVariant(field);
        };
        const QVariant amount = fields.at(3) == QStringLiteral("NULL")
                ? QVariant()
                : QVariant(fields.at(3).toDouble());
        hotel.exec(QStringLiteral("INSERT INTO FOLYOISL (FOLYONO, ILKKNO, TARIH, KISINO, DEPT, "
                                  "ENO, NOTE, IADE, BORC, DOVIZTUTAR, RECID) VALUES (?, 1, "
                                  "'2027-01-01', ?, 'KRD', 'YY', 'Devir', ?, ?, 0, ?)"),
                   { number ? QVariant(folio) : QVariant(fields.at(0)), orNull(fields.at(1)),
                     fields.at(4).isEmpty() ? QVariant() : QVariant(fields.at(4)), amount,
                     fields.at(2).toInt() });
        ++run.written;
        run.total += amount.toDouble();
    }
    run.recids = { 6988, 7988 };
    run.writtenAfter = after;
    run.writtenThrough = after + rows.size();
    if (!change.isEmpty())
        hotel.exec(change);
    Connection db;
    db.setBeforeConnect(DBBeforeConnect);
    QString path;
    try {
        path = WriteRowsCsv(db, hotel.dir(), run);
    } catch (const Failure &failure) {
        return { failure.message() + u'\n' + failure.detail() };
    }
    QFile csv(path);
    if (!csv.open(QIODevice::ReadOnly))
        return { QStringLiteral("no list") };
    const QByteArray bytes = csv.readAll();
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return { QStringLiteral("no byte-order mark") };
    QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    if (lines.takeLast() != QString())
        return { QStringLiteral("a last line without its end") };
    for (QString &line : lines) {
        if (!line.endsWith(u';' + run.runId) && !line.endsWith(QStringLiteral(";KIMLIK")))
            return { QStringLiteral("a line without the run's id: ") + line };
        line = line.section(u';', 0, -2);
    }
    return lines;
}

} // namespace

class TestRecord : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void unfinishedRunAtNextStart_data();
    void unfinishedRunAtNextStart();
    void csvOnFullDisk_data();
    void csvOnFullDisk();
    void csvAsSpreadsheetReadsIt_data();
    void csvAsSpreadsheetReadsIt();
    void reversalCsvListsBothFamilies();
    void csvInTheListsOrder_data();
    void csvInTheListsOrder();
    void csvAmountsToTheFourthDecimal_data();
    void csvAmountsToTheFourthDecimal();
};

void TestRecord::initTestCase()
{
    LoadTurkishTranslation();
    SetClockForTests([] { return YearEnd; });
}

// The program stopped after "başladı" and before the entry that ends the run: the next start
// says so, reads from the database whether the run's rows are there, and says it once.
void TestRecord::unfinishedRunAtNextStart_data()
{
    QTest::addColumn<bool>("committed");
    QTest::addColumn<bool>("earlierRun");
    QTest::addColumn<QString>("state");
    QTest::newRow("stopped after the commit") << true << false << "işlem veri tabanına yazılmış";
    QTest::newRow("stopped before the commit")
            << false << false
            << "Bu işlemden veri tabanında hiçbir şey yok: hiç yıl sonu acenta devri "
               "satırı bulunmuyor; işlem veri tabanına yazılmamış";
    // The same run done once already: its rows are the preview's, but were there before.
    QTest::newRow("stopped before the commit of the same run again")
            << false << true
            << "Bu işlemin veri tabanına yazılıp yazılmadığı buradan anlaşılamıyor.";
}

void TestRecord::unfinishedRunAtNextStart()
{
    QFETCH(bool, committed);
    QFETCH(bool, earlierRun);
    QFETCH(QString, state);

    HotelFixture hotel;
    FillTestHotel(hotel);
    LogEntry begun;
    {
        Connection db;
        db.setBeforeConnect(DBBeforeConnect);
        if (earlierRun) {
            runYearEnd(db, YearEndKind::Agency, QStringLiteral("KRD"), QStringLiteral("YY"),
                       QStringLiteral("Devir | \"Tutarı\""), YearEnd);
            QTest::qWait(1100);
        }
        const Outcome plan = previewYearEnd(db, YearEndKind::Agency);
        begun.time = QDateTime::currentDateTime();
        begun.database = db.target();
        begun.operation = OperationName(Operation::Agency);
        begun.department = QStringLiteral("KRD");
        begun.deleted = plan.deleted;
        begun.written = plan.rows;
        begun.total = plan.total;
        begun.businessDate = YearEnd;
        begun.documentNo = QStringLiteral("YY");
        begun.description = QStringLiteral("Devir | \"Tutarı\""); // quoted in the log
        begun.id = NewRunId(begun.time);
        begun.result = LogBegun;
        AppendLog(hotel.dir(), begun);
        if (committed) {
            const Proof proof { YearEnd, [] { return YearEnd; } };
            runYearEnd(db, YearEndKind::Agency, begun.department, begun.documentNo,
                       begun.description, YearEnd, &proof, &plan);
        }
        QVERIFY(hotel.value(QStringLiteral("SELECT COUNT(*) FROM FOLYOISL WHERE RECID = 6973"))
                        .toInt()
                == (committed || earlierRun ? plan.rows : 0));
    }
    // The time the log's line carries, which is when it was written.
    begun.time = UnfinishedRuns(hotel.dir()).value(0).time;

    {
        BoxDriver boxes;
        TFMain window;
        ShowMainWindow(window);
        QCOMPARE(boxes.boxes.size(), 1);
        const BoxRecord &box = boxes.boxes.first();
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.text, QStringLiteral("Yarım kalmış bir işlem bulundu"));
        QVERIFY2(box.informative.contains(QStringLiteral("İşlem: Acenta yıl sonu devri"))
                         && box.informative.contains(
                                 begun.time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")))
                         && box.informative.contains(state),
                 qPrintable(box.informative));
        // What the operator reads names the rows by what they are, never by their numbers.
        QVERIFY2(!box.informative.contains(QStringLiteral("6973")), qPrintable(box.informative));
    }
    // Said once: the log notes it was shown.
    {
        BoxDriver boxes;
        TFMain window;
        ShowMainWindow(window);
        QVERIFY(boxes.boxes.isEmpty());
    }
    QVERIFY(UnfinishedRuns(hotel.dir()).isEmpty());
    QVERIFY2(logLines(hotel).last().endsWith(QStringLiteral("sonuç: yarım kalmış, bildirildi")),
             qPrintable(logLines(hotel).last()));
}

// The list's folder on a file system with no room, or room for part of it: the run stays
// committed, no list is left behind, and the box and the log say the list was not written.
// A small tmpfs in a mount namespace of the test's own stands in for the full disk.
void TestRecord::csvOnFullDisk_data()
{
    QTest::addColumn<bool>("roomForPart");
    QTest::newRow("no room") << false;
    QTest::newRow("room for part") << true;
}

void TestRecord::csvOnFullDisk()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a Linux mount namespace for a file system that fills up");
#else
    QFETCH(bool, roomForPart);

    if (!qEnvironmentVariableIsSet(InNamespace)) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(InNamespace), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("unshare"),
                    { QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                      QStringLiteral("--mount"), QCoreApplication::applicationFilePath(),
                      QStringLiteral("csvOnFullDisk:%1")
                              .arg(QString::fromUtf8(QTest::currentDataTag())) });
        if (!child.waitForStarted())
            QSKIP("the unshare command is not there");
        QVERIFY(child.waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        if (!output.contains(QStringLiteral("Start testing")))
            QSKIP(qPrintable(QStringLiteral("this machine allows no user and mount namespace: ")
                             + output.trimmed()));
        QVERIFY2(child.exitCode() == 0, qPrintable(output));
        return;
    }

    HotelFixture hotel;
    FillTestHotel(hotel);
    if (roomForPart) {
        // About 20 KB of list for 8 KB of room.
        hotel.exec(QStringLiteral(
                "WITH RECURSIVE N(K) AS (SELECT 1 UNION ALL SELECT K + 1 FROM N WHERE K < 500) "
                "INSERT INTO RES (KNO, DURUM, ODANO) SELECT 5000 + K, 'I', '1' || K FROM N"));
        hotel.exec(QStringLiteral(
                "WITH RECURSIVE N(K) AS (SELECT 1 UNION ALL SELECT K + 1 FROM N WHERE K < 500) "
                "INSERT INTO FOLYOISL (FOLYONO, ILKKNO, KISINO, BORC, DOVIZTUTAR, TARIH, RECID) "
                "SELECT 5000 + K, 5000 + K, 'A', K * 1.25, 0, '2026-06-01', 1 FROM N"));
    }
    const QString folder = hotel.dir() + QStringLiteral("/Devir");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY2(::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                     roomForPart ? "size=8k" : "size=4k")
                     == 0,
             strerror(errno));
    if (!roomForPart) {
        // The one page of the file system taken.
        QFile filler(folder + QStringLiteral("/dolu"));
        QVERIFY(filler.open(QIODevice::WriteOnly) && filler.write("x") == 1 && filler.flush());
    }

    auto window = ShowQuietWindow();
    const QList<BoxRecord> boxes = ClickAndAnswer(*window, Agency, { QMessageBox::Yes });
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.at(1).text, QStringLiteral("İşlem Tamamlandı"));
    QVERIFY2(boxes.at(1).informative.contains(QStringLiteral("Satırların listesi yazılamadı"))
                     && !boxes.at(1).informative.contains(QStringLiteral("Satırların listesi: ")),
             qPrintable(boxes.at(1).informative));
    QCOMPARE(QDir(folder).entryList({ QStringLiteral("*.csv*") }, QDir::Files | QDir::Hidden),
             QStringList());
    QVERIFY(hotel.value(QStringLiteral("SELECT COUNT(*) FROM FOLYOISL WHERE RECID = 6973")).toInt()
            > 0);
    QVERIFY2(logLines(hotel).last().contains(QStringLiteral("sonuç: tamam; Satırların listesi "
                                                            "yazılamadı")),
             qPrintable(logLines(hotel).last()));
    window.reset();
    QVERIFY(::umount(QFile::encodeName(folder).constData()) == 0);
#endif
}

// A code that reads as a number stays a text, and a text that starts as a formula is never run
// as one: both go in as the text of a formula, which Calc and Excel keep as it stands.
void TestRecord::csvAsSpreadsheetReadsIt_data()
{
    QTest::addColumn<QString>("department");
    QTest::addColumn<QString>("documentNo");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("fields"); // DEPT to NOTE of folio 1001's part A

    QTest::newRow("plain texts") << "KRD" << "YY" << "Devir Tutarı"
                                 << "KRD;-120,50;;31.12.2026;YY;Devir Tutarı";
    QTest::newRow("codes of digits") << "900" << "007" << "Devir Tutarı"
                                     << "\"=\"\"900\"\"\";-120,50;;31.12.2026;\"=\"\"007\"\"\";"
                                        "Devir Tutarı";
    QTest::newRow("a formula typed") << "KRD" << "YY" << "=HYPERLINK(\"x\")"
                                     << "KRD;-120,50;;31.12.2026;YY;"
                                        "\"=\"\"=HYPERLINK(\"\"\"\"x\"\"\"\")\"\"\"";
    QTest::newRow("separator in a text") << "KRD" << "-1" << "Devir; 2026"
                                         << "KRD;-120,50;;31.12.2026;\"=\"\"-1\"\"\";"
                                            "\"Devir; 2026\"";
}

void TestRecord::csvAsSpreadsheetReadsIt()
{
    QFETCH(QString, department);
    QFETCH(QString, documentNo);
    QFETCH(QString, description);
    QFETCH(QString, fields);

    HotelFixture hotel;
    hotel.addDepartment(department, QStringLiteral("Kredi"));
    FillTestHotel(hotel);
    auto window = ShowQuietWindow();
    Child<QLineEdit>(*window, "EENO")->setText(documentNo);
    Child<QLineEdit>(*window, "EACIKLAMA")->setText(description);
    const QList<BoxRecord> boxes = ClickAndAnswer(*window, Agency, { QMessageBox::Yes });
    QCOMPARE(boxes.size(), 2);
    const QStringList csvs =
            QDir(hotel.dir() + QStringLiteral("/Devir")).entryList({ QStringLiteral("*.csv") });
    QCOMPARE(csvs.size(), 1);
    QFile csv(hotel.dir() + QStringLiteral("/Devir/") + csvs.first());
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"));
    const QString prefix = QStringLiteral("1001;A;");
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [&](const QString &l) { return l.startsWith(prefix); });
    QVERIFY(line != lines.end());
    // The run's id ends every row, as it ends the file's name and stands in the log.
    const QString id = line->section(u';', -1);
    QCOMPARE(line->mid(prefix.size()), fields + u';' + id);
    QVERIFY2(csvs.first().endsWith(QStringLiteral("_agency_%1.csv").arg(id)),
             qPrintable(csvs.first()));
    QFile log(LogPath(hotel.dir()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("kimlik: ") + id));
}

// The reversal's list holds the mirror of every year-end row, both families, and nothing else:
// not the earlier reversal rows it replaced, which lay at the end of the table.
void TestRecord::reversalCsvListsBothFamilies()
{
    const QDate yearStart(2027, 1, 1);
    HotelFixture hotel(RoomColumn::InRes, yearStart);
    FillTestHotel(hotel);
    const QString row = QStringLiteral("INSERT INTO FOLYOISL (FOLYONO, ILKKNO, TARIH, KISINO, "
                                       "DEPT, ENO, NOTE, BORC, DOVIZTUTAR, RECID) VALUES (?, ?, "
                                       "'2026-12-31', ?, 'KRD', 'YY', 'Devir', ?, ?, ?)");
    hotel.exec(row, { 1001, 1001, "A", -120.5, -120.5, 6973 });
    hotel.exec(row, { 1002, 1002, "A", 80, 80, 6973 });
    hotel.exec(row, { 1001, 1001, "B", -7.25, -7.25, 6979 });
    hotel.exec(row, { 1009, 1009, "A", 1, 1, 6988 });
    hotel.exec(row, { 1009, 1009, "2", 2, 2, 7988 });
    SetClockForTests([=] { return yearStart; });
    auto window = ShowQuietWindow();
    const QList<BoxRecord> boxes =
            ClickAndAnswer(*window, "SpeedButton2", { QMessageBox::Yes });
    SetClockForTests([] { return YearEnd; });
    QCOMPARE(boxes.size(), 3);
    QStringList csvs = QDir(hotel.dir() + QStringLiteral("/Devir"))
                               .entryList({ QStringLiteral("*_reversal_*.csv") });
    const QStringList deleted = csvs.filter(QStringLiteral("_silinen.csv"));
    csvs.removeIf(
            [](const QString &name) { return name.endsWith(QStringLiteral("_silinen.csv")); });
    QCOMPARE(csvs.size(), 1);
    QCOMPARE(deleted, QStringList { csvs.first().chopped(4) + QStringLiteral("_silinen.csv") });
    QFile csv(hotel.dir() + QStringLiteral("/Devir/") + csvs.first());
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QStringList lines =
            QString::fromUtf8(csv.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QString id = csvs.first().section(u'_', -1).chopped(4);
    QCOMPARE(lines,
             QStringList(
                     { QStringLiteral("FOLYONO;KISINO;DEPT;TUTAR;IADE;TARIH;ENO;NOTE;AILE;KIMLIK"),
                       QStringLiteral("1001;A;KRD;120,50;;01.01.2027;YY;Devir;acenta;") + id,
                       QStringLiteral("1002;A;KRD;-80,00;E;01.01.2027;YY;Devir;acenta;") + id,
                       QStringLiteral("1001;B;KRD;7,25;;01.01.2027;YY;Devir;ekstra;") + id }));
    // The earlier reversal rows it replaced, as they were, in a list of their own beside it,
    // named in the completion box and in the log.
    QFile companion(hotel.dir() + QStringLiteral("/Devir/") + deleted.first());
    QVERIFY(companion.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(companion.readAll().mid(3))
                     .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts),
             QStringList(
                     { QStringLiteral("FOLYONO;KISINO;DEPT;TUTAR;IADE;TARIH;ENO;NOTE;AILE;KIMLIK"),
                       QStringLiteral("1009;A;KRD;1,00;;31.12.2026;YY;Devir;acenta;") + id,
                       // A part of digits goes in as a text, as in the CSV.
                       QStringLiteral("1009;\"=\"\"2\"\"\";KRD;2,00;;31.12.2026;YY;Devir;"
                                      "ekstra;")
                               + id }));
    const QString listed = QStringLiteral("Silinen satırların listesi: ")
            + QDir::toNativeSeparators(companion.fileName());
    QVERIFY2(boxes.last().informative.contains(listed) || boxes.last().text.contains(listed)
                     || boxes.last().detailed.contains(listed),
             qPrintable(boxes.last().informative));
    QVERIFY2(logLines(hotel).last().contains(QStringLiteral("silinen satırların listesi: ")
                                             + deleted.first()),
             qPrintable(logLines(hotel).last()));
}

// The list comes in RECID, folio and part order, every row as it stands in the database, however
// the rows were written: read as written where they already come in that order, sorted by the
// engine where they do not, or where only the engine's collation can tell.
void TestRecord::csvInTheListsOrder_data()
{
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("caseBlind");
    QTest::addColumn<QStringList>("listed");

    const QString header = QStringLiteral("FOLYONO;KISINO;DEPT;TUTAR;IADE;TARIH;ENO;NOTE;AILE");
    const auto line = [](const char *folio, const char *part, const char *amount,
                         const char *iade = "", const char *family = "acenta",
                         const char *note = "Devir") {
        return QStringLiteral("%1;%2;KRD;%3;%4;01.01.2027;YY;%5;%6")
                .arg(QString::fromUtf8(folio), QString::fromUtf8(part), QString::fromUtf8(amount),
                     QString::fromUtf8(iade), QString::fromUtf8(note), QString::fromUtf8(family));
    };
    QTest::newRow("written in the list's order")
            << QStringList { "1001;A;6988;-5;E", "1001;B;6988;2;", "1002;A;6988;3;" } << QString()
            << false
            << QStringList { header, line("1001", "A", "-5,00", "E"), line("1001", "B", "2,00"),
                             line("1002", "A", "3,00") };
    QTest::newRow("folios written backwards")
            << QStringList { "1003;A;6988;3;", "1002;A;6988;2;", "1001;A;6988;1;" } << QString()
            << false
            << QStringList { header, line("1001", "A", "1,00"), line("1002", "A", "2,00"),
                             line("1003", "A", "3,00") };
    QTest::newRow("a folio's parts written backwards")
            << QStringList { "1001;B;6988;2;", "1001;A;6988;1;", "1002;A;6988;3;" } << QString()
            << false
            << QStringList { header, line("1001", "A", "1,00"), line("1001", "B", "2,00"),
                             line("1002", "A", "3,00") };
    QTest::newRow("the extra family written first")
            << QStringList { "1001;2;7988;2;", "1001;A;6988;1;" } << QString() << false
            << QStringList { header, line("1001", "A", "1,00"),
                             line("1001", "\"=\"\"2\"\"\"", "2,00", "", "ekstra") };
    QTest::newRow("one folio part written twice")
            << QStringList { "1001;A;6988;1;", "1001;A;6988;1;", "1002;A;6988;3;" } << QString()
            << false
            << QStringList { header, line("1001", "A", "1,00"), line("1001", "A", "1,00"),
                             line("1002", "A", "3,00") };
    // SQLite's own comparison puts every capital before every small letter; a case-blind
    // collation would not.
    QTest::newRow("a small letter written before its capital")
            << QStringList { "1001;a;6988;1;", "1001;A;6988;2;" } << QString() << false
            << QStringList { header, line("1001", "A", "2,00"), line("1001", "a", "1,00") };
    QTest::newRow("a capital written before a smaller small letter")
            << QStringList { "1001;B;6988;1;", "1001;a;6988;2;" } << QString() << false
            << QStringList { header, line("1001", "B", "1,00"), line("1001", "a", "2,00") };
    QTest::newRow("a capital written before a smaller small letter, case-blind")
            << QStringList { "1001;B;6988;1;", "1001;a;6988;2;" } << QString() << true
            << QStringList { header, line("1001", "a", "2,00"), line("1001", "B", "1,00") };
    QTest::newRow("a part of digits written after a letter")
            << QStringList { "1001;A;6988;1;", "1001;1;6988;2;" } << QString() << false
            << QStringList { header, line("1001", "\"=\"\"1\"\"\"", "2,00"),
                             line("1001", "A", "1,00") };
    QTest::newRow("parts in Turkish letters")
            << QStringList { "1001;Ş;6988;1;", "1001;A;6988;2;", "1002;Ç;6988;3;" } << QString()
            << false
            << QStringList { header, line("1001", "A", "2,00"), line("1001", "Ş", "1,00"),
                             line("1002", "Ç", "3,00") };
    QTest::newRow("a NULL part") << QStringList { "1001;A;6988;1;", "1001;NULL;6988;2;" }
                                 << QString() << false
                                 << QStringList { header, line("1001", "", "2,00"),
                                                  line("1001", "A", "1,00") };
    // SQLite reads a byte that continues no UTF-8 sequence as the code point of its value,
    // where Qt would read U+FFFD.
    QTest::newRow("a part of bytes that are no UTF-8")
            << QStringList { "1001;A;6988;1;", "1002;A;6988;2;" }
            << "UPDATE FOLYOISL SET KISINO = CAST(x'80' AS TEXT) WHERE FOLYONO = 1002" << false
            << QStringList { header, line("1001", "A", "1,00"), line("1002", "\u0080", "2,00") };
    // Every number comes before every text.
    QTest::newRow("a folio that is no number")
            << QStringList { "X12;A;6988;1;", "1001;A;6988;2;" } << QString() << false
            << QStringList { header, line("1001", "A", "2,00"), line("X12", "A", "1,00") };
    QTest::newRow("a description changed after the commit")
            << QStringList { "1001;A;6988;1;", "1002;A;6988;2;", "1003;A;6988;3;" }
            << "UPDATE FOLYOISL SET NOTE = 'Başka' WHERE FOLYONO = 1002" << false
            << QStringList { header, line("1001", "A", "1,00"),
                             line("1002", "A", "2,00", "", "acenta", "Başka"),
                             line("1003", "A", "3,00") };
    QTest::newRow("the first row's description changed after the commit")
            << QStringList { "1001;A;6988;1;", "1002;A;6988;2;" }
            << "UPDATE FOLYOISL SET NOTE = 'Başka' WHERE FOLYONO = 1001" << false
            << QStringList { header, line("1001", "A", "1,00", "", "acenta", "Başka"),
                             line("1002", "A", "2,00") };
    QTest::newRow("a description changed in case alone, case-blind")
            << QStringList { "1001;A;6988;1;", "1002;A;6988;2;" }
            << "UPDATE FOLYOISL SET NOTE = 'DEVIR' WHERE FOLYONO = 1002" << true
            << QStringList { header, line("1001", "A", "1,00"),
                             line("1002", "A", "2,00", "", "acenta", "DEVIR") };
    QTest::newRow("an IADE of another program")
            << QStringList { "1001;A;6988;-1;E", "1002;A;6988;2;" }
            << "UPDATE FOLYOISL SET IADE = 'H' WHERE FOLYONO = 1002" << false
            << QStringList { header, line("1001", "A", "-1,00", "E"),
                             line("1002", "A", "2,00", "H") };
    // The list of rows no longer as the run wrote them is refused either way.
    QTest::newRow("a row removed after the commit")
            << QStringList { "1001;A;6988;1;", "1002;A;6988;2;" }
            << "DELETE FROM FOLYOISL WHERE FOLYONO = 1002" << false
            << QStringList { "Satırların listesi yazılmadı" };
}

void TestRecord::csvInTheListsOrder()
{
    QFETCH(QStringList, written);
    QFETCH(QString, change);
    QFETCH(bool, caseBlind);
    QFETCH(QStringList, listed);

    const QStringList lines = listOf(written, change, caseBlind);
    if (listed.size() == 1) {
        QVERIFY2(lines.size() == 1 && lines.first().startsWith(listed.first())
                         && lines.first().contains(QStringLiteral("şimdi okunan 1 satır")),
                 qPrintable(lines.join(u'\n')));
        return;
    }
    QCOMPARE(lines, listed);
}

// Each amount goes in to the fourth decimal as Qt rounds the exact binary value, a half away
// from zero, with the decimals past the second left out where they are zeros.
void TestRecord::csvAmountsToTheFourthDecimal_data()
{
    QTest::addColumn<QVariant>("amount");
    QTest::addColumn<QString>("listed");

    QTest::newRow("a half") << QVariant(-120.5) << "-120,50";
    QTest::newRow("half a unit of the fourth decimal, exactly") << QVariant(0.03125) << "0,0313";
    QTest::newRow("the same below zero") << QVariant(-0.03125) << "-0,0313";
    QTest::newRow("just above half a unit") << QVariant(1.00015) << "1,0002";
    QTest::newRow("just below half a unit") << QVariant(-2.00005) << "-2,00";
    QTest::newRow("rounded up to the next unit") << QVariant(0.99995) << "1,00";
    QTest::newRow("the least that is not zero") << QVariant(0.00005) << "0,0001";
    QTest::newRow("below it") << QVariant(0.00004999) << "0,00";
    QTest::newRow("below it, below zero") << QVariant(-0.00004999) << "0,00";
    QTest::newRow("no amount") << QVariant() << "0,00";
    QTest::newRow("a tenth") << QVariant(0.1) << "0,10";
    QTest::newRow("hundreds of billions") << QVariant(123456789012.3456) << "123456789012,3456";
    QTest::newRow("just below a quadrillion")
            << QVariant(999999999999999.9) << "999999999999999,875";
    QTest::newRow("a quadrillion") << QVariant(1e15) << "1000000000000000,00";
    QTest::newRow("a quadrillion below zero") << QVariant(-1e15) << "-1000000000000000,00";
}

void TestRecord::csvAmountsToTheFourthDecimal()
{
    QFETCH(QVariant, amount);
    QFETCH(QString, listed);

    const QString written =
            amount.isNull() ? QStringLiteral("NULL") : QString::number(amount.toDouble(), 'g', 17);
    const QStringList lines = listOf({ QStringLiteral("1001;A;6988;%1;").arg(written) });
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(1).section(u';', 3, 3), listed);
}

QTEST_MAIN(TestRecord)
#include "tst_record.moc"
