#include "Main.h"

#include "ui_Main.h"

#include "Connection.h"
#include "DataSource.h"
#include "DatabaseThread.h"
#include "Dataset.h"
#include "Dates.h"
#include "Dialogs.h"
#include "ExeDir.h"
#include "Failure.h"
#include "Operations.h"
#include "Record.h"
#include "Report.h"
#include "Settings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

TFMain *FMain = nullptr;

namespace {

const QString NothingWritten = QStringLiteral(
        "Hiçbir kayıt yazılmadı, silinmedi ya da değiştirilmedi: işlem geri alındı.");

// How many of the rows a run will write the question lists in its details.
constexpr int ListedRows = 1000;

QString joined(const QString &first, const QString &second)
{
    if (first.isEmpty())
        return second;
    return second.isEmpty() ? first : first + u'\n' + second;
}

QString number(int value)
{
    return QLocale(QLocale::Turkish, QLocale::Turkey).toString(value);
}

// Why a date check refused, and what to do: both days, and where the required one comes from.
QString dateRefusal(const QDate &businessDate, const QDate &required)
{
    QString text = QStringLiteral("Hiçbir kayıt yazılmadı.\n"
                                  "Otel programının iş tarihi: %1\n"
                                  "Bu işlemin istediği gün: %2 (bu bilgisayarın saatindeki "
                                  "tarihten, %3, hesaplanır)\n")
                           .arg(TurkishDate(businessDate), TurkishDate(required),
                                TurkishDate(today()));
    text += businessDate < required
            ? QStringLiteral("Otel programında gün sonunu, iş tarihi %1 olana dek yapınız; "
                             "ya da bu bilgisayarın tarihini kontrol ediniz.")
                      .arg(TurkishDate(required))
            : QStringLiteral("Otel programının iş tarihi bu günden ileride: bu bilgisayarın "
                             "tarihini kontrol ediniz; tarih doğruysa bu işlemin günü geçmiştir.");
    return text;
}

// The failure of a step before the question, with what was being done and what to check
// added where the engine said only what went wrong.
Failure beforeQuestion(const Failure &failure, const QString &doing)
{
    if (!failure.detail().isEmpty())
        return Failure(failure.message(), joined(failure.detail(), NothingWritten));
    return Failure(failure.message(),
                   QStringLiteral("%1 veri tabanı bu hatayı bildirdi. %2\nKontrol ediniz: "
                                  "Database.Ini otel programının veri tabanını mı gösteriyor, "
                                  "otel programı bu veri tabanıyla çalışıyor mu.")
                           .arg(doing, NothingWritten));
}

QString amountText(const QVariant &amount)
{
    return amount.isNull() ? QStringLiteral("(boş)") : TurkishMoney(amount.toDouble());
}

// The question's details: the rows the run will write, the largest amounts first.
QString rowList(const QList<PlannedRow> &rows, int total, bool families)
{
    QStringList lines = { QStringLiteral("Yazılacak satırlar, en büyük tutar başta:"),
                          families ? QStringLiteral("Aile\tFolyo\tBölüm\tTutar")
                                   : QStringLiteral("Folyo\tBölüm\tTutar") };
    for (const PlannedRow &row : rows) {
        QString line = QStringLiteral("%1\t%2\t%3").arg(row.folio, row.part, amountText(row.amount));
        if (families)
            line.prepend((row.recid == yearEndRecid(YearEndKind::Agency)
                                  ? QStringLiteral("Acenta")
                                  : QStringLiteral("Ekstra"))
                         + u'\t');
        lines.append(line);
    }
    if (total > rows.size())
        lines.append(QStringLiteral("… ve %1 satır daha").arg(number(total - int(rows.size()))));
    return lines.join(u'\n');
}

} // namespace

TFMain::Busy::Busy(TFMain &window)
    : m_window(window)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (QPushButton *button : m_window.operationButtons())
        button->setEnabled(false);
    // Shown as they are before the wait begins, however long it takes.
    m_window.repaint();
}

TFMain::Busy::~Busy()
{
    // Clicks made while the statements ran reach the disabled buttons now and go nowhere,
    // rather than starting a second run.
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
    for (QPushButton *button : m_window.operationButtons())
        button->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

TFMain::TFMain(QWidget *parent)
    : QWidget(parent)
    , DB(new Connection(this))
    , tDEPT(new Dataset(DB, this))
    , DSDEPT(new DataSource(tDEPT, this))
    , q(new Dataset(DB, this))
    , ui(new Ui::TFMain)
    , m_database(new DatabaseThread(this))
{
    ui->setupUi(this);
    // The window's background is the system's button face, as the hotel system's windows.
    setBackgroundRole(QPalette::Button);
    // The code label is painted on its panel, under the combo box it overlaps.
    ui->DBDEPT->stackUnder(ui->DBLookupComboBox1);
    // The captions size themselves to their text, as the hotel system's labels do.
    for (QLabel *label : { ui->Label1, ui->Label2, ui->Label3 }) {
        label->ensurePolished();
        label->resize(qMax(label->width(), label->sizeHint().width()), label->height());
    }

    DB->setBeforeConnect([this](Connection &) { DBBeforeConnect(); });
    tDEPT->setSQL(QStringLiteral("SELECT KODU,ADI FROM DEPART WHERE TUR='A'"));
    DSDEPT->bindLabel(ui->DBDEPT, QStringLiteral("KODU"));
    DSDEPT->bindLookup(ui->DBLookupComboBox1, QStringLiteral("KODU"), QStringLiteral("ADI"));

    connect(ui->sbAcentaFolyolariniKrediyeKaldir, &QPushButton::clicked, this,
            &TFMain::sbAcentaFolyolariniKrediyeKaldirClick);
    connect(ui->btnEkstraFolyoKrediyeKaldir, &QPushButton::clicked, this,
            &TFMain::btnEkstraFolyoKrediyeKaldirClick);
    connect(ui->SpeedButton2, &QPushButton::clicked, this, &TFMain::SpeedButton2Click);
    connect(ui->btnKapat, &QPushButton::clicked, this, &TFMain::btnKapatClick);
}

TFMain::~TFMain()
{
    // The connection belongs to the thread that opened it, and closes there.
    try {
        m_database->run(QString(), [this] { DB->close(); });
    } catch (const std::exception &) {
        // Closing is all that is left to do; nothing waits for its outcome.
    }
    delete ui;
}

void TFMain::onDatabase(const QString &step, const std::function<void()> &work)
{
    if (QThread::currentThread() != thread()) {
        m_database->run(step, work);
        return;
    }
    const Busy busy(*this);
    m_database->run(step, work);
}

void TFMain::closeEvent(QCloseEvent *event)
{
    // Closing mid-step would end the program with a statement running; the transaction makes
    // that safe, but the operator's result would be lost.
    if (m_database->busy()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TFMain::handle(const QString &doing, const std::function<void()> &body)
{
    try {
        body();
    } catch (const Failure &failure) {
        ShowError(this, failure.message(), failure.detail());
    } catch (const std::exception &error) {
        // An exception of the library says only what it is; the operator needs to know what
        // was being done.
        ShowError(this, QStringLiteral("%1 beklenmeyen bir hata oluştu").arg(doing),
                  QStringLiteral("Hata: %1\n%2")
                          .arg(QString::fromLocal8Bit(error.what()), NothingWritten));
    }
}

QList<QPushButton *> TFMain::operationButtons() const
{
    return { ui->sbAcentaFolyolariniKrediyeKaldir, ui->btnEkstraFolyoKrediyeKaldir,
             ui->SpeedButton2 };
}

void TFMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Restoring a minimised window is no new showing. The connection opens once the window
    // has been painted, so the operator sees the program start however long the server
    // takes; the timer covers a window that is shown but never painted.
    if (!event->spontaneous() && !m_formShowPending) {
        m_formShowPending = true;
        QTimer::singleShot(500, this, &TFMain::runPendingFormShow);
    }
}

void TFMain::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (m_formShowPending)
        QTimer::singleShot(0, this, &TFMain::runPendingFormShow);
}

void TFMain::runPendingFormShow()
{
    if (!m_formShowPending)
        return;
    m_formShowPending = false;
    FormShow();
    m_formShown = true;
}

void TFMain::DBBeforeConnect()
{
    ::DBBeforeConnect(*DB);
}

void TFMain::FormShow()
{
    handle(QStringLiteral("Departman listesi açılırken"), [this] {
        onDatabase(QStringLiteral("Bağlanılıyor…"), [this] { tDEPT->open(); });
    });
    if (tDEPT->active())
        reportUnfinishedRuns();
}

void TFMain::reportUnfinishedRuns()
{
    for (const LogEntry &run : UnfinishedRuns(ExeDir())) {
        QString state;
        try {
            onDatabase(QStringLiteral("Yarım kalan işlem denetleniyor…"),
                       [&] { state = UnfinishedRunState(*DB, run); });
        } catch (const Failure &failure) {
            state = QStringLiteral("Veri tabanında ne kaldığı okunamadı: %1").arg(failure.message());
        }
        const QString begun =
                QStringLiteral("%1 saatinde başlayan işlemin sonu kayda geçmedi: program ya da "
                               "bilgisayar işlem sürerken kapanmış olabilir.\n"
                               "İşlem: %2\nKredi Hesabı: %3\nÖnizleme: %4 satır yazılacak, "
                               "toplam %5; %6 önceki satır silinip yeniden yazılacaktı.\n")
                        .arg(run.time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                             run.operation,
                             run.department.isEmpty() ? QStringLiteral("-")
                                                      : departmentName(run.department),
                             number(run.written), TurkishMoney(run.total), number(run.deleted));
        ShowInformation(this, QStringLiteral("Yarım kalmış bir işlem bulundu"), begun + state);
        try {
            MarkUnfinishedReported(ExeDir(), run);
        } catch (const Failure &failure) {
            ShowError(this, failure.message(),
                      QStringLiteral("Bu bildirim programın bir sonraki açılışında yinelenecek."));
        }
    }
}

QDate TFMain::readBusinessDate()
{
    try {
        return GetProgDate();
    } catch (const Failure &failure) {
        throw beforeQuestion(failure, QStringLiteral("Otel programının iş tarihi okunurken"));
    }
}

QDate TFMain::GetProgDate()
{
    QDate date;
    onDatabase(QStringLiteral("İş tarihi okunuyor…"), [&] { date = ::GetProgDate(*q); });
    return date;
}

std::function<void()> TFMain::checking()
{
    return [this] { m_database->setStep(QStringLiteral("Denetleniyor…")); };
}

QString TFMain::departmentName(const QString &code) const
{
    if (tDEPT->active()) {
        for (int row = 0; row < tDEPT->recordCount(); ++row) {
            if (tDEPT->fieldAsString(row, QStringLiteral("KODU")) == code)
                return code + QStringLiteral(" – ") + tDEPT->fieldAsString(row, QStringLiteral("ADI"));
        }
    }
    return code;
}

QString TFMain::earlierRunLine(const QString &what, const EarlierRun &run) const
{
    return QStringLiteral("%1: %2 %3, Kredi Hesabı %4, Açıklama %5, Evrak No %6: %7 satır, "
                          "toplam %8")
            .arg(what, TurkishDate(run.day), run.firstTime, departmentName(run.department),
                 run.description, run.documentNo, number(run.rows), TurkishMoney(run.total));
}

void TFMain::yearEnd(YearEndKind kind)
{
    const Operation operation = YearEndOperation(kind);
    LogEntry entry = logEntry(OperationName(operation));
    try {
        // The rows are dated with the day that passed the check, even when the operator
        // answers after midnight.
        const QDate day = yearEndDay();
        const QDate businessDate = readBusinessDate();
        entry.businessDate = businessDate;
        if (businessDate != day)
            throw Failure(QStringLiteral("Bu işlem sadece yılın son günü yapılabilir"),
                          dateRefusal(businessDate, day));
        entry.department =
                tDEPT->active() ? tDEPT->fieldAsString(QStringLiteral("KODU")) : QString();
        if (entry.department.isEmpty()) {
            const bool nothingToChoose = tDEPT->active() && tDEPT->recordCount() == 0;
            throw Failure(QStringLiteral("Lütfen Departman Seçiniz"),
                          nothingToChoose
                                  ? QStringLiteral("Kredi Hesabı listesinde seçilecek bir "
                                                   "departman yok. Otel programında kredi "
                                                   "hesabı olarak kullanılacak departmanı "
                                                   "(türü A olan bir departman) tanımlayınız, "
                                                   "sonra bu programı yeniden açınız. Hiçbir "
                                                   "kayıt yazılmadı.")
                                  : QStringLiteral("Kredi Hesabı listesinden devrin "
                                                   "yazılacağı departmanı seçiniz. Hiçbir kayıt "
                                                   "yazılmadı."));
        }
        const QString department = departmentName(entry.department);
        entry.documentNo = ui->EENO->text();
        entry.description = ui->EACIKLAMA->text();

        const int recid = yearEndRecid(kind);
        Figures plan;
        QList<EarlierRun> earlier;
        QList<PlannedRow> largest;
        LowerCaseCodes lowerCase;
        preview([&] {
            checkFolioTexts(*DB, entry.department, entry.documentNo, entry.description);
            plan = previewYearEnd(*DB, kind);
            lowerCase = lowerCaseCodes(*DB);
            earlier = earlierRunsOf(*DB, recid);
            largest = largestYearEndRows(*DB, kind, ListedRows);
        });
        const QString question = kind == YearEndKind::Agency
                ? QStringLiteral("Yeni Yıl İçin Acenta Hesapları Kapatma Yapılsın mı ?")
                : QStringLiteral("Yeni Yıl İçin Ekstra Hesapları Kapatma Yapılsın mı ?");
        QStringList lines = { whereAndWhen(businessDate),
                              QStringLiteral("Kredi Hesabı: %1").arg(department),
                              QStringLiteral("Açıklama: %1").arg(entry.description),
                              QStringLiteral("Evrak No: %1").arg(entry.documentNo),
                              QStringLiteral("Yazılacak satır (folyo bölümü): %1")
                                      .arg(number(plan.rows)),
                              QStringLiteral("Toplam: %1").arg(TurkishMoney(plan.total)),
                              QStringLiteral("Toplam, açık folyo bakiyelerinin ters "
                                             "işaretlisidir: bu tutar kredi hesabına devredilir.") };
        if (plan.nullParts > 0) {
            QString folios = plan.nullPartFolios.join(QStringLiteral(", "));
            if (plan.nullParts > plan.nullPartFolios.size())
                folios += QStringLiteral(" ve %1 bölüm daha")
                                  .arg(number(plan.nullParts - int(plan.nullPartFolios.size())));
            lines.append(QStringLiteral("Tutarı boş (BORC alanı NULL) folyo bölümü: %1 (folyo %2); "
                                        "bunlara tutarı boş birer satır yazılır.")
                                 .arg(number(plan.nullParts), folios));
        }
        if (lowerCase.parts + lowerCase.statuses > 0)
            lines.append(LowerCaseLine(lowerCase));
        bool differs = false;
        if (earlier.isEmpty()) {
            lines.append(QStringLiteral("Silinip yeniden yazılacak önceki satır: 0"));
        } else {
            lines.append(QStringLiteral("Silinip yeniden yazılacak önceki satır: %1 (önceki "
                                        "devir silinir, yerine bu devir yazılır)")
                                 .arg(number(plan.replaced)));
            for (const EarlierRun &run : earlier) {
                lines.append(earlierRunLine(QStringLiteral("Önceki devir"), run));
                differs = differs || run.department != entry.department
                        || run.description != entry.description
                        || run.documentNo != entry.documentNo;
            }
            if (differs)
                lines.append(QStringLiteral("Dikkat: önceki devir başka bir kredi hesabına ya da "
                                            "başka bir açıklama veya evrak numarasıyla "
                                            "yapılmış; Evet, onu silip bu devri yazar."));
        }
        if (AskYesNoCancel(this, question, lines.join(u'\n'), rowList(largest, plan.rows, false),
                           differs ? QMessageBox::No : QMessageBox::NoButton)
            != QMessageBox::Yes)
            return;

        Figures done;
        entry.id = NewRunId(entry.time);
        writeBegun(entry, plan.replaced, plan.rows, plan.total);
        try {
            const QString documentNo = entry.documentNo;
            const QString description = entry.description;
            onDatabase(QStringLiteral("Yazılıyor…"), [&] {
                const Proof proof { day, [this] { return GetProgDate(); }, checking() };
                done = runYearEnd(*DB, kind, entry.department, documentNo, description, day,
                                  &proof, &plan);
            });
        } catch (const Failure &failure) {
            entry.result = failure.message();
            writeLog(entry);
            ShowMessage(this, failure.message(), joined(failure.detail(), NothingWritten));
            return;
        }
        entry.deleted = done.replaced;
        entry.written = done.rows;
        entry.total = done.total;
        Report report = YearEndReport(kind, done);
        report.committed = QDateTime::currentDateTime();
        report.businessDate = businessDate;
        report.departmentCode = entry.department;
        report.departmentName = tDEPT->fieldAsString(QStringLiteral("ADI"));
        report.description = entry.description;
        report.documentNo = entry.documentNo;
        QString pdf;
        const QString record = keepRecord(entry, OperationFileName(operation), { recid },
                                          done.writtenAfter, report, pdf);
        ShowMessageWithFile(this, QStringLiteral("İşlem Tamamlandı"),
                            QStringLiteral("Yazılan satır: %1\nToplam: %2\nKredi Hesabı: %3\n"
                                           "Açıklama: %4\nEvrak No: %5\n"
                                           "Silinen önceki satır: %6\n%7")
                                    .arg(number(done.rows), TurkishMoney(done.total), department,
                                         entry.description, entry.documentNo,
                                         number(done.replaced), record),
                            pdf, QStringLiteral("Raporu Aç"));
    } catch (const Failure &failure) {
        entry.result = failure.message();
        writeLog(entry);
        throw;
    }
}

void TFMain::sbAcentaFolyolariniKrediyeKaldirClick()
{
    handle(QStringLiteral("Acenta yıl sonu devri yapılırken"), [this] { yearEnd(YearEndKind::Agency); });
}

void TFMain::btnEkstraFolyoKrediyeKaldirClick()
{
    handle(QStringLiteral("Ekstra yıl sonu devri yapılırken"), [this] { yearEnd(YearEndKind::Extra); });
}

void TFMain::SpeedButton2Click()
{
    handle(QStringLiteral("Yıl başı geri alma yapılırken"), [this] { yearStart(); });
}

void TFMain::yearStart()
{
    LogEntry entry = logEntry(OperationName(Operation::Reversal));
    try {
        const QDate day = yearStartDay();
        const QDate businessDate = readBusinessDate();
        entry.businessDate = businessDate;
        if (businessDate != day)
            throw Failure(QStringLiteral("Bu işlem sadece yılın ilk günü yapılabilir"),
                          dateRefusal(businessDate, day));
        YearStartFigures plan;
        QList<EarlierRun> agencyRuns;
        QList<EarlierRun> extraRuns;
        QList<EarlierRun> reversals;
        QList<PlannedRow> largest;
        preview([&] {
            plan = previewYearStart(*DB);
            agencyRuns = earlierRunsOf(*DB, yearEndRecid(YearEndKind::Agency));
            extraRuns = earlierRunsOf(*DB, yearEndRecid(YearEndKind::Extra));
            for (const YearEndKind kind : { YearEndKind::Agency, YearEndKind::Extra })
                reversals += earlierRunsOf(*DB, yearStartRecid(kind));
            largest = largestYearStartRows(*DB, ListedRows);
        });
        if (plan.agency.rows + plan.extra.rows == 0) {
            // Nothing to reverse: a reversal of no rows, reported as done, would tell the
            // operator the balances came back.
            entry.result = QStringLiteral("Geri alınacak yıl sonu devri bulunamadı");
            writeLog(entry);
            ShowInformation(this, entry.result,
                            QStringLiteral("%1\nVeri tabanında yıl sonunda yazılmış devir "
                                           "satırı (6973, 6979) yok. Hiçbir kayıt yazılmadı.\n"
                                           "Yıl sonu devri başka bir veri tabanında mı yapıldı, "
                                           "ya da hiç yapılmadı mı, kontrol ediniz.")
                                    .arg(whereAndWhen(businessDate)));
            return;
        }
        const auto family = [](const QString &name, const Figures &figures) {
            return QStringLiteral("%1: %2 satır geri alınacak, toplam %3; silinip yeniden "
                                  "yazılacak önceki satır: %4")
                    .arg(name, number(figures.rows), TurkishMoney(figures.total),
                         number(figures.replaced));
        };
        QStringList lines = { whereAndWhen(businessDate),
                              family(QStringLiteral("Acenta"), plan.agency),
                              family(QStringLiteral("Ekstra"), plan.extra),
                              QStringLiteral("Toplam, yıl sonunda kredi hesabına devredilen "
                                             "tutarın ters işaretlisidir: bakiyeler folyolara "
                                             "geri döner.") };
        for (const EarlierRun &run : agencyRuns)
            lines.append(earlierRunLine(QStringLiteral("Geri alınan acenta devri"), run));
        for (const EarlierRun &run : extraRuns)
            lines.append(earlierRunLine(QStringLiteral("Geri alınan ekstra devri"), run));
        for (const EarlierRun &run : reversals)
            lines.append(earlierRunLine(QStringLiteral("Silinip yeniden yazılacak önceki geri alma"),
                                        run));
        if (AskYesNoCancel(this, QStringLiteral("Geçen Yıldan Devirleri Alınsın mı ?"),
                           lines.join(u'\n'),
                           rowList(largest, plan.agency.rows + plan.extra.rows, true))
            != QMessageBox::Yes)
            return;

        YearStartFigures done;
        entry.id = NewRunId(entry.time);
        writeBegun(entry, plan.agency.replaced + plan.extra.replaced,
                   plan.agency.rows + plan.extra.rows, plan.agency.total + plan.extra.total);
        try {
            onDatabase(QStringLiteral("Yazılıyor…"), [&] {
                const Proof proof { day, [this] { return GetProgDate(); }, checking() };
                done = runYearStart(*DB, proof.businessDate, &proof, &plan);
            });
        } catch (const Failure &failure) {
            entry.result = failure.message();
            writeLog(entry);
            ShowMessage(this, failure.message(), joined(failure.detail(), NothingWritten));
            return;
        }
        entry.deleted = done.agency.replaced + done.extra.replaced;
        entry.written = done.agency.rows + done.extra.rows;
        entry.total = done.agency.total + done.extra.total;
        Report report = YearStartReport(done);
        report.committed = QDateTime::currentDateTime();
        report.businessDate = businessDate;
        QString pdf;
        const QString record = keepRecord(entry, OperationFileName(Operation::Reversal),
                                          { yearStartRecid(YearEndKind::Agency),
                                            yearStartRecid(YearEndKind::Extra) },
                                          done.agency.writtenAfter, report, pdf);
        const auto written = [](const QString &name, const Figures &figures) {
            return QStringLiteral("%1: yazılan satır %2, toplam %3")
                    .arg(name, number(figures.rows), TurkishMoney(figures.total));
        };
        ShowMessage(this, QStringLiteral("İşlem Tamamlandı"),
                    written(QStringLiteral("Acenta"), done.agency));
        ShowMessageWithFile(this, QStringLiteral("İşlem Tamamlandı"),
                            written(QStringLiteral("Ekstra"), done.extra) + u'\n' + record, pdf,
                            QStringLiteral("Raporu Aç"));
    } catch (const Failure &failure) {
        entry.result = failure.message();
        writeLog(entry);
        throw;
    }
}

void TFMain::preview(const std::function<void()> &read)
{
    try {
        onDatabase(QStringLiteral("Önizleme hazırlanıyor…"), read);
    } catch (const Failure &failure) {
        throw beforeQuestion(failure, QStringLiteral("Yazılacak satırlar okunurken"));
    }
}

LogEntry TFMain::logEntry(const QString &operation) const
{
    LogEntry entry;
    entry.time = QDateTime::currentDateTime();
    entry.operation = operation;
    return entry;
}

QString TFMain::databaseForLog() const
{
    if (DB->connectionString().isEmpty()) {
        const QString settings = QDir::toNativeSeparators(
                QDir(ExeDir()).filePath(QStringLiteral("Database.Ini")));
        return QFileInfo::exists(settings)
                ? QStringLiteral("bağlanılamadı (ayar dosyası %1)").arg(settings)
                : QStringLiteral("ayar dosyası yok: %1").arg(settings);
    }
    return DB->target();
}

QString TFMain::whereAndWhen(const QDate &businessDate) const
{
    return QStringLiteral("%1\nİş tarihi: %2").arg(DB->target(), TurkishDate(businessDate));
}

void TFMain::writeBegun(LogEntry &entry, int deleted, int written, double total)
{
    LogEntry begun = entry;
    begun.deleted = deleted;
    begun.written = written;
    begun.total = total;
    begun.result = LogBegun;
    writeLog(begun);
}

void TFMain::writeLog(LogEntry entry)
{
    entry.database = databaseForLog();
    try {
        AppendLog(ExeDir(), entry);
    } catch (const Failure &) {
        // The box that follows says what went wrong; a log that cannot be written says
        // nothing more.
    }
}

QString TFMain::keepRecord(LogEntry &entry, const QString &name, const QList<int> &recids,
                           qint64 writtenAfter, Report report, QString &pdf)
{
    // The operation is committed: a record that cannot be written is reported, never undone.
    QStringList lines;
    QString csv;
    entry.database = databaseForLog();
    try {
        onDatabase(QStringLiteral("Kayıt yazılıyor…"),
                   [&] { csv = WriteRowsCsv(*DB, ExeDir(), entry.time, name, recids,
                                            writtenAfter); });
        entry.result = LogDone;
    } catch (const Failure &failure) {
        entry.result = LogDone + QStringLiteral("; ") + failure.message();
        lines.append(failure.message());
    }
    try {
        AppendLog(ExeDir(), entry);
        lines.prepend(QStringLiteral("Kayıt dosyası: %1")
                              .arg(QDir::toNativeSeparators(LogPath(ExeDir()))));
    } catch (const Failure &failure) {
        lines.prepend(failure.message());
    }
    if (!csv.isEmpty())
        lines.append(QStringLiteral("Satırların listesi: %1").arg(QDir::toNativeSeparators(csv)));
    report.database = DB->target();
    report.started = entry.time;
    try {
        onDatabase(QStringLiteral("Rapor yazılıyor…"),
                   [&] { pdf = WriteReport(*DB, ExeDir(), report); });
        lines.append(QStringLiteral("Rapor: %1").arg(QDir::toNativeSeparators(pdf)));
    } catch (const Failure &failure) {
        pdf.clear();
        lines.append(failure.message());
    }
    return lines.join(u'\n');
}

void TFMain::btnKapatClick()
{
    close();
}
