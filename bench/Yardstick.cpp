// Times the window's path through each operation, as whole processes, against the best of the
// reference scripts run by the sqlite3 shell in the same rounds, on hotel-like data drawn from
// a seed; holds every result against the other side's rows and, once per run, against the
// rows the benchmark computes itself in plain C++. In the same rounds the shell also runs the
// window's own statements alone, the least any run made this way can take.
//
// With --window, the window's side is the real window, offscreen, driven as an operator drives
// it, and what is timed is what the operator waits for: from the click to the question shown,
// and from "Evet" to the completion box, with the report's own time and the question's closing
// beside them.
//
// Usage: pestovan-bench-yardstick [--window] [--earlier-runs N] [--seed N] [--rounds N] [rows …]
//        (default 100000 1000000)

#include "Common.h"
#include "Connection.h"
#include "Dataset.h"
#include "Dates.h"
#include "Dialogs.h"
#include "ExeDir.h"
#include "Failure.h"
#include "Flow.h"
#include "HotelLike.h"
#include "Main.h"
#include "Operations.h"
#include "Oracle.h"
#include "Record.h"
#include "Reference.h"
#include "Settings.h"
#include "Dialect.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// In a process of its own, what the window does from its start to the completion box of
// \a step, on the Database.Ini in \a dir, without the widgets and without the report: the
// settings, the connection and the department list, the unfinished runs in the log, the
// business date; then the preview with the earlier runs and the question's list, the begun
// entry of the log, the run with its proof, the CSV of the rows and the log's entry. The
// start-up alone stops after the business date. Prints the times of the steps, in ms:
// preview, run, of it the proof, record.
void windowPath(Step step, const QString &dir)
{
    SetExeDirForTests(dir);
    Connection db;
    db.setBeforeConnect(DBBeforeConnect);
    Dataset departments(&db);
    departments.setSQL(CreditDepartmentsSql);
    departments.open();
    UnfinishedRuns(ExeDir());
    Dataset q(&db);
    const QDate businessDate = ReadBusinessDate(q);
    if (step == Step::StartUp)
        return;
    const bool reversal = step == Step::Reversal;
    if (businessDate != (reversal ? YearStart : YearEnd))
        throw Failure(QStringLiteral("the business date is %1").arg(businessDate.toString()));
    if (!reversal && !departments.locate(QStringLiteral("KODU"), Department))
        throw Failure(QStringLiteral("no credit department %1").arg(Department));

    const YearEndKind kind = step == Step::Agency ? YearEndKind::Agency : YearEndKind::Extra;
    const Operation operation = reversal ? Operation::Reversal : YearEndOperation(kind);
    LogEntry entry;
    entry.time = QDateTime::currentDateTime();
    entry.operation = OperationName(operation);
    entry.database = db.target();
    entry.businessDate = businessDate;
    entry.department = reversal ? QString() : Department;
    entry.documentNo = DocumentNo;
    entry.description = Description;
    entry.id = NewRunId(entry.time);

    QElapsedTimer timer;
    timer.start();
    QElapsedTimer proofTimer;
    const Proof proof { businessDate, [&] { return ReadBusinessDate(q); },
                        [&] { proofTimer.start(); } };
    double preview = 0;
    double proved = 0;
    CompletedRun report;
    LogEntry begun = entry;
    begun.result = LogBegun;
    if (reversal) {
        const YearStartOutcome plan = previewYearStart(db);
        for (const int recid : { 6973, 6979, 6988, 7988 })
            earlierRunsOf(db, recid);
        largestYearStartRows(db, ListedRows);
        preview = msSince(timer);
        begun.written = plan.agency.rows + plan.extra.rows;
        AppendLog(ExeDir(), begun);
        timer.restart();
        const YearStartOutcome done = runYearStart(db, proof.businessDate, &proof, &plan);
        entry.written = done.agency.rows + done.extra.rows;
        report = CompletedYearStart(done);
        report.writtenAfter = done.agency.writtenAfter;
        report.writtenThrough = done.extra.writtenThrough;
    } else {
        const Outcome plan = previewYearEnd(db, kind);
        earlierRunsOf(db, yearEndRecid(kind));
        largestYearEndRows(db, kind, ListedRows);
        preview = msSince(timer);
        begun.written = plan.rows;
        AppendLog(ExeDir(), begun);
        timer.restart();
        const Outcome done = runYearEnd(db, kind, Department, DocumentNo, Description, YearEnd,
                                        &proof, &plan);
        proved = msSince(proofTimer);
        entry.written = done.rows;
        report = CompletedYearEnd(kind, done);
        report.writtenAfter = done.writtenAfter;
        report.writtenThrough = done.writtenThrough;
    }
    const double run = msSince(timer);
    timer.restart();
    report.started = entry.time;
    report.runId = entry.id;
    WriteRowsCsv(db, ExeDir(), report);
    entry.result = LogDone;
    AppendLog(ExeDir(), entry);
    std::printf("%.1f %.1f %.1f %.1f\n", preview, run, proved, msSince(timer));
}

// In a process of its own, the real window on the Database.Ini in \a dir, offscreen: waits for
// its department list, presses the button of \a step, answers the question "Evet" as soon as
// it is shown and the completion boxes as they come. Prints, in ms: click to the question
// shown, the question's closing, "Evet" to the first completion box, and of that the report.
class Operator : public QObject
{
public:
    explicit Operator(Step step)
        : m_step(step)
    {
    }

    void run(const QString &dir)
    {
        SetExeDirForTests(dir);
        SetClockForTests([this] { return m_step == Step::Reversal ? YearStart : YearEnd; });
        SetAfterCommitForTests([this](AfterCommit at) {
            if (at == AfterCommit::Report)
                m_reportStart = m_clock.nsecsElapsed();
            else if (at == AfterCommit::Result && m_reportStart >= 0)
                m_reportMs = (m_clock.nsecsElapsed() - m_reportStart) / 1e6;
        });
        LoadTurkishTranslation();
        TFMain window;
        FMain = &window;
        window.show();
        QElapsedTimer wait;
        wait.start();
        while (!window.formShown() && wait.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (!window.formShown())
            throw Failure(QStringLiteral("the window did not open its department list"));
        auto *departments = window.findChild<QComboBox *>(QStringLiteral("DBLookupComboBox1"));
        for (int i = 0; departments && i < departments->count(); ++i) {
            if (departments->itemText(i).startsWith(Department))
                departments->setCurrentIndex(i);
        }
        window.findChild<QLineEdit *>(QStringLiteral("EACIKLAMA"))->setText(Description);
        window.findChild<QLineEdit *>(QStringLiteral("EENO"))->setText(DocumentNo);
        const char *button = m_step == Step::Agency ? "sbAcentaFolyolariniKrediyeKaldir"
                : m_step == Step::Extra             ? "btnEkstraFolyoKrediyeKaldir"
                                                    : "SpeedButton2";
        qApp->installEventFilter(this);
        m_clock.start();
        window.findChild<QAbstractButton *>(QString::fromLatin1(button))->click();
        qApp->removeEventFilter(this);
        SetAfterCommitForTests({});
        if (m_toBox < 0)
            throw Failure(QStringLiteral("no completion box: %1").arg(m_firstOther));
        std::printf("%.1f %.1f %.1f %.1f\n", m_toQuestion, m_questionClosed - m_answered,
                    m_toBox - m_answered, m_reportMs);
        FMain = nullptr;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (!box)
            return QObject::eventFilter(watched, event);
        const double now = m_clock.nsecsElapsed() / 1e6;
        if (event->type() == QEvent::Hide && box == m_question) {
            m_questionClosed = now;
            m_question = nullptr;
        }
        if (event->type() != QEvent::Show || box->property("pestovanTimed").toBool())
            return QObject::eventFilter(watched, event);
        box->setProperty("pestovanTimed", true);
        QAbstractButton *yes = box->button(QMessageBox::Yes);
        if (yes && m_toQuestion < 0) {
            m_toQuestion = now;
            m_question = box;
            // Pressed once the box has been drawn, as an operator would.
            QTimer::singleShot(0, yes, [this, yes] {
                m_answered = m_clock.nsecsElapsed() / 1e6;
                yes->click();
            });
        } else {
            if (box->text() == QStringLiteral("İşlem Tamamlandı") && m_toBox < 0)
                m_toBox = now;
            else if (m_firstOther.isEmpty())
                m_firstOther = box->text() + u' ' + box->informativeText();
            QTimer::singleShot(0, box, [box] { box->done(QMessageBox::Ok); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Step m_step;
    QElapsedTimer m_clock;
    QMessageBox *m_question = nullptr;
    double m_toQuestion = -1;
    double m_answered = -1;
    double m_questionClosed = -1;
    double m_toBox = -1;
    qint64 m_reportStart = -1;
    double m_reportMs = 0;
    QString m_firstOther;
};

struct Hotel
{
    QString dir; // Database.Ini and DB/Hotel.sqlite, the window's copy
    QString source;
    QString shellCopy;
};

// Whether the window's side is the real window (--window), timed by what the operator waits.
bool operatorsWait = false;
// With --earlier-runs N, the earlier year-end rows are spread over N runs of their own dates
// and texts, as on a hotel whose table has kept many years' runs: what the question must name.
int earlierRunCount = 0;
// With --open N, N% of the reservations are open at the turn of the year.
int openPercent = 0;

Run windowRun(Step step, const Hotel &hotel)
{
    return timed(QCoreApplication::applicationFilePath(),
                 { operatorsWait ? QStringLiteral("--window-once") : QStringLiteral("--once"),
                   QString::number(int(step)), hotel.dir });
}

Run shellRun(const QString &path, const QString &script)
{
    return timed(QStringLiteral("sqlite3"), { QStringLiteral("-bail"), path }, script.toUtf8());
}

// A fresh copy of the source for each run, with the window's record files gone, on the disk.
void freshCopies(const Hotel &hotel)
{
    const QString window = QDir(hotel.dir).filePath(QStringLiteral("DB/Hotel.sqlite"));
    for (const QString &copy : { window, hotel.shellCopy }) {
        QFile::remove(copy);
        if (!QFile::copy(hotel.source, copy))
            throw Failure(QStringLiteral("cannot copy %1").arg(hotel.source));
    }
    QDir(QDir(hotel.dir).filePath(QStringLiteral("Devir"))).removeRecursively();
    QFile::remove(LogPath(hotel.dir));
    settle();
}

struct Form
{
    const char *name;
    QString script;
};

QString sqlText(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// The window's own statements for \a step and nothing else, as one script for the shell: the
// plan (or the reversal's tables) from its one pass, then the transaction of deletes and
// inserts, on the connection's mapping of the file and with the reversal's page cache; no
// start-up, no question, no proof and no record: the least a run that makes its changes this
// way can take.
QString statementsAlone(Step step, const QString &database)
{
    Connection db;
    db.setConnectionString(
            QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(database));
    Dialect &d = Dialect::of(db);
    QStringList script = {
        QStringLiteral("PRAGMA mmap_size=%1").arg(Connection::SqliteMappedBytes),
        QStringLiteral("PRAGMA temp.cache_size=-%1").arg(Connection::SqliteTempCacheKiB)
    };
    QStringList run;
    if (step == Step::Reversal) {
        script << d.mirrorPlanFill();
        for (const YearEndKind kind : { YearEndKind::Agency, YearEndKind::Extra }) {
            const int recid = yearStartRecid(kind);
            run << d.earlierDelete(recid) << d.yearStartInsert(kind, YearStart, ClockColumn::Time);
        }
    } else {
        const YearEndKind kind = step == Step::Agency ? YearEndKind::Agency : YearEndKind::Extra;
        const int recid = yearEndRecid(kind);
        QString insert = d.insertFromPlan(kind, YearEnd, ClockColumn::Time);
        for (const QString &text : { Department, DocumentNo, Description })
            insert.replace(insert.indexOf(u'?'), 1, sqlText(text));
        script << d.planFill(kind);
        run << d.earlierDelete(recid) << insert;
    }
    script << QStringLiteral("BEGIN IMMEDIATE") << run << QStringLiteral("COMMIT");
    return script.join(QStringLiteral(";\n")) + QStringLiteral(";\n");
}

QList<Form> formsOf(Step step, RoomTable room)
{
    if (step == Step::Reversal)
        return { { "plain insert", referenceYearStart() } };
    const YearEndKind kind = step == Step::Agency ? YearEndKind::Agency : YearEndKind::Extra;
    return { { "IN", referenceYearEndIn(kind, room) },
             { "keyed table", referenceYearEndKeyed(kind, room) },
             { "join", referenceYearEnd(kind, room) } };
}

// Before timing: the window's path, every form and the window's statements alone once on fresh
// copies; each must write the window's rows, and the window's rows must be those the oracle
// computes.
void check(Step step, const Hotel &hotel, const QList<Form> &forms)
{
    freshCopies(hotel);
    windowRun(step, hotel);
    const QString window = QDir(hotel.dir).filePath(QStringLiteral("DB/Hotel.sqlite"));
    QString oracleFailure;
    qint64 written = 0;
    const OracleRun run = step == Step::Agency ? OracleRun::Agency
            : step == Step::Extra              ? OracleRun::Extra
                                               : OracleRun::Reversal;
    try {
        written = CheckAgainstOracle(run, hotel.source, window);
    } catch (const Failure &failure) {
        oracleFailure = failure.message();
    }
    const auto runOnCopy = [&](const QString &script) {
        QFile::remove(hotel.shellCopy);
        if (!QFile::copy(hotel.source, hotel.shellCopy))
            throw Failure(QStringLiteral("cannot copy %1").arg(hotel.source));
        shellRun(hotel.shellCopy, script);
    };
    for (const Form &form : forms) {
        runOnCopy(form.script);
        if (!oracleFailure.isEmpty()) {
            // Whether the statements agree with the program where the oracle does not.
            try {
                CheckAgainstOracle(run, hotel.source, hotel.shellCopy);
                oracleFailure += QStringLiteral("\nThe %1 form agrees with the oracle.")
                                         .arg(QString::fromUtf8(form.name));
            } catch (const Failure &) {
                oracleFailure += QStringLiteral("\nThe %1 form disagrees with it too.")
                                         .arg(QString::fromUtf8(form.name));
            }
        }
        checkSameRows(window, hotel.shellCopy);
    }
    runOnCopy(statementsAlone(step, hotel.source));
    checkSameRows(window, hotel.shellCopy);
    if (!oracleFailure.isEmpty())
        throw Failure(oracleFailure);
    std::fprintf(stderr, "%s: %lld rows written, as the oracle computes, by every side\n",
                 stepName(step), written);
}

struct StartUp
{
    QList<double> window, shell, windowCpu;
};

StartUp startUps(const Hotel &hotel, int rounds)
{
    StartUp s;
    freshCopies(hotel);
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            if ((round + k) % 2 == 0) {
                const Run run = windowRun(Step::StartUp, hotel);
                s.window.append(run.ms);
                s.windowCpu.append(run.cpuMs);
            } else {
                s.shell.append(shellRun(hotel.shellCopy,
                                        QStringLiteral("SELECT COUNT(*) FROM PTARIH;\n"))
                                       .ms);
            }
        }
    }
    return s;
}

void measure(qint64 rows, RoomTable room, Step step, const Hotel &hotel, int rounds,
             double windowStart, double shellStart)
{
    const char *placement = room == RoomTable::Res ? "RES" : "FOLYOISL";
    const QList<Form> forms = formsOf(step, room);
    check(step, hotel, forms);
    const QString alone = statementsAlone(step, hotel.source);
    QList<double> window, windowCpu, best, bestCpu, ratios, netRatios, aloneRatios;
    QList<double> steps[4];
    QMap<QString, int> wins;
    // The window, its statements alone, and each form.
    const int sides = int(forms.size()) + 2;
    for (int round = 0; round < rounds; ++round) {
        double windowMs = 0;
        double aloneMs = 0;
        double bestMs = 0;
        double bestCpuMs = 0;
        QString bestForm;
        for (int k = 0; k < sides; ++k) {
            const int side = (round + k) % sides;
            freshCopies(hotel);
            if (side == 1) {
                aloneMs = shellRun(hotel.shellCopy, alone).ms;
            } else if (side == 0) {
                const Run run = windowRun(step, hotel);
                const QStringList parts = run.output.split(u' ');
                for (int i = 0; i < 4; ++i)
                    steps[i].append(parts.value(i).toDouble());
                // The operator waits for the question and for the completion box, not for the
                // process to start and end.
                windowMs = operatorsWait ? parts.value(0).toDouble() + parts.value(2).toDouble()
                                         : run.ms;
                window.append(windowMs);
                windowCpu.append(run.cpuMs);
            } else {
                const Form &form = forms.at(side - 2);
                const Run run = shellRun(hotel.shellCopy, form.script);
                if (bestForm.isEmpty() || run.ms < bestMs) {
                    bestMs = run.ms;
                    bestCpuMs = run.cpuMs;
                    bestForm = QString::fromUtf8(form.name);
                }
            }
        }
        best.append(bestMs);
        bestCpu.append(bestCpuMs);
        ++wins[bestForm];
        ratios.append(windowMs / bestMs);
        aloneRatios.append(aloneMs / bestMs);
        netRatios.append((windowMs - windowStart) / (bestMs - shellStart));
    }
    QStringList won;
    for (auto it = wins.begin(); it != wins.end(); ++it)
        won.append(QStringLiteral("%1 %2").arg(it.key()).arg(it.value()));
    std::printf(operatorsWait ? "| %lld | %s | %s | %s ms, CPU %.0f | %s ms, CPU %.0f | %s | %.2f "
                                "| %.2f | %.2f | %.0f / %.0f / %.0f (%.0f) |\n"
                              : "| %lld | %s | %s | %s ms, CPU %.0f | %s ms, CPU %.0f | %s | %.2f "
                                "| %.2f | %.2f | %.0f / %.0f (%.0f) / %.0f |\n",
                rows, placement, stepName(step), qPrintable(medianAndSpread(window)),
                median(windowCpu), qPrintable(medianAndSpread(best)), median(bestCpu),
                qPrintable(won.join(QStringLiteral(", "))), median(ratios), median(netRatios),
                median(aloneRatios), median(steps[0]), median(steps[1]), median(steps[2]),
                median(steps[3]));
    std::fflush(stdout);
}

void benchmark(qint64 rows, std::uint32_t seed, int rounds)
{
    QTemporaryDir work;
    const QDir here(work.path());
    for (const RoomColumn room : { RoomColumn::InRes, RoomColumn::InFolyoisl }) {
        const bool inRes = room == RoomColumn::InRes;
        const char *placement = inRes ? "RES" : "FOLYOISL";
        Hotel hotel;
        hotel.dir = here.filePath(inRes ? QStringLiteral("res-room") : QStringLiteral("folio-room"));
        hotel.source = hotel.dir + QStringLiteral("-yearend.sqlite");
        hotel.shellCopy = hotel.dir + QStringLiteral("-shell.sqlite");
        QDir().mkpath(hotel.dir + QStringLiteral("/DB"));
        WriteDemoSettings(hotel.dir, QStringLiteral("DB\\Hotel.sqlite"));
        QElapsedTimer made;
        made.start();
        MakeHotelLike(hotel.source, rows, room, seed, openPercent);
        if (earlierRunCount > 0)
            execAll(hotel.source,
                    { QStringLiteral("UPDATE FOLYOISL SET TARIH = date('2026-12-30', '-' || "
                                     "(rowid % %1 % 700) || ' days'), NOTE = 'Devir ' || "
                                     "(rowid % %1), ENO = 'E' || (rowid % %1) "
                                     "WHERE RECID IN (6973, 6979)")
                              .arg(earlierRunCount) });
        std::fprintf(stderr, "made %lld rows, ODANO in %s, seed %u, in %.0f ms\n", rows,
                     placement, seed, msSince(made));

        double windowStart = 0;
        double shellStart = 0;
        if (!operatorsWait) {
            const StartUp s = startUps(hotel, 2 * rounds + 1);
            windowStart = median(s.window);
            shellStart = median(s.shell);
            std::printf("| %lld | %s | start-up | %s ms, CPU %.0f | %s ms | | | | | |\n", rows,
                        placement, qPrintable(medianAndSpread(s.window)), median(s.windowCpu),
                        qPrintable(medianAndSpread(s.shell)));
            std::fflush(stdout);
        }
        for (const Step step : { Step::Agency, Step::Extra })
            measure(rows, inRes ? RoomTable::Res : RoomTable::Folyoisl, step, hotel, rounds, windowStart, shellStart);
        if (!inRes)
            continue;
        // The reversal on the year-end rows the reference wrote, among the year's postings.
        Hotel yearStart = hotel;
        yearStart.source = hotel.dir + QStringLiteral("-yearstart.sqlite");
        if (!QFile::copy(hotel.source, yearStart.source))
            throw Failure(QStringLiteral("cannot copy %1").arg(hotel.source));
        MakeHotelLikeYearStart(yearStart.source,
                               { referenceYearEndIn(YearEndKind::Agency, RoomTable::Res),
                                 referenceYearEndIn(YearEndKind::Extra, RoomTable::Res) },
                               seed + 1);
        measure(rows, RoomTable::Res, Step::Reversal, yearStart, rounds, windowStart, shellStart);
        QFile::remove(yearStart.source);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 3 && QByteArray(argv[1]) == "--window-once") {
        // The window needs widgets, and no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication application(argc, argv);
        try {
            Operator(Step(QByteArray(argv[2]).toInt())).run(QString::fromLocal8Bit(argv[3]));
        } catch (const Failure &failure) {
            std::fprintf(stderr, "pestovan-bench-yardstick: %s\n", qPrintable(failure.message()));
            return 1;
        }
        return 0;
    }
    QCoreApplication application(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    try {
        if (args.value(0) == QStringLiteral("--once")) {
            windowPath(Step(args.value(1).toInt()), args.value(2));
            return 0;
        }
        if (args.value(0) == QStringLiteral("--make")) {
            // --make FILE ROWS res|folyoisl SEED [yearstart|yearend] [OPEN]: one database, for
            // timing statements by hand.
            const bool inRes = args.value(3) != QStringLiteral("folyoisl");
            const std::uint32_t seed = args.value(4).toUInt();
            MakeHotelLike(args.value(1), args.value(2).toLongLong(),
                          inRes ? RoomColumn::InRes : RoomColumn::InFolyoisl, seed,
                          args.value(6).toInt());
            if (args.value(5) == QStringLiteral("yearstart")) {
                const RoomTable room = inRes ? RoomTable::Res : RoomTable::Folyoisl;
                MakeHotelLikeYearStart(args.value(1),
                                       { referenceYearEndIn(YearEndKind::Agency, room),
                                         referenceYearEndIn(YearEndKind::Extra, room) },
                                       seed + 1);
            }
            return 0;
        }
        std::uint32_t seed = 19;
        int rounds = 0;
        QList<qint64> sizes;
        for (int i = 0; i < args.size(); ++i) {
            if (args.at(i) == QStringLiteral("--window"))
                operatorsWait = true;
            else if (args.at(i) == QStringLiteral("--earlier-runs"))
                earlierRunCount = args.value(++i).toInt();
            else if (args.at(i) == QStringLiteral("--seed"))
                seed = args.value(++i).toUInt();
            else if (args.at(i) == QStringLiteral("--open"))
                openPercent = args.value(++i).toInt();
            else if (args.at(i) == QStringLiteral("--rounds"))
                rounds = args.value(++i).toInt();
            else
                sizes.append(args.at(i).toLongLong());
        }
        if (sizes.isEmpty())
            sizes = { 100000, 1000000 };
        if (operatorsWait)
            std::printf("| rows | ODANO in | operation | the operator's wait: click to question "
                        "+ Evet to completion box | best reference in the shell, whole process "
                        "| fastest form (rounds) | wait / best | (the same) "
                        "| the window's statements alone / best "
                        "| ms: click to question / question closing / Evet to box (of it the "
                        "report) |\n|---|---|---|---|---|---|---|---|---|---|\n");
        else
            std::printf("| rows | ODANO in | operation | the window's path, whole process "
                        "| best reference in the shell, whole process | fastest form (rounds) "
                        "| window / best | the same, net of each side's start-up "
                        "| the window's statements alone / best "
                        "| window's steps, ms: preview / run (of it the proof) / CSV and log |\n"
                        "|---|---|---|---|---|---|---|---|---|---|\n");
        for (const qint64 rows : sizes)
            benchmark(rows, seed, rounds > 0 ? rounds : rows <= 100000 ? 9 : 5);
    } catch (const Failure &failure) {
        std::fprintf(stderr, "pestovan-bench-yardstick: %s\n", qPrintable(failure.message()));
        return 1;
    }
    return 0;
}
