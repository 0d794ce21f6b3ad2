#include "Record.h"

#include "Connection.h"
#include "Dates.h"
#include "Failure.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QSysInfo>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

// A field of the log or the CSV stays on its line and in its column.
QString flat(QString text, QChar separator)
{
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    if (text.contains(separator) || text.contains(u'"'))
        text = u'"' + text.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return text;
}

// An amount with a decimal comma and no grouping, to the fourth decimal the money columns
// keep, but with at least two.
QString decimal(double amount)
{
    QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    turkish.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = turkish.toString(amount, 'f', 4);
    while (text.endsWith(u'0') && text.indexOf(u',') < text.size() - 3)
        text.chop(1);
    return text;
}

QString day(const QVariant &value)
{
    const QDate date = value.metaType().id() == QMetaType::QString
            ? QDate::fromString(value.toString().left(10), Qt::ISODate)
            : value.toDate();
    return date.isValid() ? TurkishDate(date) : value.toString();
}

} // namespace

QString UserName()
{
    for (const char *name : { "USERNAME", "USER", "LOGNAME" }) {
        const QString user = qEnvironmentVariable(name);
        if (!user.isEmpty())
            return user;
    }
#ifdef Q_OS_UNIX
    if (const passwd *account = getpwuid(geteuid()))
        return QString::fromLocal8Bit(account->pw_name);
#endif
    return QStringLiteral("?");
}

QString LogPath(const QString &dir)
{
    return QDir(dir).filePath(QStringLiteral("Pestovan.log"));
}

void AppendLog(const QString &dir, const LogEntry &entry)
{
    const QStringList fields = {
        entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
        QStringLiteral("bilgisayar: ") + QSysInfo::machineHostName(),
        QStringLiteral("kullanıcı: ") + UserName(),
        QStringLiteral("veri tabanı: ") + entry.database,
        QStringLiteral("işlem: ") + entry.operation,
        QStringLiteral("departman: ") + entry.department,
        QStringLiteral("silinen: %1").arg(entry.deleted),
        QStringLiteral("yazılan: %1").arg(entry.written),
        QStringLiteral("toplam: ") + decimal(entry.total),
        QStringLiteral("sonuç: ") + entry.result,
    };
    QStringList line;
    for (const QString &field : fields)
        line.append(flat(field, u'|'));
    QFile file(LogPath(dir));
    const QByteArray bytes = (line.join(QStringLiteral(" | ")) + QStringLiteral("\r\n")).toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size()
        || !file.flush())
        throw Failure(QStringLiteral("Kayıt dosyasına yazılamadı: %1")
                              .arg(QDir::toNativeSeparators(file.fileName())));
}

QString WriteRowsCsv(Connection &db, const QString &dir, const QDateTime &time,
                     const QString &name, const QList<int> &recids)
{
    const QString folder = QDir(dir).filePath(QStringLiteral("Devir"));
    const QString path = QDir(folder).filePath(
            QStringLiteral("%1_%2.csv")
                    .arg(time.toString(QStringLiteral("yyyy-MM-dd_HHmmss")), name));
    const Failure failed(QStringLiteral("Satırların listesi yazılamadı: %1")
                                 .arg(QDir::toNativeSeparators(path)));
    if (!QDir().mkpath(folder))
        throw failed;
    // Written whole or not at all: a half-written list would look complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw failed;
    const auto write = [&](const QString &line) {
        const QByteArray bytes = line.toUtf8();
        if (file.write(bytes) != bytes.size())
            throw failed;
    };
    file.write("\xEF\xBB\xBF");
    write(QStringLiteral("FOLYONO;KISINO;DEPT;TUTAR;IADE;TARIH\r\n"));
    db.select(writtenRows(recids), [&](const QVariantList &row) {
        const QStringList fields = { flat(row.value(0).toString(), u';'),
                                     flat(row.value(1).toString(), u';'),
                                     flat(row.value(2).toString(), u';'),
                                     decimal(row.value(3).toDouble()),
                                     flat(row.value(4).toString(), u';'), day(row.value(5)) };
        write(fields.join(u';') + QStringLiteral("\r\n"));
    });
    if (!file.commit())
        throw failed;
    return path;
}
