#include "Dialogs.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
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
                                    const QString &informative,
                                    QMessageBox::StandardButtons buttons,
                                    const QString &detailed = {},
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
{
    QMessageBox box(icon, ApplicationTitle(), text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(informative);
    if (!detailed.isEmpty())
        box.setDetailedText(detailed);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // An engine's message or a path is shown as it stands, never read as markup.
    if (QLabel *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        // One line of the text on one line of the box: under a short text the box would
        // otherwise wrap after every word. The box still wraps what is wider than the screen
        // allows.
        label->setWordWrap(false);
    }
    const auto answer = QMessageBox::StandardButton(box.exec());
    // The window under the box is painted again at once, not after the work that follows.
    if (parent)
        parent->repaint();
    return answer;
}

} // namespace

QMessageBox::StandardButton AskYesNoCancel(QWidget *parent, const QString &text,
                                           const QString &informative, const QString &detailed,
                                           QMessageBox::StandardButton defaultButton)
{
    return showBox(parent, QMessageBox::Question, text, informative,
                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, detailed,
                   defaultButton);
}

void ShowMessage(QWidget *parent, const QString &text, const QString &informative)
{
    showBox(parent, QMessageBox::NoIcon, text, informative, QMessageBox::Ok);
}

void ShowInformation(QWidget *parent, const QString &text, const QString &informative)
{
    showBox(parent, QMessageBox::Information, text, informative, QMessageBox::Ok);
}

void ShowError(QWidget *parent, const QString &text, const QString &informative)
{
    showBox(parent, QMessageBox::Critical, text.endsWith(u'.') ? text : text + u'.', informative,
            QMessageBox::Ok);
}
