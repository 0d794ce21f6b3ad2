#include "Dialogs.h"

#include <QPushButton>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QFileInfo>
#include <QFontMetrics>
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

// \a text with each line longer than \a width pixels broken at its blanks, each break a line
// separator in place of the blank, so that the text reads the same to whatever reads it back.
QString wrapped(const QString &text, const QFontMetrics &metrics, int width)
{
    QStringList lines;
    for (const QString &line : text.split(u'\n')) {
        const QStringList words = line.split(u' ');
        QString done;
        QString current = words.first();
        for (qsizetype i = 1; i < words.size(); ++i) {
            if (metrics.horizontalAdvance(current + u' ' + words.at(i)) > width) {
                done += current + QChar(QChar::LineSeparator);
                current = words.at(i);
            } else {
                current += u' ' + words.at(i);
            }
        }
        lines.append(done + current);
    }
    return lines.join(u'\n');
}

QMessageBox::StandardButton showBox(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                    const QString &informative,
                                    QMessageBox::StandardButtons buttons,
                                    const QString &detailed = {},
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                    const QString &file = {}, const QString &openText = {})
{
    QMessageBox box(icon, ApplicationTitle(), text, buttons, parent);
    if (!file.isEmpty()) {
        QPushButton *open = box.addButton(openText, QMessageBox::ActionRole);
        // Opening the file leaves the box where it is: the operator may still read it.
        QObject::disconnect(open, &QPushButton::clicked, nullptr, nullptr);
        QObject::connect(open, &QPushButton::clicked, &box, [file] {
            QDesktopServices::openUrl(QUrl::fromLocalFile(file));
        });
    }
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(informative);
    if (!detailed.isEmpty())
        box.setDetailedText(detailed);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // An engine's message or a path is shown as it stands, never read as markup.
    if (QLabel *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        // Broken into lines here rather than by the box, which sizes a wrapped text by the
        // short text above it and wraps after every word.
        label->ensurePolished();
        label->setWordWrap(false);
        label->setText(wrapped(informative, label->fontMetrics(), 600));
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

void ShowMessageWithFile(QWidget *parent, const QString &text, const QString &informative,
                         const QString &file, const QString &openText)
{
    showBox(parent, QMessageBox::NoIcon, text, informative, QMessageBox::Ok, {},
            QMessageBox::Ok, file, openText);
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
