// The rehearsal (--prova): all three operations in one transaction on the hotel's database,
// every check run, then rolled back.

#include "Rehearsal.h"

#include "Connection.h"
#include "Dataset.h"
#include "Dates.h"
#include "ExeDir.h"
#include "Failure.h"
#include "Flow.h"
#include "Operations.h"
#include "Record.h"
#include "Report.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>

#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The window's defaults.
const QString Description = QStringLiteral("Devir Tutarı");
const QString DocumentNo = QStringLiteral("YY");

const QString Done = QStringLiteral("tamam; prova, hiçbir kayıt yazılmadı");

QString seconds(qint64 ms)
{
    return QLocale(QLocale::Turkish, QLocale::Turkey).toString(ms / 1000.0, 'f', 2)
            + QStringLiteral(" sn");
}

// The flow's view answers yes and prints; its record keeps each step's rows and log entry
// for after the rollback.
class Rehearsal : private FlowView, private FlowRecord
{
public:
    Rehearsal(Connection &db, const std::function<void(const QString &)> &print)
        : m_db(db)
        , m_print(print)
        , m_started(QDateTime::currentDateTime())
    {
    }

    RehearsalResult run(const QString &department);

private:
    void start(const QString &department);
    bool step(int index, Operation operation);
    void log(LogEntry entry, const QString &result);
    void printFailure(const Failure &failure);
    void printFigures(const QString &what, const Outcome &figures);
    void writeReports();

    void running(const QString &, const std::function<void()> &work) override { work(); }
    void checking() override {}
    bool ask(const FlowQuestion &question) override;
    void tell(Box box, const QString &text, const QString &informative,
              const QString &file) override;
    void failed(const Failure &failure) override;

    void begun(const LogEntry &) override {}
    void ended(const LogEntry &entry) override;
    QString kept(LogEntry &entry, const CompletedRun &report, PendingRecord &pending) override;

    Connection &m_db;
    const std::function<void(const QString &)> &m_print;
    QDateTime m_started;
    QString m_code;
    QString m_name;
    QDate m_end;
    QDate m_start;
    bool m_held = true;
    // Of the step that runs: how long it has taken, and whether its run failed.
    QElapsedTimer m_timer;
    bool m_failed = false;
    // What each step leaves for after the rollback: the rows of its report, when it held.
    struct Step
    {
        std::optional<ReportRows> rows;
        LogEntry entry;
        QString result;
    };
    std::vector<Step> m_steps;
};

void Rehearsal::printFailure(const Failure &failure)
{
    m_print(QStringLiteral("BAŞARISIZ: ") + failure.message());
    for (const QString &line : failure.detail().split(u'\n', Qt::SkipEmptyParts))
        m_print(QStringLiteral("  ") + line);
}

void Rehearsal::log(LogEntry entry, const QString &result)
{
    entry.result = result;
    try {
        AfterCommitStepForTests(AfterCommit::Result);
        AppendLog(ExeDir(), entry);
    } catch (const Failure &failure) {
        printFailure(failure);
        m_held = false;
    } catch (const std::exception &error) {
        m_print(QStringLiteral("BAŞARISIZ: Kayıt dosyasına yazılamadı: %1: %2")
                        .arg(QDir::toNativeSeparators(LogPath(ExeDir())),
                             QString::fromLocal8Bit(error.what())));
        m_held = false;
    }
}

void Rehearsal::printFigures(const QString &what, const Outcome &figures)
{
    m_print(QStringLiteral("%1: %2 satır, toplam %3; silinecek önceki satır: %4")
                    .arg(what, TurkishCount(figures.rows), TurkishMoney(figures.total),
                         TurkishCount(figures.deleted)));
}

bool Rehearsal::ask(const FlowQuestion &question)
{
    for (const auto &[what, figures] : question.figures)
        printFigures(what, figures);
    return true;
}

void Rehearsal::tell(Box box, const QString &text, const QString &informative, const QString &)
{
    // The completion box says what the record has printed already.
    if (box == Box::Message)
        return;
    if (box == Box::Incomplete) {
        // A step whose record failed after its rows were written has not held.
        m_held = false;
        m_print(QStringLiteral("BAŞARISIZ: ") + text);
    } else {
        m_print(text);
    }
    for (const QString &line : informative.split(u'\n', Qt::SkipEmptyParts))
        m_print(QStringLiteral("  ") + line);
}

void Rehearsal::failed(const Failure &failure)
{
    m_failed = true;
    printFailure(failure);
}

void Rehearsal::ended(const LogEntry &entry)
{
    LogEntry ended = entry;
    ended.database = m_db.target();
    m_steps.push_back({ std::nullopt, ended, entry.result });
}

QString Rehearsal::kept(LogEntry &entry, const CompletedRun &report, PendingRecord &)
{
    const qint64 elapsed = m_timer.elapsed();
    m_print(QStringLiteral("Yazılan: %1 satır, silinen önceki satır: %2, toplam %3")
                    .arg(TurkishCount(report.written), TurkishCount(report.deleted),
                         TurkishMoney(report.total)));
    for (const QString &check : std::as_const(report.checks))
        m_print(QStringLiteral("Denetim geçti: ") + check);
    m_print(QStringLiteral("Süre: %1 (önizleme, deyimler ve denetimler)").arg(seconds(elapsed)));
    entry.database = m_db.target();
    CompletedRun rehearsed = report;
    rehearsed.rehearsal = true;
    rehearsed.database = entry.database;
    // One rehearsal's reports carry one time in their names.
    rehearsed.started = m_started;
    try {
        m_steps.push_back({ ReportRows(m_db, rehearsed), entry, Done });
    } catch (const Failure &failure) {
        printFailure(failure);
        m_steps.push_back({ std::nullopt, entry, Done + QStringLiteral("; ") + failure.message() });
        m_held = false;
    }
    return {};
}

// Reads what a rehearsal needs before its transaction; throws Failure when it cannot.
void Rehearsal::start(const QString &department)
{
    m_db.open();
    m_print(QStringLiteral("Veri tabanı: ") + m_db.target());
    QStringList codes;
    m_db.select(CreditDepartmentsSql, [&](const QVariantList &row) {
        const QString code = row.value(0).toString();
        codes.append(code);
        if (m_code.isEmpty() && (department.isEmpty() || code == department)) {
            m_code = code;
            m_name = row.value(1).toString();
        }
    });
    if (codes.isEmpty())
        throw Failure(QStringLiteral("Kredi hesabı bulunamadı: DEPART tablosunda TUR='A' "
                                     "olan bir departman yok"));
    if (m_code.isEmpty())
        throw Failure(QStringLiteral("Kredi hesabı bulunamadı: %1").arg(department),
                      QStringLiteral("TUR='A' olan departmanlar: %1")
                              .arg(codes.mid(0, 20).join(QStringLiteral(", "))));
    Dataset q(&m_db);
    const QDate now = ReadBusinessDate(q);
    q.close();
    m_end = yearEndDay();
    m_start = yearStartDay();
    m_print(QStringLiteral("Kredi Hesabı: %1 – %2; Açıklama \"%3\", Evrak No \"%4\"")
                    .arg(m_code, m_name, Description, DocumentNo));
    m_print(QStringLiteral("Otel programının iş tarihi (PTARIH) şimdi: %1").arg(TurkishDate(now)));
    m_print(QStringLiteral("Yıl sonu devirleri %1 tarihiyle yazılır: o gün PTARIH %1 olmalıdır.")
                    .arg(TurkishDate(m_end)));
    m_print(QStringLiteral("Yıl başı geri alma %1 tarihiyle yazılır: o gün PTARIH %1 olmalıdır.")
                    .arg(TurkishDate(m_start)));
    m_print(QStringLiteral("Bu provada denetimler iş tarihini bu günler olarak okur."));
    // Access reads the date literal in the Windows user's short date format: IT sees here
    // the form the statements will carry.
    const Dialect &d = Dialect::of(m_db);
    if (d.datesInUsersFormat())
        m_print(QStringLiteral("Access tarihleri bu bilgisayarın kısa tarih biçimiyle (%1) "
                               "yazılır: %2 ve %3.")
                        .arg(QLocale().dateFormat(QLocale::ShortFormat), d.dateLiteral(m_end),
                             d.dateLiteral(m_start)));
}

bool Rehearsal::step(int index, Operation operation)
{
    const QString title = QStringLiteral("%1. %2").arg(index).arg(OperationName(operation));
    m_print(QString());
    m_print(title);
    m_print(QString(title.size(), u'-'));
    const QDate day = operation == Operation::Reversal ? m_start : m_end;
    Flow flow(m_db, *this, *this, [day] { return day; }, [](const QString &code) { return code; });
    flow.setOperationPrefix(QStringLiteral("Prova: "));
    m_timer.start();
    m_failed = false;
    try {
        if (operation == Operation::Reversal) {
            flow.yearStart();
        } else {
            FlowChoice choice;
            choice.department = m_code;
            choice.departmentLabel = QStringLiteral("%1 – %2").arg(m_code, m_name);
            choice.departmentName = m_name;
            choice.documentNo = DocumentNo;
            choice.description = Description;
            flow.yearEnd(operation == Operation::Agency ? YearEndKind::Agency : YearEndKind::Extra,
                         choice);
        }
    } catch (const Failure &failure) {
        printFailure(failure);
        m_failed = true;
    }
    if (!m_failed)
        return true;
    m_print(QStringLiteral("Süre: ") + seconds(m_timer.elapsed()));
    m_held = false;
    return false;
}

// After the rollback: the reports of the steps that held, from the rows read before it, and
// the log entry of every step, in their order.
void Rehearsal::writeReports()
{
    bool first = true;
    for (const Step &step : m_steps) {
        QString result = step.result;
        if (!step.rows) {
            log(step.entry, result);
            continue;
        }
        if (first) {
            m_print(QString());
            m_print(QStringLiteral("Raporlar"));
            m_print(QStringLiteral("--------"));
            first = false;
        }
        QElapsedTimer timer;
        timer.start();
        try {
            AfterCommitStepForTests(AfterCommit::Report);
            const QString path = step.rows->write(ExeDir());
            m_print(QStringLiteral("Rapor: %1 (%2)")
                            .arg(QDir::toNativeSeparators(path), seconds(timer.elapsed())));
            result += QStringLiteral("; rapor: ") + QFileInfo(path).fileName();
        } catch (const Failure &failure) {
            printFailure(failure);
            result += QStringLiteral("; ") + failure.message();
            m_held = false;
        } catch (const std::exception &error) {
            const Failure failure(QStringLiteral("Rapor yazılamadı: %1")
                                          .arg(QString::fromLocal8Bit(error.what())));
            printFailure(failure);
            result += QStringLiteral("; ") + failure.message();
            m_held = false;
        }
        log(step.entry, result);
    }
    m_steps.clear();
}

RehearsalResult Rehearsal::run(const QString &department)
{
    m_print(QStringLiteral("Pestovan prova: acenta ve ekstra yıl sonu devirleri ile yıl başı geri "
                           "alma, tek bir işlemde ve sonunda geri alınarak"));
    try {
        start(department);
    } catch (const Failure &failure) {
        m_print(QStringLiteral("Prova başlatılamadı."));
        printFailure(failure);
        LogEntry entry;
        entry.time = m_started;
        entry.database = m_db.connectionString().isEmpty() ? QStringLiteral("?") : m_db.target();
        entry.operation = QStringLiteral("Prova");
        entry.department = department;
        log(entry, failure.message());
        m_print(QStringLiteral("Çıkış kodu: %1").arg(int(RehearsalResult::NotStarted)));
        return RehearsalResult::NotStarted;
    }

    bool begun = false;
    QElapsedTimer locked;
    try {
        // What the steps write stays in memory until the rollback: the hotel's other programs
        // may go on reading while the rehearsal runs.
        const SqlitePageCache held(m_db, SqlitePageCache::RehearsalKiB);
        m_db.rolledBack([&] {
            begun = true;
            locked.start();
            const Operation steps[] = { Operation::Agency, Operation::Extra,
                                        Operation::Reversal };
            const int count = int(std::size(steps));
            for (int i = 0; i < count; ++i) {
                if (step(i + 1, steps[i]))
                    continue;
                if (i + 1 < count) {
                    m_print(QString());
                    m_print(QStringLiteral("Sonraki adımlar yapılmadı: her adım bir öncekinin "
                                           "yazdıklarının üzerinde çalışır."));
                }
                break;
            }
        });
        m_print(QString());
        m_print(QStringLiteral("İşlem geri alındı. Veri tabanının kilitli kaldığı süre: %1")
                        .arg(seconds(locked.elapsed())));
    } catch (const Failure &failure) {
        m_print(QString());
        m_print(begun ? QStringLiteral("Prova işlemi geri alınamadı.")
                      : QStringLiteral("Prova işlemi başlatılamadı."));
        printFailure(failure);
        writeReports();
        const RehearsalResult result =
                begun ? RehearsalResult::Failed : RehearsalResult::NotStarted;
        m_print(QStringLiteral("Çıkış kodu: %1").arg(int(result)));
        return result;
    }
    writeReports();
    m_print(QString());
    m_print(m_held ? QStringLiteral("Sonuç: bütün adımlar ve denetimler geçti.")
                   : QStringLiteral("Sonuç: bir adım başarısız oldu; yukarıda BAŞARISIZ diye "
                                    "yazılı."));
    m_print(QStringLiteral("Hiçbir kayıt yazılmadı: bütün adımlar tek bir işlemdeydi ve işlem "
                           "geri alındı."));
    const RehearsalResult result = m_held ? RehearsalResult::Held : RehearsalResult::Failed;
    m_print(QStringLiteral("Çıkış kodu: %1").arg(int(result)));
    return result;
}

} // namespace

RehearsalResult RunRehearsal(Connection &db, const QString &department,
                             const std::function<void(const QString &)> &print)
{
    return Rehearsal(db, print).run(department);
}
