#include "Main.h"

#include "ui_Main.h"

#include "Connection.h"
#include "DataSource.h"
#include "Dataset.h"
#include "Dates.h"
#include "Dialogs.h"
#include "Failure.h"
#include "Operations.h"
#include "Settings.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

TFMain *FMain = nullptr;

namespace {

const QString NothingWritten =
        QStringLiteral("Hiçbir kayıt yazılmadı, silinmedi ya da değiştirilmedi: işlem geri alındı.");

QString joined(const QString &first, const QString &second)
{
    if (first.isEmpty())
        return second;
    return second.isEmpty() ? first : first + u'\n' + second;
}

QString dayText(const QDate &day)
{
    return day.toString(QStringLiteral("dd.MM.yyyy"));
}

// Why a date check refused: both days, and where the required one comes from.
QString dateRefusal(const QDate &businessDate, const QDate &required)
{
    return QStringLiteral("Otel programının iş tarihi (PTARIH): %1.\nBu işlemin istediği gün: %2. "
                          "Bu gün, bu bilgisayarın saatindeki tarihten (%3) hesaplanır.")
            .arg(dayText(businessDate), dayText(required), dayText(today()));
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
    delete ui;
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
    emit formShowFinished();
}

void TFMain::DBBeforeConnect()
{
    ::DBBeforeConnect(*DB);
}

void TFMain::FormShow()
{
    handle([this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            tDEPT->open();
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
    });
}

QDate TFMain::GetProgDate()
{
    return ::GetProgDate(*q);
}

void TFMain::yearEnd(YearEndKind kind)
{
    // The rows are dated with the day that passed the check, even when the operator answers
    // after midnight.
    const QDate day = yearEndDay();
    const QDate businessDate = GetProgDate();
    if (businessDate != day)
        throw Failure(QStringLiteral("Bu işlem sadece yılın son günü yapılabilir"),
                      dateRefusal(businessDate, day));
    const QString department =
            tDEPT->active() ? tDEPT->fieldAsString(QStringLiteral("KODU")) : QString();
    if (department.isEmpty())
        throw Failure(QStringLiteral("Lütfen Departman Seçiniz"));

    const QString question = kind == YearEndKind::Agency
            ? QStringLiteral("Yeni Yıl İçin Acenta Hesapları Kapatma Yapılsın mı ?")
            : QStringLiteral("Yeni Yıl İçin Ekstra Hesapları Kapatma Yapılsın mı ?");
    if (AskYesNoCancel(this, question) != QMessageBox::Yes)
        return;

    try {
        {
            Busy busy(*this);
            runYearEnd(*DB, kind, department, ui->EENO->text(), ui->EACIKLAMA->text(), day);
        }
        ShowMessage(this, QStringLiteral("İşlem Tamamlandı"));
    } catch (const Failure &failure) {
        ShowMessage(this, failure.message(), joined(failure.detail(), NothingWritten));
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
        const QDate businessDate = GetProgDate();
        if (businessDate != yearStartDay())
            throw Failure(QStringLiteral("Bu işlem sadece yılın ilk günü yapılabilir"),
                          dateRefusal(businessDate, yearStartDay()));
        if (AskYesNoCancel(this, QStringLiteral("Geçen Yıldan Devirleri Alınsın mı ?"))
            != QMessageBox::Yes)
            return;
        try {
            {
                Busy busy(*this);
                runYearStart(*DB, [this] { return GetProgDate(); });
            }
            ShowMessage(this, QStringLiteral("İşlem Tamamlandı"));
            ShowMessage(this, QStringLiteral("İşlem Tamamlandı"));
        } catch (const Failure &failure) {
            ShowMessage(this, failure.message(), joined(failure.detail(), NothingWritten));
        }
    });
}

void TFMain::btnKapatClick()
{
    close();
}
