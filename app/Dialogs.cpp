#include "Dialogs.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QString TitleFromExecutable(const QString &filePath)
{
    const QString name = QFileInfo(filePath).fileName();
    const QString stem = name.left(name.indexOf(u'.'));
    return stem.left(1) + stem.mid(1).toLower();
}

QString ApplicationTitle()
{
    return TitleFromExecutable(QCoreApplication::applicationFilePath());
}

void LoadTurkishTranslation()
{
    static QTranslator translator;
    if (!translator.isEmpty())
        return;
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    // Beside the program first, as it is deployed on Windows, then Qt's own directory.
    const QStringList dirs = { QCoreApplication::applicationDirPath()
                                       + QStringLiteral("/translations"),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath) };
    for (const QString &dir : dirs) {
        if (translator.load(turkish, QStringLiteral("qtbase"), QStringLiteral("_"), dir)) {
            QCoreApplication::installTranslator(&translator);
            return;
        }
    }
}

namespace {

QMessageBox::StandardButton showBox(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                    QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, ApplicationTitle(), text, buttons, parent);
    return QMessageBox::StandardButton(box.exec());
}

} // namespace

QMessageBox::StandardButton AskYesNoCancel(QWidget *parent, const QString &text)
{
    return showBox(parent, QMessageBox::Question, text,
                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
}

void ShowMessage(QWidget *parent, const QString &text)
{
    showBox(parent, QMessageBox::NoIcon, text, QMessageBox::Ok);
}

void ShowError(QWidget *parent, const QString &text)
{
    showBox(parent, QMessageBox::Critical, text.endsWith(u'.') ? text : text + u'.',
            QMessageBox::Ok);
}
