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
#include "Settings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

TFMain *FMain = nullptr;

namespace {

const QString NothingWritten = QStringLiteral(
        "Hiçbir kayıt yazılmadı, silinmedi ya da değiştirilmedi: işlem geri alındı.");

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

// The wait cursor for as long as it lives.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// Why a date check refused: both days, and where the required one comes from.
QString dateRefusal(const QDate &businessDate, const QDate &required)
{
    return QStringLiteral("Otel programının iş tarihi (PTARIH): %1.\nBu işlemin istediği gün: %2. "
                          "Bu gün, bu bilgisayarın saatindeki tarihten (%3) hesaplanır.")
            .arg(TurkishDate(businessDate), TurkishDate(required), TurkishDate(today()));
}

} // namespace

TFMain::Busy::Busy(TFMain &window)
    : m_window(window)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (QPushButton *button : m_window.operationButtons())
        button->setEnabled(false);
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

void TFMain::handle(const std::function<void()> &body)
{
    try {
        body();
    } catch (const Failure &failure) {
        ShowError(this, failure.message(), failure.detail());
    } catch (const std::exception &error) {
        ShowError(this, QString::fromLocal8Bit(error.what()));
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
    handle([this] {
        const WaitCursor wait;
        onDatabase(QStringLiteral("Bağlanılıyor…"), [this] { tDEPT->open(); });
    });
}

QDate TFMain::readBusinessDate()
{
    // Another program may hold the database: the wait for it shows.
    const WaitCursor wait;
    return GetProgDate();
}

QDate TFMain::GetProgDate()
{
    QDate date;
    onDatabase(QStringLiteral("İş tarihi okunuyor…"), [&] { date = ::GetProgDate(*q); });
    return date;
}

void TFMain::yearEnd(YearEndKind kind)
{
    const QString operation = kind == YearEndKind::Agency ? QStringLiteral("Acenta yıl sonu devri")
                                                          : QStringLiteral("Ekstra yıl sonu devri");
    LogEntry entry = logEntry(operation);
    try {
        // The rows are dated with the day that passed the check, even when the operator
        // answers after midnight.
        const QDate day = yearEndDay();
        const QDate businessDate = readBusinessDate();
        if (businessDate != day)
            throw Failure(QStringLiteral("Bu işlem sadece yılın son günü yapılabilir"),
                          dateRefusal(businessDate, day));
        entry.department =
                tDEPT->active() ? tDEPT->fieldAsString(QStringLiteral("KODU")) : QString();
        if (entry.department.isEmpty())
            throw Failure(QStringLiteral("Lütfen Departman Seçiniz"));
        const QString department = entry.department + QStringLiteral(" – ")
                + tDEPT->fieldAsString(QStringLiteral("ADI"));

        Figures plan;
        preview([&] { plan = previewYearEnd(*DB, kind); });
        const QString question = kind == YearEndKind::Agency
                ? QStringLiteral("Yeni Yıl İçin Acenta Hesapları Kapatma Yapılsın mı ?")
                : QStringLiteral("Yeni Yıl İçin Ekstra Hesapları Kapatma Yapılsın mı ?");
        const QString preview =
                QStringLiteral("%1\nKredi departmanı: %2\n"
                               "Yazılacak satır (folyo bölümü): %3\n"
                               "Toplam: %4\nYerine yazılacak önceki satır: %5")
                        .arg(whereAndWhen(businessDate), department, number(plan.rows),
                             TurkishMoney(plan.total), number(plan.replaced));
        if (AskYesNoCancel(this, question, preview) != QMessageBox::Yes)
            return;

        Figures done;
        try {
            Busy busy(*this);
            const QString documentNo = ui->EENO->text();
            const QString description = ui->EACIKLAMA->text();
            onDatabase(QStringLiteral("Yazılıyor…"), [&] {
                const Proof proof { day, [this] { return GetProgDate(); } };
                done = runYearEnd(*DB, kind, entry.department, documentNo, description, day, &proof,
                                  &plan);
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
        const QString record = keepRecord(entry,
                                          kind == YearEndKind::Agency ? QStringLiteral("agency")
                                                                      : QStringLiteral("extra"),
                                          { yearEndRecid(kind) });
        ShowMessage(this, QStringLiteral("İşlem Tamamlandı"),
                    QStringLiteral("Yazılan satır: %1\nToplam: %2\nKredi departmanı: %3\n%4")
                            .arg(number(done.rows), TurkishMoney(done.total), department, record));
    } catch (const Failure &failure) {
        entry.result = failure.message();
        writeLog(entry);
        throw;
    }
}

void TFMain::sbAcentaFolyolariniKrediyeKaldirClick()
{
    handle([this] { yearEnd(YearEndKind::Agency); });
}

void TFMain::btnEkstraFolyoKrediyeKaldirClick()
{
    handle([this] { yearEnd(YearEndKind::Extra); });
}

void TFMain::SpeedButton2Click()
{
    handle([this] {
        LogEntry entry = logEntry(QStringLiteral("Yıl başı geri alma"));
        try {
            const QDate day = yearStartDay();
            const QDate businessDate = readBusinessDate();
            if (businessDate != day)
                throw Failure(QStringLiteral("Bu işlem sadece yılın ilk günü yapılabilir"),
                              dateRefusal(businessDate, day));
            YearStartFigures plan;
            preview([&] { plan = previewYearStart(*DB); });
            const auto family = [](const QString &name, const Figures &figures) {
                return QStringLiteral("%1: %2 satır geri alınacak, toplam %3; yerine yazılacak "
                                      "önceki satır: %4")
                        .arg(name, number(figures.rows), TurkishMoney(figures.total),
                             number(figures.replaced));
            };
            const QString preview = whereAndWhen(businessDate) + u'\n'
                    + family(QStringLiteral("Acenta"), plan.agency) + u'\n'
                    + family(QStringLiteral("Ekstra"), plan.extra);
            if (AskYesNoCancel(this, QStringLiteral("Geçen Yıldan Devirleri Alınsın mı ?"), preview)
                != QMessageBox::Yes)
                return;

            YearStartFigures done;
            try {
                Busy busy(*this);
                onDatabase(QStringLiteral("Yazılıyor…"), [&] {
                    const Proof proof { day, [this] { return GetProgDate(); } };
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
            const QString record = keepRecord(
                    entry, QStringLiteral("reversal"),
                    { yearStartRecid(YearEndKind::Agency), yearStartRecid(YearEndKind::Extra) });
            const auto written = [](const QString &name, const Figures &figures) {
                return QStringLiteral("%1: yazılan satır %2, toplam %3")
                        .arg(name, number(figures.rows), TurkishMoney(figures.total));
            };
            ShowMessage(this, QStringLiteral("İşlem Tamamlandı"),
                        written(QStringLiteral("Acenta"), done.agency));
            ShowMessage(this, QStringLiteral("İşlem Tamamlandı"),
                        written(QStringLiteral("Ekstra"), done.extra) + u'\n' + record);
        } catch (const Failure &failure) {
            entry.result = failure.message();
            writeLog(entry);
            throw;
        }
    });
}

void TFMain::preview(const std::function<void()> &read)
{
    Busy busy(*this);
    try {
        onDatabase(QStringLiteral("Önizleme hazırlanıyor…"), read);
    } catch (const Failure &failure) {
        throw Failure(failure.message(), joined(failure.detail(), NothingWritten));
    }
}

LogEntry TFMain::logEntry(const QString &operation) const
{
    LogEntry entry;
    entry.time = QDateTime::currentDateTime();
    entry.operation = operation;
    try {
        entry.database = DB->target();
    } catch (const Failure &) {
        entry.database = QStringLiteral("?");
    }
    return entry;
}

QString TFMain::whereAndWhen(const QDate &businessDate) const
{
    return QStringLiteral("Veri tabanı: %1\nİş tarihi: %2")
            .arg(DB->target(), TurkishDate(businessDate));
}

void TFMain::writeLog(const LogEntry &entry)
{
    try {
        AppendLog(ExeDir(), entry);
    } catch (const Failure &) {
        // The box that follows says what went wrong; a log that cannot be written says
        // nothing more.
    }
}

QString TFMain::keepRecord(LogEntry &entry, const QString &name, const QList<int> &recids)
{
    // The operation is committed: a record that cannot be written is reported, never undone.
    QStringList lines;
    QString csv;
    try {
        onDatabase(QStringLiteral("Kayıt yazılıyor…"),
                   [&] { csv = WriteRowsCsv(*DB, ExeDir(), entry.time, name, recids); });
        entry.result = QStringLiteral("tamam");
    } catch (const Failure &failure) {
        entry.result = QStringLiteral("tamam; ") + failure.message();
        lines.append(failure.message());
    }
    try {
        AppendLog(ExeDir(), entry);
        lines.prepend(QStringLiteral("Kayıt: %1").arg(QDir::toNativeSeparators(LogPath(ExeDir()))));
    } catch (const Failure &failure) {
        lines.prepend(failure.message());
    }
    if (!csv.isEmpty())
        lines.append(QStringLiteral("Satırların listesi: %1").arg(QDir::toNativeSeparators(csv)));
    return lines.join(u'\n');
}

void TFMain::btnKapatClick()
{
    close();
}
