// The record: the log's lines, the CSV lists, the steps after a commit, and the unfinished runs
// read back at start.

#include "Record.h"

#include "Connection.h"
#include "Dates.h"
#include "Failure.h"
#include "Flow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSysInfo>

#include <cmath>
#include <cstring>
#include <optional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#endif
#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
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

// The room decimalDigits() takes.
constexpr int DecimalRoom = 32;

// Writes decimal() of \a amount from the back into the DecimalRoom bytes before \a end, and
// returns where it begins; returns null where only Qt's locale writes it.
char *decimalDigits(double amount, char *end)
{
#if QT_CONFIG(doubleconversion)
    // Qt's double-conversion rounds the amount's exact binary value to the fourth decimal, a
    // half away from zero. The same by integers, wherever ten thousand times the amount fits
    // in 64 bits, costs a tenth as much. (Not so for NaN.)
    const double size = qAbs(amount);
    if (!(size < 1e15))
        return nullptr;
    quint64 units = 0;
    // A sum of binary amounts that is zero to the fourth decimal may lie just below it: it is
    // written as zero, never as -0,00.
    if (size >= 0.00005) {
        int exponent = 0;
        const auto mantissa = quint64(std::ldexp(std::frexp(size, &exponent), 53));
        // size * 10^4 = mantissa * 625 * 2^(exponent - 49): below 2^63 before the shift, which
        // lies between -63 (at 0.00005) and 1 (below 1e15).
        const quint64 scaled = mantissa * 625;
        const int shift = exponent - 49;
        if (shift >= 0) {
            units = scaled << shift;
        } else {
            units = scaled >> -shift;
            if ((scaled >> (-shift - 1)) & 1)
                ++units;
        }
    }
    char *first = end;
    quint64 fraction = units % 10000;
    quint64 whole = units / 10000;
    int decimals = 4;
    while (decimals > 2 && fraction % 10 == 0) {
        fraction /= 10;
        --decimals;
    }
    for (int i = 0; i < decimals; ++i) {
        *--first = char('0' + fraction % 10);
        fraction /= 10;
    }
    *--first = ',';
    do {
        *--first = char('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (units != 0 && amount < 0)
        *--first = '-';
    return first;
#else
    Q_UNUSED(amount)
    Q_UNUSED(end)
    return nullptr;
#endif
}

// An amount with a decimal comma and no grouping, to the fourth decimal the money columns
// keep, but with at least two, as the bytes the files are written in.
QByteArray decimalBytes(double amount)
{
    char digits[DecimalRoom];
    char *const end = digits + DecimalRoom;
    if (const char *first = decimalDigits(amount, end))
        return QByteArray(first, end - first);
    if (qAbs(amount) < 0.00005)
        amount = 0;
    // Made once: finding the locale costs more than the number.
    static const QLocale turkish = [] {
        QLocale locale(QLocale::Turkish, QLocale::Turkey);
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale;
    }();
    QString text = turkish.toString(amount, 'f', 4);
    while (text.endsWith(u'0') && text.indexOf(u',') < text.size() - 3)
        text.chop(1);
    return text.toUtf8();
}

QString decimal(double amount)
{
    return QString::fromUtf8(decimalBytes(amount));
}

// A text of the CSV that a spreadsheet must keep as it stands: a code that reads as a number
// ("900") would become one, and a text that starts as a formula would be run as one. Either
// goes in as the text of a formula, which Calc and Excel keep as a text.
QString text(const QString &value)
{
    static const QRegularExpression numberLike(QStringLiteral("^\\s*[-+]?[\\d.,]+\\s*$"));
    const bool formulaLike = !value.isEmpty() && QStringLiteral("=+-@").contains(value.at(0));
    if (!formulaLike && !numberLike.match(value).hasMatch())
        return flat(value, u';');
    return flat(QStringLiteral("=\"%1\"").arg(QString(value).replace(u'"', QStringLiteral("\"\""))),
                u';');
}

QString day(const QVariant &value)
{
    const QDate date = value.metaType().id() == QMetaType::QString
            ? QDate::fromString(value.toString().left(10), Qt::ISODate)
            : value.toDate();
    return date.isValid() ? TurkishDate(date) : value.toString();
}

} // namespace

const QString LogBegun = QStringLiteral("başladı");
const QString LogCommitted = QStringLiteral("yazıldı; satır listesi ve rapor yazılıyor");
const QString LogDone = QStringLiteral("tamam");

QString OperationName(Operation operation)
{
    switch (operation) {
    case Operation::Agency:
        return QStringLiteral("Acenta yıl sonu devri");
    case Operation::Extra:
        return QStringLiteral("Ekstra yıl sonu devri");
    case Operation::Reversal:
        break;
    }
    return QStringLiteral("Yıl başı geri alma");
}

Operation YearEndOperation(YearEndKind kind)
{
    return kind == YearEndKind::Agency ? Operation::Agency : Operation::Extra;
}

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

QString NewRunId(const QDateTime &time)
{
    // Runs of one process follow each other; two in one millisecond (a rehearsal's steps on a
    // small database) get the next millisecond's id rather than the same one.
    static qint64 last = 0;
    const qint64 ms = qMax(time.toMSecsSinceEpoch(), last + 1);
    last = ms;
    return QStringLiteral("%1-%2")
            .arg(QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyyMMddHHmmsszzz")))
            .arg(QCoreApplication::applicationPid());
}

QStringList RunFiles(const QString &dir, const QString &runId)
{
    if (runId.isEmpty())
        return {};
    // A file still being written has a suffix of its own after the extension.
    return QDir(QDir(dir).filePath(QStringLiteral("Devir")))
            .entryList({ QStringLiteral("*_%1.csv").arg(runId),
                         QStringLiteral("*_%1_silinen.csv").arg(runId),
                         QStringLiteral("*_%1.pdf").arg(runId) },
                       QDir::Files, QDir::Name);
}

QString RunFileName(const QDateTime &started, const QString &name, const QString &runId,
                    const QString &extension)
{
    return QStringLiteral("%1_%2_%3.%4")
            .arg(started.toString(QStringLiteral("yyyy-MM-dd_HHmmss")), name, runId, extension);
}

namespace {

const QString ReportedUnfinished = QStringLiteral("yarım kalmış, bildirildi");

// The names of the log's fields, in their order; the time comes first, without a name.
const QStringList LogFields = {
    QStringLiteral("bilgisayar"), QStringLiteral("kullanıcı"),    QStringLiteral("veri tabanı"),
    QStringLiteral("işlem"),      QStringLiteral("kredi hesabı"), QStringLiteral("silinen"),
    QStringLiteral("yazılan"),    QStringLiteral("toplam"),       QStringLiteral("iş tarihi"),
    QStringLiteral("evrak no"),   QStringLiteral("açıklama"),     QStringLiteral("kimlik"),
    QStringLiteral("sonuç"),
};

// The fields of one log line, each unquoted as flat() quoted it.
QStringList splitLogLine(const QString &line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < line.size() && line.at(i + 1) == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"' && field.trimmed().isEmpty()) {
            quoted = true;
            field.clear();
        } else if (line.mid(i, 3) == QStringLiteral(" | ")) {
            fields.append(field);
            field.clear();
            i += 2;
        } else {
            field += c;
        }
    }
    fields.append(field);
    return fields;
}

// The entry of a line this program wrote; an entry without an id for any other line.
LogEntry parseLogLine(const QString &line)
{
    LogEntry entry;
    const QStringList fields = splitLogLine(line);
    if (fields.isEmpty())
        return entry;
    entry.time = QDateTime::fromString(fields.first(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QHash<QString, QString> values;
    for (const QString &field : fields.mid(1)) {
        const qsizetype colon = field.indexOf(QStringLiteral(": "));
        if (colon > 0)
            values.insert(field.left(colon), field.mid(colon + 2));
    }
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    entry.database = values.value(QStringLiteral("veri tabanı"));
    entry.operation = values.value(QStringLiteral("işlem"));
    // Logs of earlier versions name the credit account "departman".
    entry.department =
            values.value(QStringLiteral("kredi hesabı"), values.value(QStringLiteral("departman")));
    entry.figures = values.value(QStringLiteral("rakamlar"));
    entry.deleted = values.value(QStringLiteral("silinen")).toInt();
    entry.written = values.value(QStringLiteral("yazılan")).toInt();
    entry.total = turkish.toDouble(values.value(QStringLiteral("toplam")));
    entry.businessDate =
            QDate::fromString(values.value(QStringLiteral("iş tarihi")), QStringLiteral("dd.MM.yyyy"));
    entry.documentNo = values.value(QStringLiteral("evrak no"));
    entry.description = values.value(QStringLiteral("açıklama"));
    entry.id = values.value(QStringLiteral("kimlik"));
    entry.result = values.value(QStringLiteral("sonuç"));
    return entry;
}

// The log refused because its name stands for something other than a regular file: a named
// pipe would hold the program in open() until another program opened its other end, and a
// device or a directory is no log.
Failure notRegularLog(const QString &message, bool directory, const QString &consequence = {})
{
    QStringList lines = {
        QStringLiteral("Pestovan.log düzenli bir dosya değil: bu ad %1 gösteriyor; açılmadı.")
                .arg(directory ? QStringLiteral("bir dizini")
                               : QStringLiteral("bir adlandırılmış boruyu (FIFO), bir aygıtı "
                                                "ya da bir aygıta bağlantıyı")),
    };
    if (!consequence.isEmpty())
        lines.append(consequence);
    lines.append(QStringLiteral("Bu adı taşıyan şeyi kaldırınız; program kayıt dosyasını "
                                "yeniden oluşturur."));
    return Failure(message, lines.join(u'\n'));
}

// Opens the log in \a file for \a mode, only as a regular file; false when it cannot be
// opened. Throws notRegularLog(\a message, ...) when the name stands for anything else.
bool openLog(QFile &file, QIODevice::OpenMode mode, const QString &message,
             const QString &consequence = {})
{
    const QFileInfo info(file.fileName());
    if (info.exists() && !info.isFile())
        throw notRegularLog(message, info.isDir(), consequence);
#ifdef Q_OS_UNIX
    // Opened without waiting and looked at once open, so that a pipe put in the file's place
    // after the look above is refused as well.
    const int flags = (mode & QIODevice::WriteOnly) ? O_WRONLY | O_APPEND | O_CREAT : O_RDONLY;
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(),
                          flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        // ENXIO is what a pipe without a reader answers a writer that does not wait.
        if (error == ENXIO || error == EISDIR)
            throw notRegularLog(message, error == EISDIR, consequence);
        return false;
    }
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw notRegularLog(message, S_ISDIR(status.st_mode), consequence);
    }
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    return file.open(mode);
#endif
}

// The log's last lines: enough for the runs of many years, however long the log has grown.
QStringList lastLogLines(const QString &dir)
{
    constexpr qint64 Tail = 256 * 1024;
    QFile file(LogPath(dir));
    if (!openLog(file, QIODevice::ReadOnly,
                 QStringLiteral("Kayıt dosyası okunamadı: %1")
                         .arg(QDir::toNativeSeparators(file.fileName())),
                 QStringLiteral("Yarım kalmış bir işlem olup olmadığı denetlenemedi. İşlemler "
                                "de, ilk kayıtları yazılamayacağı için başlatılmaz.")))
        return {};
    const qint64 start = qMax<qint64>(0, file.size() - Tail);
    if (!file.seek(start))
        return {};
    QStringList lines = QString::fromUtf8(file.read(Tail)).split(QStringLiteral("\r\n"));
    if (start > 0 && !lines.isEmpty())
        lines.removeFirst(); // cut by the tail's start
    return lines;
}

// Forces what was written to \a file onto the disk, so that a file said to be there is.
bool syncToDisk(QFileDevice &file)
{
    if (!file.flush())
        return false;
#if defined(Q_OS_UNIX)
    return ::fsync(file.handle()) == 0;
#elif defined(Q_OS_WIN)
    return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()))) != 0;
#else
    return true;
#endif
}

} // namespace

void AppendLog(const QString &dir, const LogEntry &entry)
{
    const QStringList values = {
        QSysInfo::machineHostName(),
        UserName(),
        entry.database,
        entry.operation,
        entry.department,
        QString::number(entry.deleted),
        QString::number(entry.written),
        decimal(entry.total),
        entry.businessDate.isValid() ? TurkishDate(entry.businessDate) : QString(),
        entry.documentNo,
        entry.description,
        entry.id,
        entry.result,
    };
    // Each line the time it is written: a run's lines are written minutes apart where the
    // question stays open.
    QStringList line = { QDateTime::currentDateTime().toString(
            QStringLiteral("yyyy-MM-dd HH:mm:ss")) };
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (LogFields.at(i) == QStringLiteral("kimlik") && !entry.figures.isEmpty())
            line.append(flat(QStringLiteral("rakamlar: ") + entry.figures, u'|'));
        line.append(flat(LogFields.at(i) + QStringLiteral(": ") + values.at(i), u'|'));
    }
    QFile file(LogPath(dir));
    const QByteArray bytes = (line.join(QStringLiteral(" | ")) + QStringLiteral("\r\n")).toUtf8();
    const QString failed = QStringLiteral("Kayıt dosyasına yazılamadı: %1")
                                   .arg(QDir::toNativeSeparators(file.fileName()));
    if (!openLog(file, QIODevice::WriteOnly | QIODevice::Append, failed)
        || file.write(bytes) != bytes.size() || !syncToDisk(file))
        throw Failure(failed);
}

QList<LogEntry> UnfinishedRuns(const QString &dir)
{
    QList<LogEntry> begun;
    for (const QString &line : lastLogLines(dir)) {
        const LogEntry entry = parseLogLine(line);
        if (entry.id.isEmpty())
            continue;
        begun.removeIf([&](const LogEntry &run) { return run.id == entry.id; });
        if (entry.result == LogBegun || entry.result == LogCommitted)
            begun.append(entry);
    }
    return begun;
}

void MarkUnfinishedReported(const QString &dir, const LogEntry &entry)
{
    LogEntry reported = entry;
    reported.time = QDateTime::currentDateTime();
    reported.result = ReportedUnfinished;
    AppendLog(dir, reported);
}

namespace {

// A time of day as the engine keeps it in SAAT, as HH:MM:SS; empty where there is none.
QString timeOfDay(const QVariant &value)
{
    if (value.isNull())
        return {};
    if (value.metaType().id() == QMetaType::QTime)
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().time().toString(QStringLiteral("HH:mm:ss"));
    return value.toString().left(8);
}

} // namespace

QString UnfinishedRunState(Connection &db, const LogEntry &entry)
{
    const bool reversal = entry.operation == OperationName(Operation::Reversal);
    const bool extra = entry.operation == OperationName(Operation::Extra);
    const QList<int> recids = reversal
            ? QList<int> { yearStartRecid(YearEndKind::Agency), yearStartRecid(YearEndKind::Extra) }
            : QList<int> { yearEndRecid(extra ? YearEndKind::Extra : YearEndKind::Agency) };
    int rows = 0;
    double total = 0;
    bool sameTexts = true;
    QStringList days;
    // The earliest time of day a row was written at: a run's rows are written after its
    // "başladı" line, an earlier run's before it.
    QString firstTime;
    Dialect &d = Dialect::of(db);
    d.select(d.writtenRows(recids).sql, [&](const QVariantList &row) {
        ++rows;
        total += row.value(3).toDouble();
        const QString time = timeOfDay(row.value(9));
        if (firstTime.isEmpty() || (!time.isEmpty() && time < firstTime))
            firstTime = time;
        const QString rowDay = day(row.value(5));
        if (!days.contains(rowDay))
            days.append(rowDay);
        // A year-end run writes the operator's department and texts into every row.
        if (!reversal
            && (row.value(2).toString() != entry.department
                || row.value(6).toString() != entry.documentNo
                || row.value(7).toString() != entry.description))
            sameTexts = false;
    });
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    const QString kind = reversal ? QStringLiteral("yıl başı geri alma")
            : extra               ? QStringLiteral("yıl sonu ekstra devri")
                                  : QStringLiteral("yıl sonu acenta devri");
    if (rows == 0 && entry.written == 0)
        return QStringLiteral("Veri tabanında hiç %1 satırı yok; önizlemeye göre bu işlem de "
                              "satır yazmayacaktı. İşlemin sonu buradan anlaşılamıyor: "
                              "gerekiyorsa işlemi yeniden yapınız.")
                .arg(kind);
    if (rows == 0)
        return QStringLiteral("Bu işlemden veri tabanında hiçbir şey yok: hiç %1 satırı "
                              "bulunmuyor; işlem veri tabanına yazılmamış (yarıda kalan işlem "
                              "geri alınır). Gerekiyorsa işlemi yeniden yapınız.")
                .arg(kind);
    QString state = QStringLiteral("Veri tabanında şimdi %1 %2 satırı var, toplam %3")
                            .arg(turkish.toString(rows), kind, TurkishMoney(total));
    if (!days.isEmpty())
        state += QStringLiteral(", tarih %1").arg(days.join(QStringLiteral(", ")));
    state += u'.';
    const bool promised = rows == entry.written && qAbs(total - entry.total) < 0.005 && sameTexts
            && (reversal || days == QStringList { TurkishDate(entry.businessDate) });
    state += u'\n';
    // The same rows may be an earlier run's, of the same inputs: where they were written before
    // this run began, or the time tells nothing, the program cannot know which wrote them.
    const QString begun = entry.time.time().toString(QStringLiteral("HH:mm:ss"));
    if (promised && (firstTime.isEmpty() || firstTime < begun))
        return state
                + QStringLiteral("Bunlar işlemin önizlemesindeki satırlarla aynı, ama saatleri "
                                 "(%1) işlemin başlamasından (%2) önce: daha önceki bir işlemin "
                                 "satırları olabilir. Bu işlemin veri tabanına yazılıp "
                                 "yazılmadığı buradan anlaşılamıyor. Kayıt dosyasındaki önceki "
                                 "işlemleri kontrol ediniz; satırlar o işleminse bu işlemi "
                                 "yeniden yapmak gerekmez.")
                          .arg(firstTime.isEmpty() ? QStringLiteral("?") : firstTime, begun);
    state += promised
            ? QStringLiteral("Bunlar işlemin önizlemesinde yazılacağı söylenen satırlar: işlem "
                             "veri tabanına yazılmış, yalnız kaydı (günlük, satır listesi) "
                             "eksik kalmış. İşlemi yeniden yapmak gerekmez.")
            : QStringLiteral("Bunlar işlemin önizlemesindeki satırlar değil: bu işlem veri "
                             "tabanına yazılmamış (yarıda kalan işlem geri alınır) ya da "
                             "satırlar sonradan değişmiş. Gerekiyorsa işlemi yeniden yapınız.");
    return state;
}

namespace {

// A file of the record in Devir/, written whole or not at all: a half-written list would look
// complete. A name that is taken is never written over.
class WholeFile
{
public:
    WholeFile(const QString &path, const Failure &failed)
        : m_file(path)
        , m_failed(failed)
    {
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            throw m_failed;
        if (QFileInfo::exists(path))
            throw Failure(m_failed.message(), QStringLiteral("Bu adla bir dosya zaten var."));
        if (!m_file.open(QIODevice::WriteOnly))
            throw m_failed;
    }

    void write(const QByteArray &bytes) { write(bytes.constData(), bytes.size()); }

    void write(const char *bytes, qint64 size)
    {
        if (m_file.write(bytes, size) != size)
            throw m_failed;
        m_size += size;
    }

    // The file in its place and on the disk; its path.
    QString commit()
    {
        // A full disk shows only when the buffered bytes go out: QSaveFile would still put the
        // cut file in place.
        if (!syncToDisk(m_file) || m_file.error() != QFileDevice::NoError) {
            m_file.cancelWriting();
            throw m_failed;
        }
        const QString path = m_file.fileName();
        if (!m_file.commit() || QFileInfo(path).size() != m_size) {
            QFile::remove(path);
            throw m_failed;
        }
        return path;
    }

private:
    QSaveFile m_file;
    Failure m_failed;
    qint64 m_size = 0;
};

// The header line of a list of rows; with both families, a column that says which.
QByteArray csvHeader(bool families)
{
    // The byte-order mark first: a Turkish spreadsheet reads the file as UTF-8 by it.
    return "\xEF\xBB\xBF"
            + QStringLiteral("FOLYONO;KISINO;DEPT;TUTAR;IADE;TARIH;ENO;NOTE%1;KIMLIK\r\n")
                      .arg(families ? QStringLiteral(";AILE") : QString())
                      .toUtf8();
}

} // namespace

namespace {

// The folio as the list writes it: a number as it stands, anything else as a text.
QByteArray folioField(const QVariant &folio)
{
    const int type = folio.metaType().id();
    return type == QMetaType::LongLong || type == QMetaType::Int
            ? QByteArray::number(folio.toLongLong())
            : flat(folio.toString(), u';').toUtf8();
}

QByteArray textField(const QVariant &value)
{
    return text(value.toString()).toUtf8();
}

// What tells the families apart in a list of both.
QByteArray familyField(int recid)
{
    return recid == yearStartRecid(YearEndKind::Agency)
                    || recid == yearEndRecid(YearEndKind::Agency)
            ? ";acenta"
            : ";ekstra";
}

// The number \a value holds, as QVariant::toDouble() reads it, without its conversion where the
// engine hands over a double, as it does for an amount.
double amountOf(const QVariant &value)
{
    return value.metaType().id() == QMetaType::Double ? qvariant_cast<double>(value)
                                                      : value.toDouble();
}

// The integer \a value holds, where it holds one.
std::optional<qlonglong> integerOf(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::LongLong:
        return qvariant_cast<qlonglong>(value);
    case QMetaType::Int:
        return qvariant_cast<int>(value);
    default:
        return std::nullopt;
    }
}

// A row's place in the list: ORDER BY RECID, FOLYONO, KISINO.
struct ListKey
{
    int recid = 0;
    qlonglong folio = 0;
    QByteArray part;
};

// Whether \a key comes after \a before in the list's order, for certain: keys that tie, or
// whose order hangs on the part column's collation, are left to the engine to sort.
bool surelyAfter(const Dialect &d, const ListKey &before, const ListKey &key)
{
    if (key.recid != before.recid)
        return key.recid > before.recid;
    if (key.folio != before.folio)
        return key.folio > before.folio;
    return d.partsSurelyInOrder(before.part, key.part);
}

// The bytes of a list, gathered a field at a time and written in blocks.
class Blocks
{
public:
    explicit Blocks(WholeFile &file)
        : m_file(file)
        , m_bytes(Size, Qt::Uninitialized)
        , m_data(m_bytes.data())
    {
    }

    void add(const char *bytes, qsizetype size)
    {
        if (m_used + size > Size) {
            flush();
            if (size > Size) {
                m_file.write(bytes, size);
                return;
            }
        }
        std::memcpy(m_data + m_used, bytes, size_t(size));
        m_used += size;
    }
    void add(const QByteArray &bytes) { add(bytes.constData(), bytes.size()); }
    void add(char byte) { add(&byte, 1); }
    // As QByteArray::number() writes it.
    void addNumber(qlonglong number)
    {
        char digits[24];
        char *const end = digits + sizeof digits;
        char *first = end;
        quint64 left = number < 0 ? 0 - quint64(number) : quint64(number);
        do {
            *--first = char('0' + left % 10);
            left /= 10;
        } while (left != 0);
        if (number < 0)
            *--first = '-';
        add(first, end - first);
    }

    void addDecimal(double amount)
    {
        char digits[DecimalRoom];
        char *const end = digits + DecimalRoom;
        if (const char *first = decimalDigits(amount, end))
            add(first, end - first);
        else
            add(decimalBytes(amount));
    }

    // Writes what is gathered; once more after the last row.
    void flush()
    {
        if (m_used > 0)
            m_file.write(m_data, m_used);
        m_used = 0;
    }

private:
    static constexpr qsizetype Size = 1 << 16;
    WholeFile &m_file;
    QByteArray m_bytes;
    char *m_data;
    qsizetype m_used = 0;
};

// Writes the list of \a report's rows to \a file from the rows read in the order the run wrote
// them, where the engine numbers its rows: fewer values to read and no sort. Where the rows are
// not all in the list's order, or one of a RECID does not hold the texts its other rows hold,
// returns false, and the list is to be read sorted instead: either way the same bytes.
bool writeAsWritten(Dialect &d, WholeFile &file, const CompletedRun &report, const QByteArray &id,
                    const QString &notWritten)
{
    const RunKeys run = KeysOf(report);
    const bool families = report.recids.size() > 1;
    QList<SharedTexts> shared;
    // For each kind of row, what the list writes between the part and the amount, and after
    // the amount.
    QList<QByteArray> middles;
    QList<QByteArray> ends;
    // Each RECID's texts of reference: those of the run's first and last row. In the list's
    // order a RECID's rows follow one another, so each of a run's one or two RECIDs lies at an
    // end; the rows of one that does not are of no kind below, and the list is read sorted.
    const std::optional<BoundStatement> atEnds = d.writtenTextsAtEnds(report.recids, run);
    if (!atEnds)
        return false;
    QHash<int, QVariantList> reference;
    d.select(atEnds->sql, atEnds->params, [&](const QVariantList &row) {
        const std::optional<qlonglong> recid = integerOf(row.at(0));
        if (recid && report.recids.contains(int(*recid)) && !reference.contains(int(*recid)))
            reference.insert(int(*recid), row.mid(1));
    });
    for (const int recid : report.recids) {
        const QVariantList values = reference.value(recid);
        if (values.isEmpty())
            continue;
        SharedTexts texts { recid, {} };
        for (const QVariant &value : values) {
            if (value.isNull() || value.metaType().id() != QMetaType::QString)
                return false;
            texts.texts.append(value.toString());
        }
        shared.append(texts);
        const QByteArray middle = ';' + textField(values.at(0)) + ';';
        const QByteArray end = ';' + day(values.at(1)).toUtf8() + ';' + textField(values.at(2))
                + ';' + textField(values.at(3)) + (families ? familyField(recid) : QByteArray())
                + id;
        for (const QVariant &iade : { QVariant(), QVariant(QStringLiteral("E")) }) {
            middles.append(middle);
            ends.append(';' + textField(iade) + end);
        }
    }
    const std::optional<BoundStatement> rows = d.writtenRowsAsWritten(report.recids, shared, run);
    if (!rows)
        return false;

    file.write(csvHeader(families));
    Blocks blocks(file);
    QHash<QByteArray, QByteArray> parts;
    RowsRead read;
    ListKey before;
    bool first = true;
    bool inOrder = true;
    d.selectWhile(rows->sql, rows->params, [&](const QVariantList &row) {
        // Only values of the engine's own types tell their order: a driver that hands every
        // value over as a text leaves the list to be read sorted.
        const std::optional<qlonglong> folio = integerOf(row.at(0));
        const QVariant &part = row.at(1);
        const std::optional<qlonglong> kind = integerOf(row.at(3));
        if (!folio || !kind || part.metaType().id() != QMetaType::QByteArray || part.isNull())
            return inOrder = false;
        if (*kind < 0 || *kind >= middles.size())
            return inOrder = false;
        const auto k = qsizetype(*kind);
        ListKey key { shared.at(k / 2).recid, *folio, qvariant_cast<QByteArray>(part) };
        if (!first && !surelyAfter(d, before, key))
            return inOrder = false;
        auto written = parts.constFind(key.part);
        if (written == parts.constEnd()) {
            const std::optional<QString> partText = d.partText(key.part);
            if (!partText)
                return inOrder = false;
            written = parts.insert(key.part, text(*partText).toUtf8());
        }
        first = false;
        read.add(row.at(2));
        blocks.addNumber(key.folio);
        blocks.add(';');
        blocks.add(*written);
        blocks.add(middles.at(k));
        blocks.addDecimal(amountOf(row.at(2)));
        blocks.add(ends.at(k));
        before = std::move(key);
        return true;
    });
    if (!inOrder)
        return false;
    blocks.flush();
    read.check(report, notWritten);
    return true;
}

} // namespace

QString WriteRowsCsv(Connection &db, const QString &dir, const CompletedRun &report)
{
    const QString folder = QDir(dir).filePath(QStringLiteral("Devir"));
    const QString path = QDir(folder).filePath(
            RunFileName(report.started, report.name, report.runId, QStringLiteral("csv")));
    const Failure failed(QStringLiteral("Satırların listesi yazılamadı: %1")
                                 .arg(QDir::toNativeSeparators(path)));
    const QString notWritten =
            QStringLiteral("Satırların listesi yazılmadı: %1").arg(QDir::toNativeSeparators(path));
    std::optional<WholeFile> file(std::in_place, path, failed);
    const QList<int> &recids = report.recids;
    const bool families = recids.size() > 1;
    const QByteArray id = ';' + text(report.runId).toUtf8() + "\r\n";
    // Read after the commit: by the rowids the run wrote, or where the engine has none, by its
    // date and department, so that another program's row of the same kind is not taken for
    // one of the run's.
    Dialect &d = Dialect::of(db);
    if (writeAsWritten(d, *file, report, id, notWritten))
        return file->commit();
    // What was written of the list goes, unseen.
    file.emplace(path, failed);
    // A run's rows share their date and texts: each distinct value is formatted once, into the
    // bytes it is written as, and the rows go out in blocks.
    QHash<QString, QByteArray> texts;
    QHash<QString, QByteArray> days;
    const auto once = [](QHash<QString, QByteArray> &formatted, const QVariant &value,
                         const auto &format) -> const QByteArray & {
        const QString key = value.toString();
        auto known = formatted.constFind(key);
        if (known == formatted.constEnd())
            known = formatted.insert(key, format(value));
        return *known;
    };
    const auto dayOf = [](const QVariant &value) { return day(value).toUtf8(); };
    file->write(csvHeader(families));
    Blocks blocks(*file);
    const BoundStatement rows = d.writtenRows(recids, KeysOf(report));
    RowsRead read;
    d.select(rows.sql, rows.params, [&](const QVariantList &row) {
        read.add(row.value(3));
        blocks.add(folioField(row.value(0)));
        for (const QByteArray &field :
             { once(texts, row.value(1), textField), once(texts, row.value(2), textField),
               decimalBytes(amountOf(row.value(3))), once(texts, row.value(4), textField),
               once(days, row.value(5), dayOf), once(texts, row.value(6), textField),
               once(texts, row.value(7), textField) }) {
            blocks.add(';');
            blocks.add(field);
        }
        if (families)
            blocks.add(familyField(row.value(8).toInt()));
        blocks.add(id);
    });
    blocks.flush();
    read.check(report, notWritten);
    return file->commit();
}

void RowsRead::add(const QVariant &amount)
{
    ++m_rows;
    if (!amount.isNull())
        m_total += amountOf(amount);
}

void RowsRead::check(const CompletedRun &report, const QString &notWritten) const
{
    // Half a unit of the fourth decimal, the precision of the hotel system's money columns.
    constexpr double Tolerance = 0.00005;
    if (m_rows == report.written && qAbs(m_total - report.total) < Tolerance)
        return;
    throw Failure(notWritten,
                  QStringLiteral("Veri tabanındaki satırlar işlemden sonra değişti: işlem %1 "
                                 "satır yazdı, toplam %2; şimdi okunan %3 satır, toplam %4. "
                                 "İşlemin yazdığı satırlar kutuda ve kayıt dosyasında.")
                          .arg(TurkishCount(report.written))
                          .arg(TurkishMoney(report.total))
                          .arg(TurkishCount(m_rows))
                          .arg(TurkishMoney(m_total)));
}

QString DeletedRowsCsvPath(const QString &dir, const CompletedRun &report)
{
    const QString name =
            RunFileName(report.started, report.name, report.runId, QStringLiteral("csv"));
    return QDir(QDir(dir).filePath(QStringLiteral("Devir")))
            .filePath(name.left(name.size() - 4) + QStringLiteral("_silinen.csv"));
}

QString WriteDeletedRowsCsv(const QString &dir, const CompletedRun &report)
{
    qint64 rows = 0;
    for (const auto &deleted : report.deletedRows)
        rows += deleted->count();
    if (rows == 0)
        return {};
    const QString path = DeletedRowsCsvPath(dir, report);
    const Failure failed(QStringLiteral("Silinen satırların listesi yazılamadı: %1")
                                 .arg(QDir::toNativeSeparators(path)));
    WholeFile file(path, failed);
    const bool families = report.recids.size() > 1;
    const QByteArray id = ';' + text(report.runId).toUtf8() + "\r\n";
    file.write(csvHeader(families));
    QByteArray block;
    try {
        for (const auto &deleted : report.deletedRows) {
            deleted->read([&](const DeletedRow &row) {
                block += flat(row.folio, u';').toUtf8();
                for (const QString &field :
                     { text(row.part), text(row.department),
                       row.amount.isNull() ? QString() : decimal(row.amount.toDouble()),
                       text(row.iade), row.day, text(row.documentNo), text(row.description) }) {
                    block += ';';
                    block += field.toUtf8();
                }
                if (families)
                    block += row.recid == yearStartRecid(YearEndKind::Agency)
                                    || row.recid == yearEndRecid(YearEndKind::Agency)
                            ? ";acenta"
                            : ";ekstra";
                block += id;
                if (block.size() >= (1 << 16)) {
                    file.write(block);
                    block.clear();
                }
            });
        }
    } catch (const Failure &failure) {
        if (failure.message() == failed.message())
            throw;
        throw Failure(failed.message(), failure.message());
    }
    file.write(block);
    return file.commit();
}

QList<UnfinishedRunNotice> UnfinishedRunNotices(
        Connection &db, const QString &dir,
        const std::function<void(const QString &, const std::function<void()> &)> &onDatabase,
        const std::function<QString(const QString &)> &label)
{
    QList<UnfinishedRunNotice> notices;
    for (const LogEntry &run : UnfinishedRuns(dir)) {
        const QString department =
                run.department.isEmpty() ? QStringLiteral("-") : label(run.department);
        const QString when = run.time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        QString text;
        if (run.result == LogCommitted) {
            // Its rows are in the database; only the record after them is missing.
            const QStringList files = RunFiles(dir, run.id);
            const bool report = std::any_of(files.begin(), files.end(), [](const QString &file) {
                return file.endsWith(QStringLiteral(".pdf"));
            });
            text = QStringLiteral("%1 saatinde veri tabanına yazılan işlemin kaydı tamamlanmadı: "
                                  "satırların listesi ya da rapor yazılırken program veya "
                                  "bilgisayar kapanmış olabilir.\n"
                                  "İşlem: %2\nKredi Hesabı: %3\nYazılan satır: %4, toplam %5; "
                                  "silinen önceki satır: %6.\n"
                                  "Satırlar veri tabanında: işlemi yeniden yapmak gerekmez.\n"
                                  "%7\nDevir klasöründe bu işlemin dosyaları: %8")
                           .arg(when, run.operation, department, TurkishCount(run.written),
                                TurkishMoney(run.total), TurkishCount(run.deleted),
                                report ? QStringLiteral("Rapor yazılmış; kayıt dosyasındaki "
                                                        "sonuç satırı eksik.")
                                       : QStringLiteral("Rapor yazılmadı."),
                                files.isEmpty() ? QStringLiteral("yok")
                                                : files.join(QStringLiteral(", ")));
        } else {
            QString state;
            try {
                onDatabase(QStringLiteral("Yarım kalan işlem denetleniyor…"),
                           [&] { state = UnfinishedRunState(db, run); });
            } catch (const Failure &failure) {
                state = QStringLiteral("Veri tabanında ne kaldığı okunamadı: %1")
                                .arg(failure.message());
            }
            text = QStringLiteral("%1 saatinde başlayan işlemin sonu kayda geçmedi: program ya "
                                  "da bilgisayar işlem sürerken kapanmış olabilir.\n"
                                  "İşlem: %2\nKredi Hesabı: %3\nÖnizleme: %4 satır yazılacak, "
                                  "toplam %5; %6 önceki satır silinecekti.\n")
                            .arg(when, run.operation, department, TurkishCount(run.written),
                                 TurkishMoney(run.total), TurkishCount(run.deleted))
                    + state;
        }
        notices.append({ run, text });
    }
    return notices;
}

namespace {

std::function<void(AfterCommit)> &afterCommitHook()
{
    static std::function<void(AfterCommit)> hook;
    return hook;
}

// What an exception of the library says, for one that is not the program's own.
QString what(const std::exception &error)
{
    return QString::fromLocal8Bit(error.what());
}

} // namespace

void SetAfterCommitForTests(std::function<void(AfterCommit)> hook)
{
    afterCommitHook() = std::move(hook);
}

void AfterCommitStepForTests(AfterCommit step)
{
    if (afterCommitHook())
        afterCommitHook()(step);
}

FileRecord::FileRecord(Connection &db, FlowView &view, const QString &dir)
    : m_db(db)
    , m_view(view)
    , m_dir(dir)
    , m_database([&db] { return db.target(); })
{
}

void FileRecord::begun(const LogEntry &entry)
{
    LogEntry begun = entry;
    begun.database = m_database();
    begun.figures = QStringLiteral("önizlemenin");
    try {
        AppendLog(m_dir, begun);
    } catch (const Failure &failure) {
        // A run the log does not show begun could not be told apart, after a crash, from
        // one that never ran.
        throw Failure(QStringLiteral("İşlem başlatılmadı: ilk kaydı yazılamadı"),
                      QStringLiteral("%1\nHer işlem, başlamadan önce kayıt dosyasına yazılır. "
                                     "Kayıt dosyasının yazılabilir olduğunu kontrol ediniz.\n"
                                     "Hiçbir kayıt yazılmadı, silinmedi ya da değiştirilmedi.")
                              .arg(JoinedLines(failure.message(), failure.detail())));
    }
}

void FileRecord::ended(const LogEntry &entry)
{
    LogEntry ended = entry;
    ended.database = m_database();
    // A run that ends here wrote nothing, unless its rows are committed and only their record
    // failed.
    ended.figures = entry.result.startsWith(LogDone)
            ? QStringLiteral("yazılanın")
            : QStringLiteral("önizlemenin; hiçbir kayıt yazılmadı");
    try {
        AppendLog(m_dir, ended);
    } catch (const Failure &) {
        // The box that follows says what went wrong; a log that cannot be written says
        // nothing more.
    }
}

QString FileRecord::kept(LogEntry &entry, const CompletedRun &report, PendingRecord &pending)
{
    // The operation is committed: a record that cannot be written is reported, never undone,
    // and whatever fails in one step of it leaves the others to be written.
    entry.database = m_database();
    entry.figures = QStringLiteral("yazılanın");
    // Before the list and the report: a program stopped while it writes them leaves a run the
    // next start reports as written without its record, not as one that may not have run.
    LogEntry committed = entry;
    committed.result = LogCommitted;
    const QString logFailed = QStringLiteral("Kayıt dosyasına yazılamadı: %1")
                                      .arg(QDir::toNativeSeparators(LogPath(m_dir)));
    const QString logProblem =
            recordStep(AfterCommit::Committed, logFailed, [&] { AppendLog(m_dir, committed); });
    QString csv;
    const QString csvProblem =
            recordStep(AfterCommit::List, QStringLiteral("Satırların listesi yazılamadı"), [&] {
                m_view.running(QStringLiteral("Kayıt yazılıyor…"),
                               [&] { csv = WriteRowsCsv(m_db, m_dir, report); });
            });
    QString deleted;
    const QString deletedProblem = recordStep(
            AfterCommit::DeletedList, QStringLiteral("Silinen satırların listesi yazılamadı"),
            [&] { deleted = WriteDeletedRowsCsv(m_dir, report); });
    const auto outcome = [](const QString &what, const QString &file, const QString &problem) {
        return problem.isEmpty() ? QStringLiteral("%1: %2").arg(what, QFileInfo(file).fileName())
                                 : problem;
    };
    QStringList outcomes { LogDone, outcome(QStringLiteral("satır listesi"), csv, csvProblem) };
    if (!deleted.isEmpty() || !deletedProblem.isEmpty())
        outcomes.append(
                outcome(QStringLiteral("silinen satırların listesi"), deleted, deletedProblem));

    // The report is written while the completion box is shown; the log's result comes last,
    // once the report has its outcome.
    CompletedRun full = report;
    full.database = m_db.target();
    pending.line = QStringLiteral("Rapor yazılıyor: %1")
                           .arg(QDir::toNativeSeparators(ReportPath(m_dir, full)));
    pending.write = [this, &entry, full, outcomes, outcome, logFailed, logProblem] {
        QString pdf;
        const QString reportProblem = recordStep(AfterCommit::Report,
                                                 QStringLiteral("Rapor yazılamadı"),
                                                 [&] { pdf = WriteReport(m_db, m_dir, full); });
        if (!reportProblem.isEmpty())
            pdf.clear();
        entry.result = (outcomes + QStringList { outcome(QStringLiteral("rapor"), pdf,
                                                         reportProblem) })
                               .join(QStringLiteral("; "));
        const QString resultProblem =
                recordStep(AfterCommit::Result, logFailed, [&] { AppendLog(m_dir, entry); });
        QStringList lines { reportProblem.isEmpty()
                                    ? QStringLiteral("Rapor: %1").arg(QDir::toNativeSeparators(pdf))
                                    : reportProblem };
        if (!resultProblem.isEmpty() && resultProblem != logProblem)
            lines.append(resultProblem);
        return PendingRecord::Written { lines.join(u'\n'), pdf };
    };

    QStringList lines;
    lines.append(logProblem.isEmpty() ? QStringLiteral("Kayıt dosyası: %1")
                                                .arg(QDir::toNativeSeparators(LogPath(m_dir)))
                                      : logProblem);
    lines.append(
            csvProblem.isEmpty()
                    ? QStringLiteral("Satırların listesi: %1").arg(QDir::toNativeSeparators(csv))
                    : csvProblem);
    if (!deleted.isEmpty() || !deletedProblem.isEmpty())
        lines.append(deletedProblem.isEmpty() ? QStringLiteral("Silinen satırların listesi: %1")
                                                        .arg(QDir::toNativeSeparators(deleted))
                                              : deletedProblem);
    return lines.join(u'\n');
}

QString FileRecord::recordStep(AfterCommit step, const QString &failed,
                              const std::function<void()> &work)
{
    try {
        AfterCommitStepForTests(step);
        work();
        return {};
    } catch (const Failure &failure) {
        // The reason goes with the file's name: a line that says only which file failed would
        // leave IT with nothing to mend.
        return JoinedLines(failure.message(), failure.detail());
    } catch (const std::exception &error) {
        return QStringLiteral("%1: %2").arg(failed, what(error));
    } catch (...) {
        return QStringLiteral("%1: bilinmeyen bir hata").arg(failed);
    }
}
