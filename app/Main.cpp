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

#include <QShowEvent>

TFMain *FMain = nullptr;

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
        ShowError(this, failure.message());
    } catch (const std::exception &error) {
        ShowError(this, QString::fromLocal8Bit(error.what()));
    }
}

void TFMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Restoring a minimised window is no new showing.
    if (!event->spontaneous())
        FormShow();
}

void TFMain::DBBeforeConnect()
{
    ::DBBeforeConnect(*DB);
}

void TFMain::FormShow()
{
    handle([this] { tDEPT->open(); });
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
    if (GetProgDate() != day)
        throw Failure(QStringLiteral("Bu işlem sadece yılın son günü yapılabilir"));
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
        runYearEnd(*DB, kind, department, ui->EENO->text(), ui->EACIKLAMA->text(), day);
        ShowMessage(this, QStringLiteral("İşlem Tamamlandı"));
    } catch (const Failure &failure) {
        ShowMessage(this, failure.message());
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
        if (GetProgDate() != yearStartDay())
            throw Failure(QStringLiteral("Bu işlem sadece yılın ilk günü yapılabilir"));
        if (AskYesNoCancel(this, QStringLiteral("Geçen Yıldan Devirleri Alınsın mı ?"))
            != QMessageBox::Yes)
            return;
        try {
            runYearStart(*DB, [this] { return GetProgDate(); });
            ShowMessage(this, QStringLiteral("İşlem Tamamlandı"));
            ShowMessage(this, QStringLiteral("İşlem Tamamlandı"));
        } catch (const Failure &failure) {
            ShowMessage(this, failure.message());
        }
    });
}

void TFMain::btnKapatClick()
{
    close();
}
