// Times the three operations through the functions the window calls against the same statements
// run by the sqlite3 shell on a copy of the same database, and measures the program's peak
// memory. Each database size is made and run in a process of its own, so the peak memory of
// one size is not carried into the next.

#include "Connection.h"
#include "ConnectionString.h"
#include "Dataset.h"
#include "Dates.h"
#include "DemoDatabase.h"
#include "Failure.h"
#include "Operations.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

const QDate YearEnd(2026, 12, 31);
const QDate YearStart(2027, 1, 1);
const int Repeats = 3;

// Runs \a statements on the SQLite file \a path.
void execAll(const QString &path, const QStringList &statements)
{
    {
        QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
        db.setDatabaseName(path);
        if (!db.open())
            throw Failure(db.lastError().text());
        QSqlQuery query(db);
        for (const QString &sql : statements) {
            if (!query.exec(sql))
                throw Failure(query.lastError().text());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make"));
}

// \a rows year-end rows, half of each kind, as the year-start reversal finds them.
void makeYearEndRows(const QString &path, qint64 rows)
{
    CreateHotelDatabase(path, RoomColumn::InRes, YearStart);
    execAll(path,
            { QStringLiteral(
                      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                      "WHERE i < %1 - 1) INSERT INTO FOLYOISL (FOLYONO, ILKKNO, TARIH, SAAT, "
                      "KISINO, DEPT, ENO, NOTE, IADE, BORC, DOVIZKODU, DOVIZTUTAR, "
                      "GELIRGRUBU, RECID, YETKILI) SELECT i / 2 + 1, i / 2 + 1, "
                      "'2026-12-31', '23:00:00', CASE i % 2 WHEN 0 THEN 'A' ELSE '1' END, "
                      "'KRD', 'YY', 'Devir Tutarı', CASE WHEN i % 3 = 0 THEN 'E' END, "
                      "CASE WHEN i % 3 = 0 THEN 80.5 ELSE -120.25 END, 'TL', "
                      "CASE WHEN i % 3 = 0 THEN 80.5 ELSE -120.25 END, '', "
                      "CASE i % 2 WHEN 0 THEN 6973 ELSE 6979 END, 'Sistm' FROM n")
                      .arg(rows) });
}

// How the folio rows lie in the table.
enum class Layout {
    // Each folio's rows together, in folio order: the best case for an index walk.
    Sorted,
    // A year of postings in time order with many folios open at once, so one folio's rows are
    // spread over the whole table; some folios shared by two reservations; ODANO in RES.
    Hotel,
    // The same, with ODANO in FOLYOISL.
    HotelRoomInFolyoisl,
};

const char *layoutName(Layout layout)
{
    switch (layout) {
    case Layout::Sorted:
        return "sorted";
    case Layout::Hotel:
        return "hotel";
    case Layout::HotelRoomInFolyoisl:
        return "hotel, ODANO in FOLYOISL";
    }
    return "";
}

RoomTable roomTableOf(Layout layout)
{
    return layout == Layout::HotelRoomInFolyoisl ? RoomTable::Folyoisl : RoomTable::Res;
}

// Five folio rows per reservation on average: two agency rows and three others; one
// reservation in ten is checked out and one in twenty has a G room.
void makeDatabase(const QString &path, qint64 rows, Layout layout)
{
    const bool roomInRes = layout != Layout::HotelRoomInFolyoisl;
    CreateHotelDatabase(path, roomInRes ? RoomColumn::InRes : RoomColumn::InFolyoisl, YearEnd);
    const qint64 folios = std::max<qint64>(1, rows / 5);
    const QString room = QStringLiteral(
            "CASE WHEN %1 % 20 = 7 THEN 'G' || %1 ELSE CAST(100 + %1 % 400 AS TEXT) END");
    // Sorted: row i belongs to folio i / 5 + 1. Hotel: a permutation of that, so that the rows
    // of one folio are posted all through the year.
    const QString folio = layout == Layout::Sorted
            ? QStringLiteral("i / 5 + 1")
            : QStringLiteral("(i * 7919) % %1 + 1").arg(folios);
    const QString day = layout == Layout::Sorted
            ? QStringLiteral("'2026-12-20'")
            : QStringLiteral("date('2026-01-01', '+' || (i * 364 / %1) || ' days')").arg(rows);
    QStringList statements = {
        QStringLiteral("INSERT INTO DEPART VALUES ('KRD', 'Kredi', 'A')"),
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                       "WHERE i < %1) INSERT INTO RES (KNO, DURUM%2) SELECT i, "
                       "CASE WHEN i % 10 = 0 THEN 'C' WHEN i % 2 = 0 THEN 'R' ELSE 'I' END%3 "
                       "FROM n")
                .arg(folios)
                .arg(roomInRes ? QStringLiteral(", ODANO") : QString())
                .arg(roomInRes ? QStringLiteral(", ") + room.arg(QStringLiteral("i")) : QString()),
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                       "WHERE i < %1 - 1) INSERT INTO FOLYOISL (FOLYONO, ILKKNO, TARIH, SAAT, "
                       "KISINO, DEPT, BORC, DOVIZKODU, DOVIZTUTAR, RECID, YETKILI%2) "
                       "SELECT %3, %3, %4, '12:00:00', "
                       "CASE i % 5 WHEN 0 THEN 'A' WHEN 1 THEN 'A' ELSE CAST(i % 5 AS TEXT) END, "
                       "'ODA', (i % 997) * 1.25 - 400.10, 'TL', 0, 1, 'Resepsiyon'%5 FROM n")
                .arg(rows)
                .arg(roomInRes ? QString() : QStringLiteral(", ODANO"))
                .arg(folio, day)
                .arg(roomInRes ? QString() : QStringLiteral(", ") + room.arg(u'(' + folio + u')')),
    };
    // A hotel's reservations share folios now and then.
    if (layout != Layout::Sorted)
        statements.append(QStringLiteral("INSERT INTO RES (KNO, DURUM%1) SELECT KNO, 'I'%1 "
                                         "FROM RES WHERE KNO % 15 = 4")
                                  .arg(roomInRes ? QStringLiteral(", ODANO") : QString()));
    execAll(path, statements);
}

double bestOf(const std::function<void()> &run)
{
    double best = 1e300;
    for (int i = 0; i < Repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

Connection *openDatabase(const QString &path)
{
    auto *db = new Connection(QCoreApplication::instance());
    db->setConnectionString(JetConnectionString(path));
    db->open();
    return db;
}

// Runs the operations as the window does, with their preview and proof, and as they were,
// the bare statements in one transaction, and prints for agency and extra on the folio
// database and the reversal on the year-end database the two times in ms, then the
// process's peak memory in KiB.
void runOperations(const QString &folios, const QString &yearEndRows)
{
    Connection &db = *openDatabase(folios);
    Connection &reversed = *openDatabase(yearEndRows);
    Dataset q(&reversed);
    const QString texts[] = { QStringLiteral("KRD"), QStringLiteral("YY"),
                              QStringLiteral("Devir Tutarı") };
    const Proof yearEnd { YearEnd, [] { return YearEnd; } };
    const Proof yearStart { YearStart, [&] { return GetProgDate(q); } };
    const auto checkedYearEnd = [&](YearEndKind kind) {
        return bestOf([&] {
            const Figures plan = previewYearEnd(db, kind);
            runYearEnd(db, kind, texts[0], texts[1], texts[2], YearEnd, &yearEnd, &plan);
        });
    };
    const auto bareYearEnd = [&](YearEndKind kind) {
        return bestOf([&] { runYearEnd(db, kind, texts[0], texts[1], texts[2], YearEnd); });
    };
    const double times[] = {
        checkedYearEnd(YearEndKind::Agency),
        bareYearEnd(YearEndKind::Agency),
        checkedYearEnd(YearEndKind::Extra),
        bareYearEnd(YearEndKind::Extra),
        bestOf([&] {
            const YearStartFigures plan = previewYearStart(reversed);
            runYearStart(reversed, yearStart.businessDate, &yearStart, &plan);
        }),
        bestOf([&] { runYearStart(reversed, yearStart.businessDate); }),
    };
    struct rusage usage
    {
    };
    getrusage(RUSAGE_SELF, &usage);
    for (const double time : times)
        std::printf("%.1f ", time);
    std::printf("%ld\n", usage.ru_maxrss);
}

QString literal(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

// The operation's statements with its texts as literals, for the shell.
QString yearEndScript(YearEndKind kind, Layout layout)
{
    QString insert = yearEndInsert(kind, Engine::Sqlite, YearEnd, roomTableOf(layout));
    for (const QString &text :
         { QStringLiteral("KRD"), QStringLiteral("YY"), QStringLiteral("Devir Tutarı") })
        insert.replace(insert.indexOf(u'?'), 1, literal(text));
    return QStringLiteral("BEGIN;\n%1;\n%2;\nCOMMIT;\n").arg(yearEndDelete(kind), insert);
}

QString yearStartScript()
{
    QString script = QStringLiteral("BEGIN;\n");
    for (const YearEndKind kind : { YearEndKind::Agency, YearEndKind::Extra })
        script += yearStartDelete(kind) + QStringLiteral(";\n")
                + yearStartInsert(kind, Engine::Sqlite, YearStart) + QStringLiteral(";\n");
    return script + QStringLiteral("COMMIT;\n");
}

double shell(const QString &path, const QString &script)
{
    return bestOf([&] {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), { path });
        sqlite.write(script.toUtf8());
        sqlite.closeWriteChannel();
        if (!sqlite.waitForFinished(-1) || sqlite.exitCode() != 0)
            throw Failure(QStringLiteral("sqlite3: ")
                          + QString::fromUtf8(sqlite.readAllStandardError()));
    });
}

QString self(const QStringList &arguments)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        throw Failure(QString::fromUtf8(child.readAllStandardError()));
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
}

void benchmark(qint64 rows, Layout layout)
{
    QTemporaryDir dir;
    const QString folios = dir.filePath(QStringLiteral("folios.sqlite"));
    const QString yearEnd = dir.filePath(QStringLiteral("yearend.sqlite"));
    const QString bareFolios = dir.filePath(QStringLiteral("folios-shell.sqlite"));
    const QString bareYearEnd = dir.filePath(QStringLiteral("yearend-shell.sqlite"));
    self({ QStringLiteral("--make"), folios, yearEnd, QString::number(rows),
           QString::number(int(layout)) });
    if (!QFile::copy(folios, bareFolios) || !QFile::copy(yearEnd, bareYearEnd))
        throw Failure(QStringLiteral("cannot copy the databases"));

    const QStringList measured = self({ QStringLiteral("--run"), folios, yearEnd }).split(u' ');
    const double shellAgency = shell(bareFolios, yearEndScript(YearEndKind::Agency, layout));
    const double shellExtra = shell(bareFolios, yearEndScript(YearEndKind::Extra, layout));
    const double shellReversal = shell(bareYearEnd, yearStartScript());
    const double shellTimes[] = { shellAgency, shellExtra, shellReversal };
    const char *names[] = { "agency year-end", "extra year-end", "year-start reversal" };
    for (int i = 0; i < 3; ++i) {
        const double checked = measured.at(2 * i).toDouble();
        const double bare = measured.at(2 * i + 1).toDouble();
        std::printf("| %lld | %s | %s | %.1f ms | %.1f ms | %.1f ms | %.2f | %.2f |\n", rows,
                    layoutName(layout), names[i], checked, bare, shellTimes[i],
                    checked / bare - 1, bare / shellTimes[i]);
    }
    std::printf("| %lld | %s | peak memory of the program, all six | | %s KiB | | | |\n", rows,
                layoutName(layout), qPrintable(measured.at(6)));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.value(0) == QStringLiteral("--make")) {
            makeDatabase(args.value(1), args.value(3).toLongLong(),
                         Layout(args.value(4).toInt()));
            makeYearEndRows(args.value(2), args.value(3).toLongLong());
            return 0;
        }
        if (args.value(0) == QStringLiteral("--run")) {
            runOperations(args.value(1), args.value(2));
            return 0;
        }
        QList<qint64> sizes;
        for (const QString &arg : args)
            sizes.append(arg.toLongLong());
        if (sizes.isEmpty())
            sizes = { 100000, 1000000 };
        std::printf("| rows | data | operation | with preview and proof | as it was | "
                    "sqlite3 shell | preview and proof / as it was | as it was / shell |\n"
                    "|---|---|---|---|---|---|---|---|\n");
        for (const qint64 rows : sizes) {
            for (const Layout layout :
                 { Layout::Hotel, Layout::HotelRoomInFolyoisl, Layout::Sorted })
                benchmark(rows, layout);
        }
    } catch (const Failure &failure) {
        std::fprintf(stderr, "pestovan-bench: %s\n", qPrintable(failure.message()));
        return 1;
    }
    return 0;
}
