#include "Operations.h"

#include "Connection.h"
#include "Dates.h"
#include "Failure.h"

#include <QDataStream>
#include <QDir>
#include <QHash>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlField>
#include <QSqlRecord>
#include <QTemporaryFile>

#include <cmath>
#include <limits>
#include <optional>

DeletedRows::DeletedRows()
    : m_file(std::make_unique<QTemporaryFile>())
{
    if (!m_file->open())
        throw failure();
}

DeletedRows::~DeletedRows() = default;

Failure DeletedRows::failure() const
{
    return Failure(QStringLiteral("Silinen satırlar geçici bir dosyaya yazılamadı: %1")
                           .arg(QDir::toNativeSeparators(m_file->fileName().isEmpty()
                                                                 ? m_file->fileTemplate()
                                                                 : m_file->fileName())));
}

void DeletedRows::append(const QVariantList &values)
{
    DeletedRow row;
    row.folio = values.value(0).toString();
    row.part = values.value(1).toString();
    const QVariant day = values.value(2);
    const QDate date = day.metaType().id() == QMetaType::QString
            ? QDate::fromString(day.toString().left(10), Qt::ISODate)
            : day.toDate();
    row.day = date.isValid() ? TurkishDate(date) : day.toString();
    row.amount = values.value(3).isNull() ? QVariant() : QVariant(values.value(3).toDouble());
    row.department = values.value(4).toString();
    row.documentNo = values.value(5).toString();
    row.description = values.value(6).toString();
    row.iade = values.value(7).toString();
    row.recid = values.value(8).toInt();
    append(row);
}

void DeletedRows::append(const DeletedRow &row)
{
    QDataStream out(m_file.get());
    out << row.folio << row.part << row.day << row.amount << row.department << row.documentNo
        << row.description << row.iade << qint32(row.recid);
    if (out.status() != QDataStream::Ok)
        throw failure();
    ++m_count;
    if (!row.amount.isNull())
        m_total += row.amount.toDouble();
}

void DeletedRows::read(const std::function<void(const DeletedRow &)> &row) const
{
    if (!m_file->flush() || !m_file->seek(0))
        throw failure();
    QDataStream in(m_file.get());
    DeletedRow read;
    qint32 recid = 0;
    for (qint64 i = 0; i < m_count; ++i) {
        in >> read.folio >> read.part >> read.day >> read.amount >> read.department
                >> read.documentNo >> read.description >> read.iade >> recid;
        read.recid = recid;
        if (in.status() != QDataStream::Ok)
            throw Failure(QStringLiteral("Silinen satırlar geçici dosyadan okunamadı: %1")
                                  .arg(QDir::toNativeSeparators(m_file->fileName())));
        row(read);
    }
    // Appending goes on at the end.
    m_file->seek(m_file->size());
}

namespace {

// Half a unit of the fourth decimal: the precision of the hotel system's money columns.
constexpr double Tolerance = 0.00005;

// The rows the delete that follows removes, as they are, for the record: read inside the
// run's transaction, into a temporary file.
std::shared_ptr<const DeletedRows> rowsBeforeDelete(Connection &db, const QString &sql)
{
    auto rows = std::make_shared<DeletedRows>();
    db.select(sql, [&](const QVariantList &values) { rows->append(values); });
    return rows;
}

QVariantList firstRow(Connection &db, const QString &sql)
{
    QVariantList result;
    db.select(sql, [&](const QVariantList &row) {
        if (result.isEmpty())
            result = row;
    });
    return result;
}

Figures rowsAndTotal(int rows, double total)
{
    Figures figures;
    figures.rows = rows;
    figures.total = total;
    return figures;
}

Figures figuresOf(Connection &db, const QString &sql)
{
    const QVariantList row = firstRow(db, sql);
    return rowsAndTotal(row.value(0).toInt(), row.value(1).toDouble());
}

qint64 scalar(Connection &db, const QString &sql)
{
    return firstRow(db, sql).value(0).toLongLong();
}

// Where ODANO is, found once for each session of a connection.
RoomTable roomTable(Connection &db)
{
    if (db.engine() != Engine::Sqlite)
        return RoomTable::Res;
    static QHash<int, RoomTable> found;
    const auto known = found.constFind(db.session());
    if (known != found.constEnd())
        return *known;
    const RoomTable room = scalar(db, sqliteRoomInRes()) > 0 ? RoomTable::Res : RoomTable::Folyoisl;
    found.insert(db.session(), room);
    return room;
}

[[noreturn]] void refuse(const QString &check)
{
    throw Failure(QStringLiteral("Denetim başarısız: %1").arg(check));
}

// What the engine declares of a FOLYOISL column the runs write into: SQL Server in its
// catalogue, an ODBC driver in ODBC's type codes. SQLite stores any text in any column, as its
// own form assumes.
struct FolioColumn
{
    bool text = false;
    bool unicode = false;
    bool fixed = false;
    int length = 0; // in characters; 0 where the column sets no limit
    QString collation;
};

struct FolioColumns
{
    FolioColumn saat;
    FolioColumn dept;
    FolioColumn eno;
    FolioColumn note;

    FolioColumn *named(const QString &name)
    {
        const QString upper = name.toUpper();
        return upper == QStringLiteral("SAAT") ? &saat
                : upper == QStringLiteral("DEPT") ? &dept
                : upper == QStringLiteral("ENO")  ? &eno
                : upper == QStringLiteral("NOTE") ? &note
                                                   : nullptr;
    }
};

// A text longer than this is a long text (text, ntext, MAX, Access's memo): no typed text
// reaches its limit.
constexpr int LongText = 1000000;

FolioColumns sqlServerColumns(Connection &db)
{
    FolioColumns columns;
    db.select(sqlServerFolioColumns(), [&](const QVariantList &row) {
        FolioColumn *column = columns.named(row.value(0).toString());
        if (!column)
            return;
        const QString type = row.value(1).toString().toLower();
        column->text = type.contains(QStringLiteral("char")) || type == QStringLiteral("text")
                || type == QStringLiteral("ntext");
        column->unicode = type.startsWith(u'n');
        column->fixed = type == QStringLiteral("char") || type == QStringLiteral("nchar");
        const int length = row.value(2).toInt();
        const bool longText = type.endsWith(QStringLiteral("text"));
        if (column->text && length > 0 && length < LongText && !longText)
            column->length = length;
        column->collation = row.value(3).toString();
    });
    return columns;
}

FolioColumns odbcColumns(Connection &db)
{
    // ODBC's SQL types: CHAR, VARCHAR, LONGVARCHAR, WCHAR, WVARCHAR, WLONGVARCHAR.
    enum : int { Char = 1, VarChar = 12, LongVarChar = -1, WChar = -8, WVarChar = -9,
                 WLongVarChar = -10 };
    FolioColumns columns;
    const QSqlRecord record = db.database().record(QStringLiteral("FOLYOISL"));
    for (int i = 0; i < record.count(); ++i) {
        FolioColumn *column = columns.named(record.fieldName(i));
        if (!column)
            continue;
        const QSqlField field = record.field(i);
        const int type = field.typeID();
        column->text = type == Char || type == VarChar || type == LongVarChar || type == WChar
                || type == WVarChar || type == WLongVarChar;
        column->unicode = type == WChar || type == WVarChar || type == WLongVarChar;
        column->fixed = type == Char || type == WChar;
        if (column->text && type != LongVarChar && type != WLongVarChar && field.length() > 0
            && field.length() < LongText)
            column->length = field.length();
    }
    return columns;
}

const FolioColumns &folioColumns(Connection &db)
{
    static QHash<int, FolioColumns> found;
    const auto known = found.constFind(db.session());
    if (known != found.constEnd())
        return *known;
    FolioColumns columns;
    if (db.engine() == Engine::SqlServer)
        columns = sqlServerColumns(db);
    else if (db.database().driverName() == QStringLiteral("QODBC"))
        columns = odbcColumns(db);
    return *found.insert(db.session(), columns);
}

ClockColumn clockColumn(Connection &db)
{
    return folioColumns(db).saat.text ? ClockColumn::Text : ClockColumn::Time;
}

// A text as the operator reads it in a message.
QString quotedText(const QString &text)
{
    return u'\'' + text + u'\'';
}

// The letters of \a typed that \a stored has otherwise, each once; without \a stored, those
// beyond ASCII, which are the ones a code page may lack.
QString lettersLost(const QString &typed, const QString &stored)
{
    QString lost;
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const QChar c = typed.at(i);
        const bool differs = stored.isEmpty() ? c.unicode() >= 0x80
                                              : i >= stored.size() || stored.at(i) != c;
        if (differs && !lost.contains(c))
            lost += c;
    }
    return lost;
}

struct FolioText
{
    QString label;
    QString column;
    QString text;
    FolioColumn declared;
};

QList<FolioText> folioTexts(Connection &db, const QString &department, const QString &documentNo,
                            const QString &description)
{
    const FolioColumns &columns = folioColumns(db);
    return { { QStringLiteral("Kredi hesabının kodu"), QStringLiteral("DEPT"), department,
               columns.dept },
             { QStringLiteral("Evrak No"), QStringLiteral("ENO"), documentNo, columns.eno },
             { QStringLiteral("Açıklama"), QStringLiteral("NOTE"), description, columns.note } };
}


QString withoutTrailingBlanks(QString text)
{
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

// The rows of \a recid just written, in one pass: how many, their sum, and each distinct
// department, document number and description they carry.
struct WrittenRows
{
    Figures figures;
    QList<QVariantList> texts;
};

WrittenRows readWritten(Connection &db, int recid, qint64 after)
{
    WrittenRows written;
    int timed = 0;
    db.select(writtenTexts(recid, db.engine(), after), [&](const QVariantList &row) {
        written.texts.append(row.mid(0, 3));
        written.figures.rows += row.value(3).toInt();
        written.figures.total += row.value(4).toDouble();
        timed += row.value(5).toInt();
    });
    // An engine that cannot turn its clock into the column's form leaves SAAT empty.
    if (timed != written.figures.rows)
        refuse(QStringLiteral("yazılan %1 satırın %2 tanesinde SAAT boş kaldı")
                       .arg(written.figures.rows)
                       .arg(written.figures.rows - timed));
    return written;
}

// The texts of the rows just written are the ones the operator typed: an engine whose column
// cannot hold a letter stores another in its place.
void checkTextsStored(Connection &db, const QList<QVariantList> &stored, const QStringList &typed)
{
    const QList<FolioText> texts = folioTexts(db, typed.value(0), typed.value(1), typed.value(2));
    for (const QVariantList &row : stored) {
        for (int i = 0; i < texts.size(); ++i) {
            QString read = row.value(i).toString();
            QString expected = texts[i].text;
            // A fixed-length column pads what it stores with blanks.
            if (texts[i].declared.fixed) {
                read = withoutTrailingBlanks(read);
                expected = withoutTrailingBlanks(expected);
            }
            if (read == expected)
                continue;
            const QString collation = texts[i].declared.collation;
            refuse(QStringLiteral("FOLYOISL tablosunun %1 sütununa %2 yazıldı, veri tabanı %3 "
                                  "olarak sakladı%4")
                           .arg(texts[i].column, quotedText(texts[i].text),
                                quotedText(row.value(i).toString()),
                                collation.isEmpty()
                                        ? QString()
                                        : QStringLiteral(" (sütunun harf düzeni %1)")
                                                  .arg(collation)));
        }
    }
}

QMap<qlonglong, qlonglong> rowsPerKind(Connection &db)
{
    QMap<qlonglong, qlonglong> counts;
    db.select(rowsPerRecid(), [&](const QVariantList &row) {
        counts.insert(row.value(0).isNull() ? -1 : row.value(0).toLongLong(),
                      row.value(1).toLongLong());
    });
    return counts;
}

[[noreturn]] void refuseOtherRows()
{
    refuse(QStringLiteral("FOLYOISL tablosunda yazılan ve silinenlerden başka satırlar da "
                          "değişti"));
}

// The rows of FOLYOISL changed: all of them, and where triggers count them, the rows
// inserted, deleted and updated apart.
struct FolioChangeCounts
{
    qint64 all = 0;
    qint64 inserted = 0;
    qint64 deleted = 0;
    qint64 updated = 0;
};

// On SQLite: counts the rows of FOLYOISL changed from its start, what triggers change
// included. Without a trigger on the table nothing but the run's own statements can change
// it, and the connection's count of changed rows, which takes in every table, is exact and
// costs nothing. With one it would take in what an audit trigger writes to a table of its
// own, so temporary triggers count the changes of FOLYOISL alone, at a small cost per row.
class FolioChanges
{
public:
    explicit FolioChanges(Connection &db)
        : m_db(db)
        , m_counting(scalar(db, sqliteFolioTriggers()) > 0)
    {
        if (m_counting) {
            for (const QString &sql : sqliteFolioChangesStart())
                m_db.execute(sql);
        } else {
            m_start = scalar(db, sqliteChangeCount());
        }
    }

    FolioChangeCounts count()
    {
        FolioChangeCounts counts;
        if (!m_counting) {
            counts.all = scalar(m_db, sqliteChangeCount()) - m_start;
            return counts;
        }
        const QVariantList row = firstRow(m_db, sqliteFolioChanges());
        counts.inserted = row.value(0).toLongLong();
        counts.deleted = row.value(1).toLongLong();
        counts.updated = row.value(2).toLongLong();
        counts.all = counts.inserted + counts.deleted + counts.updated;
        return counts;
    }

    bool counting() const { return m_counting; }
    Connection &connection() { return m_db; }

    // Before the commit; a rollback takes the temporary triggers away with everything else.
    void stop()
    {
        if (!m_counting)
            return;
        for (const QString &sql : sqliteFolioChangesStop())
            m_db.execute(sql);
        m_counting = false;
    }

private:
    Connection &m_db;
    bool m_counting = false;
    qint64 m_start = 0;
};

// On SQLite: the rows of FOLYOISL changed since \a before must be the \a deleted and the
// \a written ones of \a recid, which lie above \a lastRowid where there is one. Where they are
// not and triggers count the changes, says what changed: the rows the run wrote, changed by
// a trigger as they were written, or other rows.
void checkChangeCount(FolioChanges &changes, const FolioChangeCounts &before, int deleted,
                      int written, int recid, std::optional<qint64> lastRowid)
{
    const FolioChangeCounts now = changes.count();
    if (now.all - before.all == deleted + written)
        return;
    if (!changes.counting())
        refuseOtherRows();
    Connection &db = changes.connection();
    const QVariantList updates = firstRow(db, sqliteFolioUpdates(recid, lastRowid));
    const qint64 otherUpdates = updates.value(0).toLongLong();
    const qint64 ownUpdated = updates.value(1).toLongLong();
    QStringList triggers;
    db.select(sqliteFolioTriggerNames(),
              [&](const QVariantList &row) { triggers.append(row.value(0).toString()); });
    const QString detail = QStringLiteral("FOLYOISL tablosunun tetikleyicileri: %1. Devir "
                                          "satırlarına (RECID %2, %3, %4, %5) dokunan bir "
                                          "tetikleyici kaldırılmadan ya da değiştirilmeden "
                                          "devir yapılamaz.")
                                   .arg(triggers.join(QStringLiteral(", ")))
                                   .arg(yearEndRecid(YearEndKind::Agency))
                                   .arg(yearEndRecid(YearEndKind::Extra))
                                   .arg(yearStartRecid(YearEndKind::Agency))
                                   .arg(yearStartRecid(YearEndKind::Extra));
    QStringList other;
    const qint64 inserted = now.inserted - before.inserted - written;
    const qint64 removed = now.deleted - before.deleted - deleted;
    if (inserted != 0)
        other.append(QStringLiteral("%1 satır daha eklendi").arg(inserted));
    if (removed != 0)
        other.append(QStringLiteral("%1 satır daha silindi").arg(removed));
    if (otherUpdates > 0)
        other.append(QStringLiteral("başka satırlarda %1 güncelleme").arg(otherUpdates));
    const QString own = QStringLiteral("bir tetikleyici (trigger) programın yazdığı %1 satırdan "
                                       "%2 tanesini yazılır yazılmaz değiştirdi")
                                .arg(written)
                                .arg(ownUpdated);
    if (other.isEmpty() && ownUpdated > 0)
        throw Failure(QStringLiteral("Denetim başarısız: FOLYOISL tablosunda %1").arg(own),
                      detail);
    if (ownUpdated > 0)
        other.append(own);
    throw Failure(QStringLiteral("Denetim başarısız: FOLYOISL tablosunda yazılan ve "
                                 "silinenlerden başka satırlar da değişti: %1")
                          .arg(other.join(QStringLiteral("; "))),
                  detail);
}

// Where the rows an insert of \a rows wrote lie: above \a lastRowid, the last before it, while
// SQLite numbers new rows on from there. Once the largest rowid is taken it picks free ones at
// random below it, and the rows are then found as the rows of their kind.
std::optional<qint64> rowsAbove(qint64 lastRowid, qint64 rows)
{
    if (lastRowid > std::numeric_limits<qint64>::max() - rows)
        return std::nullopt;
    return lastRowid;
}

// The rows of \a recid as the operator knows them, for a refusal: the operator reads no RECID.
QString rowsOf(int recid)
{
    if (recid == yearEndRecid(YearEndKind::Agency))
        return QStringLiteral("Yıl sonu acenta devri satırları");
    if (recid == yearEndRecid(YearEndKind::Extra))
        return QStringLiteral("Yıl sonu ekstra devri satırları");
    if (recid == yearStartRecid(YearEndKind::Agency))
        return QStringLiteral("Yıl başı acenta geri alma satırları");
    return QStringLiteral("Yıl başı ekstra geri alma satırları");
}

// The earlier rows of \a recid that the run deleted must be those the preview counted: a
// second program may have written or removed some since.
void checkReplaced(int deleted, int expected, int recid)
{
    if (deleted != expected)
        refuse(QStringLiteral("%1: önizlemede yerine yazılacak önceki satır %2; silinen "
                              "önceki satır %3")
                       .arg(rowsOf(recid))
                       .arg(expected)
                       .arg(deleted));
}

// The credit department the operator chose may have been deleted, or made another kind,
// while the question was open.
void checkDepartment(Connection &db, const QString &code)
{
    qint64 found = 0;
    db.select(creditDepartmentCount(db.engine()), { code },
              [&](const QVariantList &row) { found = row.value(0).toLongLong(); });
    if (found == 0)
        throw Failure(QStringLiteral("Denetim başarısız: kredi hesabı %1 soru sorulduktan "
                                     "sonra silindi ya da artık bir alacak departmanı (TUR A) "
                                     "değil")
                              .arg(code),
                      QStringLiteral("Departman listesi program açılırken okunur. Programı "
                                     "kapatıp yeniden açınız ve kredi hesabını yeniden "
                                     "seçiniz."));
}

// The words of an SQL declaration: its comments, texts and quoted names each a blank.
QString declarationWords(const QString &sql)
{
    static const QRegularExpression quoted(
            QStringLiteral(R"(--[^\n]*|/\*.*?(?:\*/|$)|'(?:[^']|'')*'|"(?:[^"]|"")*"|)"
                           R"(`(?:[^`]|``)*`|\[[^\]]*\])"),
            QRegularExpression::DotMatchesEverythingOption);
    return QString(sql).replace(quoted, QStringLiteral(" "));
}

// The SQLite run finds the rows it wrote, and the reversal the order of the year-end rows, by
// their rowid, which a table WITHOUT ROWID does not have. A constraint that resolves a
// conflict by REPLACE deletes the row a new row collides with, and SQLite counts no such
// deletion among the rows a statement changed.
void checkFolioTable(Connection &db)
{
    if (db.engine() != Engine::Sqlite)
        return;
    if (scalar(db, sqliteFolioWithoutRowid()) > 0)
        throw Failure(QStringLiteral("FOLYOISL tablosu WITHOUT ROWID ile tanımlanmış: bu "
                                     "tabloda devir yapılamaz"),
                      QStringLiteral("Program SQLite veri tabanında yazdığı satırları rowid ile "
                                     "bulur ve denetler. FOLYOISL tablosu WITHOUT ROWID "
                                     "olmadan tanımlanmalıdır."));
    static const QRegularExpression replacing(QStringLiteral(R"(\bON\s+CONFLICT\s+REPLACE\b)"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QString declaration = firstRow(db, sqliteFolioDeclaration()).value(0).toString();
    if (!declarationWords(declaration).contains(replacing))
        return;
    throw Failure(QStringLiteral("FOLYOISL tablosunda ON CONFLICT REPLACE ile tanımlanmış bir "
                                 "kısıt var: bu tabloda devir yapılamaz"),
                  QStringLiteral("Böyle bir kısıt, devrin yazdığı bir satırla çakışan satırı "
                                 "(örneğin aynı folyo, bölüm ve evrak numarasıyla girilmiş bir "
                                 "hareketi) sessizce siler ve SQLite bu silinen satırı "
                                 "değişen satırlar arasında saymaz. Kısıt ON CONFLICT REPLACE "
                                 "olmadan tanımlanmalıdır."));
}

// The parts of a year-end plan whose amounts are all NULL: \a sql gives the folio of each,
// in folio order.
void readNullParts(Connection &db, const QString &sql, Figures &figures)
{
    db.select(sql, [&](const QVariantList &row) {
        ++figures.nullParts;
        const QString folio = row.value(0).toString();
        QStringList &folios = figures.nullPartFolios;
        if (folios.size() < Figures::NullPartFoliosShown
            && (folios.isEmpty() || folios.constLast() != folio))
            folios.append(folio);
    });
}

[[noreturn]] void throwNonNumeric(const QStringList &folios);
[[noreturn]] void throwNotFinite(const QStringList &folios, bool yearEndRows = false);

// The first column of every row of \a sql, in order: a list of folios.
QStringList folioColumn(Connection &db, const QString &sql)
{
    QStringList folios;
    db.select(sql, [&](const QVariantList &row) { folios.append(row.value(0).toString()); });
    return folios;
}

void checkNumbers(Connection &db, YearEndKind kind)
{
    const QString sql = yearEndNonNumeric(kind, db.engine(), roomTable(db));
    if (sql.isEmpty())
        return;
    const QStringList folios = folioColumn(db, sql);
    if (!folios.isEmpty())
        throwNonNumeric(folios);
    const QStringList infinite =
            folioColumn(db, yearEndNotFinite(kind, db.engine(), roomTable(db)));
    if (!infinite.isEmpty())
        throwNotFinite(infinite);
}

// At most twenty folios, each once, in order, and how many more there are.
QString folioList(const QStringList &folios)
{
    const int shown = 20;
    QStringList distinct;
    QSet<QString> seen;
    for (const QString &folio : folios) {
        if (!seen.contains(folio)) {
            seen.insert(folio);
            distinct.append(folio);
        }
    }
    QString list = distinct.mid(0, shown).join(QStringLiteral(", "));
    if (distinct.size() > shown)
        list += QStringLiteral(" ve %1 folyo daha").arg(distinct.size() - shown);
    return list;
}

[[noreturn]] void throwNotFinite(const QStringList &folios, bool yearEndRows)
{
    throw Failure(yearEndRows
                          ? QStringLiteral("Bazı yıl sonu satırlarının tutarı sonlu bir sayı "
                                           "değil (folyo %1)")
                                    .arg(folioList(folios))
                          : QStringLiteral("Bazı folyo bölümlerinin toplamı sonlu bir sayı değil: "
                                           "sayı sınırını aşıyor ya da sonsuz bir tutar "
                                           "içeriyor (folyo %1)")
                                    .arg(folioList(folios)),
                  QStringLiteral("Böyle bir tutar sonsuz olarak yazılırdı ve hiçbir denetim onu "
                                 "ötekilerden ayıramaz. Otel programında düzeltilmeden devir "
                                 "yapılamaz."));
}

// The run's total must be a number too: finite parts may sum past the largest one. \a largest
// gives the rows the largest amount first, the folio first and the amount third: the folios
// named are those whose amounts alone pass the largest number.
void checkTotal(Connection &db, double total, const QString &largest)
{
    if (std::isfinite(total))
        return;
    QStringList folios;
    double sum = 0;
    db.select(largest, [&](const QVariantList &row) {
        if (!std::isfinite(sum))
            return;
        folios.append(row.value(0).toString());
        sum += row.value(2).toDouble();
    });
    throw Failure(QStringLiteral("Yazılacak satırların toplamı sayı sınırını aşıyor; en büyük "
                                 "tutarlar folyo %1 satırlarında")
                          .arg(folioList(folios)),
                  QStringLiteral("Böyle bir toplam sonsuz olurdu ve hiçbir denetim onu "
                                 "doğrulayamaz. Otel programında düzeltilmeden devir "
                                 "yapılamaz."));
}

[[noreturn]] void throwNonNumeric(const QStringList &folios)
{
    throw Failure(QStringLiteral("Bazı folyo satırlarının BORC alanında sayı olmayan değerler "
                                 "var (folyo %1)")
                          .arg(folioList(folios)),
                  QStringLiteral("Bu değerler toplanamaz. Otel programında düzeltilmeden devir "
                                 "yapılamaz; hiçbir kayıt yazılmadı."));
}

void checkDay(const Proof &proof)
{
    const QDate now = proof.businessDate();
    if (now != proof.day)
        refuse(QStringLiteral("otel programının iş tarihi soru sorulduktan sonra değişti "
                              "(%1 iken %2 oldu)")
                       .arg(TurkishDate(proof.day), TurkishDate(now)));
}

// \a found: what was written, or what the run is about to write when \a written is false.
void checkWritten(const Figures &found, const Figures &expected, int recid, bool written = true)
{
    if (found.rows != expected.rows || !(qAbs(found.total - expected.total) < Tolerance))
        refuse(QStringLiteral("%1: önizlemede %2 satır, toplam %3; %4 %5 satır, "
                              "toplam %6")
                       .arg(rowsOf(recid))
                       .arg(expected.rows)
                       .arg(TurkishMoney(expected.total))
                       .arg(written ? QStringLiteral("yazılan")
                                    : QStringLiteral(
                                            "veri tabanı önizlemeden sonra değişti, şimdi"))
                       .arg(found.rows)
                       .arg(TurkishMoney(found.total)));
}

// Only the rows of the kinds written may differ, and only by what was deleted and written.
void checkOthersUnchanged(QMap<qlonglong, qlonglong> before,
                          const QMap<qlonglong, qlonglong> &after, const QMap<int, Figures> &kinds)
{
    for (auto it = kinds.begin(); it != kinds.end(); ++it)
        before[it.key()] = before.value(it.key()) - it.value().replaced + it.value().rows;
    before.removeIf([](const auto &entry) { return entry.value() == 0; });
    if (before != after)
        refuseOtherRows();
}

bool &portableChecks()
{
    static bool portable = false;
    return portable;
}

bool sqlitePlan(const Connection &db)
{
    return db.engine() == Engine::Sqlite && !portableChecks();
}

// SQLite counts the commits of other connections, and the rows this connection changed: the
// same numbers mean the same data. \a commits is the count of commits the data was read at.
QString sqliteSnapshot(Connection &db, qint64 commits)
{
    return QStringLiteral("%1/%2/%3")
            .arg(db.session())
            .arg(commits)
            .arg(scalar(db, sqliteChangeCount()));
}

QString sqliteSnapshot(Connection &db)
{
    return sqliteSnapshot(db, scalar(db, sqliteDataVersion()));
}

std::function<void()> &afterCommitCount()
{
    static std::function<void()> hook;
    return hook;
}

// A preview's data holds for the count of commits read before and after it when they are the
// same; that count, and not one read again, is the one its snapshot keeps, or a commit that
// came between would pass for seen.
std::optional<qint64> unchangedWhileRead(Connection &db, qint64 before)
{
    const qint64 after = scalar(db, sqliteDataVersion());
    if (afterCommitCount())
        afterCommitCount()();
    if (after != before)
        return std::nullopt;
    return after;
}

// What the previews on SQLite kept of the rows of each kind, by session and RECID: the
// statement that reads their runs from it, and the state of the database it holds for.
struct KeptRuns
{
    RunsStatements sql;
    QString snapshot;
};

QHash<std::pair<int, int>, KeptRuns> &keptRuns()
{
    static QHash<std::pair<int, int>, KeptRuns> kept;
    return kept;
}

void keepRuns(Connection &db, int recid, const RunsStatements &sql, const QString &snapshot)
{
    keptRuns().insert({ db.session(), recid }, { sql, snapshot });
}

// Finds the earlier reversal rows of \a recid in the copy of the rows a reversal reads, so that
// the run removes them by their rowid without searching the folio table again, and returns
// their number.
int findSqliteEarlierRows(Connection &db, int recid)
{
    db.execute(sqliteEarlierCreate(recid));
    for (const QString &sql : sqliteEarlierFill(recid))
        db.execute(sql);
    return int(scalar(db, sqliteEarlierCount(recid)));
}

// Reads the plan of a run of \a kind into the connection's plan table, and finds the earlier
// rows it replaces; returns its figures and throws when a summed amount is not a number.
Figures fillSqlitePlan(Connection &db, YearEndKind kind)
{
    const int recid = yearEndRecid(kind);
    db.execute(sqlitePlanCreate(kind));
    db.execute(sqlitePlanRowsCreate(kind));
    db.execute(sqliteEarlierCreate(recid));
    for (const QString &sql : sqlitePlanFill(kind, roomTable(db)))
        db.execute(sql);
    const int replaced = int(scalar(db, sqliteEarlierCount(recid)));
    const QVariantList row = firstRow(db, sqlitePlanFigures(kind));
    if (row.value(2).toInt() > 0)
        throwNonNumeric(folioColumn(db, sqlitePlanNonNumeric(kind)));
    if (row.value(3).toInt() > 0)
        throwNotFinite(folioColumn(db, sqlitePlanNotFinite(kind)));
    Figures figures = rowsAndTotal(row.value(0).toInt(), row.value(1).toDouble());
    checkTotal(db, figures.total, sqlitePlanLargest(kind, 20));
    figures.replaced = replaced;
    return figures;
}

// Reads the year-end rows that the reversal of \a kind mirrors into the connection's table of
// them, and finds the earlier reversal rows it replaces, both from the copy of the rows a
// reversal reads; returns the figures of the reversal.
Figures fillSqliteMirrorPlan(Connection &db, YearEndKind kind)
{
    db.execute(sqliteMirrorPlanCreate(kind));
    for (const QString &sql : sqliteMirrorPlanFill(kind))
        db.execute(sql);
    const QVariantList row = firstRow(db, sqliteMirrorPlanFigures(kind));
    if (row.value(2).toInt() > 0)
        throwNotFinite(folioColumn(db, sqliteMirrorPlanNotFinite(kind)), true);
    Figures figures = rowsAndTotal(row.value(0).toInt(), -row.value(1).toDouble());
    figures.replaced = findSqliteEarlierRows(db, yearStartRecid(kind));
    return figures;
}

// Both families' tables, and the state they were read in when no commit came between.
YearStartFigures fillSqliteMirrorPlans(Connection &db)
{
    const qint64 commits = scalar(db, sqliteDataVersion());
    db.execute(sqliteYearStartRowsCreate());
    for (const QString &sql : sqliteYearStartRowsFill())
        db.execute(sql);
    YearStartFigures figures;
    figures.agency = fillSqliteMirrorPlan(db, YearEndKind::Agency);
    figures.extra = fillSqliteMirrorPlan(db, YearEndKind::Extra);
    for (const double total : { figures.agency.total, figures.extra.total })
        checkTotal(db, total, sqliteMirrorPlanLargest(20));
    if (const std::optional<qint64> held = unchangedWhileRead(db, commits)) {
        figures.agency.snapshot = figures.extra.snapshot = sqliteSnapshot(db, *held);
        for (const YearEndKind kind : { YearEndKind::Agency, YearEndKind::Extra }) {
            keepRuns(db, yearEndRecid(kind), sqliteMirrorPlanRuns(kind), figures.agency.snapshot);
            keepRuns(db, yearStartRecid(kind), sqliteEarlierRuns(yearStartRecid(kind)),
                     figures.agency.snapshot);
        }
    }
    return figures;
}

QString dayHeld(const Proof &proof)
{
    return QStringLiteral("Otel programının iş tarihi işlemin içinde de %1")
            .arg(TurkishDate(proof.day));
}

QString onlyWrittenChanged(int deleted, int written)
{
    return QStringLiteral("FOLYOISL tablosunda silinen %1 ve yazılan %2 satırdan başka satır "
                          "değişmedi")
            .arg(deleted)
            .arg(written);
}

QString asPreviewed(const Figures &written)
{
    return QStringLiteral("Yazılan %1 satır ve toplamı %2 önizlemedekiyle aynı")
            .arg(written.rows)
            .arg(TurkishMoney(written.total));
}

QString textsAsTyped()
{
    return QStringLiteral("Yazılan satırların kredi hesabı, evrak numarası ve açıklaması "
                          "yazıldığı gibi okundu");
}

QString replacedAsPreviewed(int replaced)
{
    return QStringLiteral("Silinen %1 önceki satır önizlemedekiyle aynı").arg(replaced);
}

// The SQLite run: writes from the plan the preview read when nothing has changed since, and
// proves what it wrote against that plan. Each plan amount is the negated sum of its part,
// rounded to the fourth decimal, so a part whose one new row is its plan amount balances to
// zero within half a unit of that decimal; the rows after the last one before the insert are
// the new rows, and the count of the rows of FOLYOISL changed, triggers' changes included,
// shows that nothing else changed. Each new row's part is then summed again in the folio
// table, so that the balance holds whatever the plan held. The earlier rows go by the rowids
// the plan found.
Figures runSqliteYearEnd(Connection &db, YearEndKind kind, const QStringList &texts,
                         const QDate &day, const Proof &proof, const Figures *expected)
{
    Figures result;
    checkDay(proof);
    result.checks.append(dayHeld(proof));
    checkDepartment(db, texts.value(0));
    result.checks.append(QStringLiteral("Kredi hesabı %1 işlemin içinde de var")
                                 .arg(texts.value(0)));
    Figures plan = expected ? *expected : Figures();
    if (!expected || expected->snapshot != sqliteSnapshot(db)) {
        plan = fillSqlitePlan(db, kind);
        if (expected) {
            checkWritten(plan, *expected, yearEndRecid(kind), false);
            result.checks.append(QStringLiteral("Önizlemeden sonra okunan plan önizlemedekiyle "
                                                "aynı: %1 satır, toplam %2")
                                         .arg(plan.rows)
                                         .arg(TurkishMoney(plan.total)));
        }
    } else {
        result.checks.append(QStringLiteral("Veri tabanı önizlemeden sonra değişmedi: satırlar "
                                            "önizlemenin planından yazıldı"));
    }
    FolioChanges changes(db);
    result.deletedRows = rowsBeforeDelete(db, sqliteEarlierRowsToDelete(yearEndRecid(kind)));
    result.replaced = db.execute(sqliteEarlierDelete(yearEndRecid(kind)));
    if (expected) {
        checkReplaced(result.replaced, expected->replaced, yearEndRecid(kind));
        result.checks.append(replacedAsPreviewed(result.replaced));
    }
    // New rows come after the last one left: taken after the delete, which may have removed
    // the rows at the end.
    const qint64 lastRowid = scalar(db, sqliteLastFolioRowid());
    result.rows = db.execute(sqliteInsertFromPlan(kind, day), texts);
    const std::optional<qint64> above = rowsAbove(lastRowid, result.rows);
    result.writtenAfter = above.value_or(0);
    result.writtenThrough = above ? *above + result.rows : 0;
    proof.checking();
    checkChangeCount(changes, {}, result.replaced, result.rows, yearEndRecid(kind), above);
    changes.stop();
    const QVariantList written = firstRow(db, sqliteWrittenAgainstPlan(kind, above));
    result.total = written.value(2).toDouble();
    if (written.value(0).toInt() != plan.rows || written.value(1).toInt() != plan.rows
        || result.rows != plan.rows)
        refuse(QStringLiteral("%1: plana göre %2 satır, toplam %3; yazılan %4 satır, "
                              "toplam %5")
                       .arg(rowsOf(yearEndRecid(kind)))
                       .arg(plan.rows)
                       .arg(TurkishMoney(plan.total))
                       .arg(written.value(0).toInt())
                       .arg(TurkishMoney(result.total)));
    result.checks.append(onlyWrittenChanged(result.replaced, result.rows));
    result.checks.append(QStringLiteral("Yazılan %1 satırın her biri planındaki folyo bölümünün "
                                        "bakiyesini sıfırlıyor; toplam %2")
                                 .arg(result.rows)
                                 .arg(TurkishMoney(result.total)));
    // The plan is only as true as the snapshot that let the run write from it: each part is
    // summed again in the folio table itself, through its index on FOLYONO, or where it has
    // none, every part of the open folios in one pass, which also finds a new row outside them.
    const bool byFolio = scalar(db, sqliteFolioIndexedByFolio()) > 0;
    int unbalanced = 0;
    if (byFolio) {
        unbalanced = int(scalar(db, sqliteWrittenPartsUnbalanced(kind, roomTable(db), above)));
    } else {
        const QVariantList parts = firstRow(db, sqliteYearEndUnbalanced(kind, roomTable(db)));
        unbalanced = parts.value(0).toInt() + result.rows - parts.value(1).toInt();
    }
    if (unbalanced > 0)
        refuse(QStringLiteral("%1 folyo bölümünün bakiyesi devirden sonra sıfır değil")
                       .arg(unbalanced));
    result.checks.append(
            byFolio ? QStringLiteral("Yazılan her satırın folyo bölümü FOLYOISL tablosunda "
                                     "devirden sonra sıfır")
                    : QStringLiteral("Devirden sonra her folyo bölümünün bakiyesi sıfır"));
    checkTextsStored(db, readWritten(db, yearEndRecid(kind), result.writtenAfter).texts, texts);
    result.checks.append(textsAsTyped());
    return result;
}

} // namespace

QString TurkishMoney(double amount)
{
    return QLocale(QLocale::Turkish, QLocale::Turkey).toString(amount, 'f', 2)
            + QStringLiteral(" TL");
}

void SetPortableChecksForTests(bool portable)
{
    portableChecks() = portable;
}

void SetAfterCommitCountForTests(std::function<void()> hook)
{
    afterCommitCount() = std::move(hook);
}

void checkFolioTexts(Connection &db, const QString &department, const QString &documentNo,
                     const QString &description)
{
    db.open();
    for (const FolioText &text : folioTexts(db, department, documentNo, description)) {
        const FolioColumn &column = text.declared;
        if (column.length > 0 && text.text.size() > column.length)
            throw Failure(QStringLiteral("%1 FOLYOISL tablosunun %2 sütununa sığmıyor: %3 "
                                         "karakter, sütun en çok %4 karakter alır")
                                  .arg(text.label, text.column)
                                  .arg(text.text.size())
                                  .arg(column.length),
                          QStringLiteral("%1 kısaltınız.")
                                  .arg(text.label == QStringLiteral("Kredi hesabının kodu")
                                               ? QStringLiteral("Otel programında daha kısa "
                                                                "kodlu bir kredi hesabı "
                                                                "seçiniz ya da kodu")
                                               : text.label + u'y'));
        // SQL Server keeps a text of a non-Unicode column in its collation's code page, and
        // turns a letter that page lacks into '?', silently or with an error.
        if (db.engine() != Engine::SqlServer || !column.text || column.unicode)
            continue;
        bool ascii = true;
        for (const QChar c : text.text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            continue;
        const QString collation = column.collation;
        if (collation.isEmpty())
            continue;
        QString stored;
        QString refusal;
        try {
            db.select(sqlServerStoredAs(collation), { text.text },
                      [&](const QVariantList &row) { stored = row.value(0).toString(); });
        } catch (const Failure &failure) {
            refusal = failure.message();
        }
        if (refusal.isEmpty() && stored == text.text)
            continue;
        throw Failure(QStringLiteral("%1 %2 FOLYOISL tablosunun %3 sütununa olduğu gibi "
                                     "yazılamaz: sütunun harf düzeni (collation) %4, %5 "
                                     "harflerini tutmuyor")
                              .arg(text.label, quotedText(text.text), text.column, collation,
                                   quotedText(lettersLost(text.text, stored))),
                      QStringLiteral("%1Metni bu harfler olmadan yazınız ya da veri tabanı "
                                     "yöneticisine sütunu Türkçe bir harf düzenine (örneğin "
                                     "Turkish_CI_AS) ya da NVARCHAR türüne çevirtiniz.")
                              .arg(refusal.isEmpty()
                                           ? QStringLiteral("Veri tabanı onu %1 olarak "
                                                            "saklardı. ")
                                                     .arg(quotedText(stored))
                                           : QStringLiteral("Veri tabanı: %1\n").arg(refusal)));
    }
}

LowerCaseCodes lowerCaseCodes(Connection &db)
{
    db.open();
    LowerCaseCodes codes;
    const QVariantList parts = firstRow(db, lowerCaseParts(db.engine()));
    codes.parts = parts.value(0).toLongLong();
    codes.partsAsUpper = parts.value(1).toLongLong();
    // The reservations first: the folio table is read for them only where some are there.
    const QStringList statuses = lowerCaseStatuses(db.engine());
    if (scalar(db, statuses.value(0)) == 0)
        return codes;
    codes.statuses = scalar(db, statuses.value(1));
    codes.statusesAsUpper = codes.statuses > 0 ? scalar(db, statuses.value(2)) : 0;
    return codes;
}

QString LowerCaseLine(const LowerCaseCodes &codes)
{
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    const qint64 all = codes.parts + codes.statuses;
    const qint64 asUpper = codes.partsAsUpper + codes.statusesAsUpper;
    const bool blind = all > 0 && asUpper == all;
    const bool exact = all > 0 && asUpper == 0;
    QStringList found;
    QStringList meaning;
    if (codes.parts > 0) {
        found.append(QStringLiteral("KISINO 'a' olan %1 folyo satırı")
                             .arg(turkish.toString(codes.parts)));
        if (!blind && !exact)
            meaning.append(QStringLiteral("bunların %1 tanesi 'A' sayılır (acenta devrine "
                                          "girer), kalanı ekstra devrine")
                                   .arg(turkish.toString(codes.partsAsUpper)));
    }
    if (codes.statuses > 0) {
        found.append(QStringLiteral("DURUM 'r' ya da 'i' olan rezervasyonların %1 folyo satırı")
                             .arg(turkish.toString(codes.statuses)));
        if (!blind && !exact)
            meaning.append(QStringLiteral("bunların %1 tanesi R ya da I sayılır ve devredilir")
                                   .arg(turkish.toString(codes.statusesAsUpper)));
    }
    QString line = QStringLiteral("Küçük harfli kod: %1.").arg(found.join(QStringLiteral(", ")));
    if (blind)
        line += QStringLiteral(" Bu veri tabanı büyük ve küçük harfi ayırmıyor: 'a' acenta "
                               "bölümü, 'r' ve 'i' açık rezervasyon sayılır.");
    else if (exact)
        line += QStringLiteral(" Bu veri tabanı büyük ve küçük harfi ayırıyor: 'a' acenta "
                               "bölümü sayılmaz (ekstra devrine girer), 'r' ve 'i' açık "
                               "rezervasyon sayılmaz.");
    else
        line += u' ' + meaning.join(QStringLiteral("; ")) + u'.';
    return line;
}

Figures previewYearEnd(Connection &db, YearEndKind kind)
{
    db.open(); // the statements follow the engine
    checkFolioTable(db);
    Figures figures;
    if (sqlitePlan(db)) {
        // The plan holds the state it was read in only when no commit came between.
        const qint64 commits = scalar(db, sqliteDataVersion());
        figures = fillSqlitePlan(db, kind);
        if (const std::optional<qint64> held = unchangedWhileRead(db, commits)) {
            figures.snapshot = sqliteSnapshot(db, *held);
            keepRuns(db, yearEndRecid(kind), sqliteEarlierRuns(yearEndRecid(kind)),
                     figures.snapshot);
        }
        readNullParts(db, sqlitePlanNullParts(kind), figures);
    } else {
        checkNumbers(db, kind);
        const QVariantList plan = firstRow(db, yearEndPlan(kind, db.engine(), roomTable(db)));
        figures = rowsAndTotal(plan.value(0).toInt(), plan.value(1).toDouble());
        checkTotal(db, figures.total, yearEndLargest(kind, db.engine(), roomTable(db), 20));
        if (plan.value(2).toInt() > 0)
            readNullParts(db, yearEndNullParts(kind, db.engine(), roomTable(db)), figures);
        figures.replaced = int(scalar(db, rowsOfRecid(yearEndRecid(kind))));
    }
    return figures;
}

YearStartFigures previewYearStart(Connection &db)
{
    db.open();
    checkFolioTable(db);
    if (sqlitePlan(db))
        return fillSqliteMirrorPlans(db);
    const QString infinite = yearStartNotFinite(db.engine());
    if (!infinite.isEmpty()) {
        const QStringList folios = folioColumn(db, infinite);
        if (!folios.isEmpty())
            throwNotFinite(folios, true);
    }
    YearStartFigures figures;
    for (const YearEndKind kind : { YearEndKind::Agency, YearEndKind::Extra }) {
        Figures &family = kind == YearEndKind::Agency ? figures.agency : figures.extra;
        family = figuresOf(db, rowsOfRecid(yearEndRecid(kind)));
        family.total = -family.total;
        checkTotal(db, family.total, yearStartLargest(db.engine(), 20));
        family.replaced = int(scalar(db, rowsOfRecid(yearStartRecid(kind))));
    }
    return figures;
}

Figures runYearEnd(Connection &db, YearEndKind kind, const QString &department,
                   const QString &documentNo, const QString &description, const QDate &day,
                   const Proof *proof, const Figures *expected)
{
    Figures result;
    db.transaction([&] {
        // The table as the preview found it fit, once more where it counts: with the writes.
        if (proof)
            checkFolioTable(db);
        if (proof && sqlitePlan(db)) {
            result = runSqliteYearEnd(db, kind, { department, documentNo, description }, day,
                                      *proof, expected);
            return;
        }
        QMap<qlonglong, qlonglong> before;
        if (proof) {
            checkDay(*proof);
            result.checks.append(dayHeld(*proof));
            checkFolioTexts(db, department, documentNo, description);
            checkDepartment(db, department);
            result.checks.append(QStringLiteral("Kredi hesabı %1 işlemin içinde de var")
                                         .arg(department));
            checkNumbers(db, kind);
            before = rowsPerKind(db);
        }
        result.deletedRows = rowsBeforeDelete(db, rowsToDelete(yearEndRecid(kind)));
        result.replaced = db.execute(yearEndDelete(kind));
        if (proof && expected) {
            checkReplaced(result.replaced, expected->replaced, yearEndRecid(kind));
            result.checks.append(replacedAsPreviewed(result.replaced));
        }
        result.rows = db.execute(
                yearEndInsert(kind, db.engine(), day, roomTable(db), clockColumn(db)),
                { department, documentNo, description });
        if (!proof)
            return;
        proof->checking();
        const int recid = yearEndRecid(kind);
        const WrittenRows rows = readWritten(db, recid, 0);
        const Figures &written = rows.figures;
        result.total = written.total;
        if (written.rows != result.rows)
            refuse(QStringLiteral("eklenen %1 satır yerine tabloda %2 satır var")
                           .arg(result.rows)
                           .arg(written.rows));
        result.checks.append(QStringLiteral("Tabloda eklenen %1 satır var").arg(result.rows));
        if (expected) {
            checkWritten(written, *expected, recid);
            result.checks.append(asPreviewed(written));
        }
        const int unbalanced = int(scalar(db, yearEndUnbalanced(kind, db.engine(), roomTable(db))));
        if (unbalanced > 0)
            refuse(QStringLiteral("%1 folyo bölümünün bakiyesi devirden sonra sıfır değil")
                           .arg(unbalanced));
        result.checks.append(QStringLiteral("Devirden sonra her folyo bölümünün bakiyesi sıfır"));
        checkOthersUnchanged(before, rowsPerKind(db), { { recid, result } });
        result.checks.append(onlyWrittenChanged(result.replaced, result.rows));
        checkTextsStored(db, rows.texts, { department, documentNo, description });
        result.checks.append(textsAsTyped());
    });
    return result;
}

YearStartFigures runYearStart(Connection &db, const std::function<QDate()> &businessDate,
                              const Proof *proof, const YearStartFigures *expected)
{
    YearStartFigures result;
    // Both families' earlier rows lie on the same pages of the folio table, and each family's
    // rows are deleted in turn: SQLite's default cache writes such a page out after the first
    // delete and again after the second. One that holds the run's pages writes each once (a
    // million rows: 35,000 writes instead of 58,000). A year-end changes each page once and is
    // no faster with it.
    const SqlitePageCache cache(db, SqlitePageCache::RewriteKiB);
    db.transaction([&] {
        // On SQLite the count of the rows of FOLYOISL changed, triggers' changes included, shows
        // that nothing but the deletes and inserts changed; other engines compare the rows of
        // every kind.
        const bool countChanges = proof && sqlitePlan(db);
        QMap<qlonglong, qlonglong> before;
        if (proof) {
            checkFolioTable(db);
            checkDay(*proof);
            result.checks.append(dayHeld(*proof));
            if (!countChanges)
                before = rowsPerKind(db);
        }
        // SQLite writes from the tables of year-end rows the preview read when nothing has
        // changed since, and reads them again otherwise, before anything is written.
        if (countChanges
            && (!expected || expected->agency.snapshot.isEmpty()
                || expected->agency.snapshot != sqliteSnapshot(db))) {
            const YearStartFigures found = fillSqliteMirrorPlans(db);
            if (expected) {
                checkWritten(found.agency, expected->agency, yearStartRecid(YearEndKind::Agency),
                             false);
                checkWritten(found.extra, expected->extra, yearStartRecid(YearEndKind::Extra),
                             false);
            }
        }
        std::optional<FolioChanges> changes;
        if (countChanges)
            changes.emplace(db);
        QMap<int, Figures> kinds;
        bool numbered = true;
        for (const YearEndKind kind : { YearEndKind::Agency, YearEndKind::Extra }) {
            Figures &family = kind == YearEndKind::Agency ? result.agency : result.extra;
            const Figures *planned = !expected    ? nullptr
                    : kind == YearEndKind::Agency ? &expected->agency
                                                  : &expected->extra;
            const int recid = yearStartRecid(kind);
            const QString name = kind == YearEndKind::Agency ? QStringLiteral("Acenta: ")
                                                             : QStringLiteral("Ekstra: ");
            const QString mirrored = QStringLiteral("%1 yıl sonu satırının her birinin tam bir "
                                                    "karşılığı yazıldı");
            const FolioChangeCounts changesBefore = changes ? changes->count()
                                                            : FolioChangeCounts();
            family.deletedRows = rowsBeforeDelete(
                    db, countChanges ? sqliteEarlierRowsToDelete(recid) : rowsToDelete(recid));
            family.replaced =
                    db.execute(countChanges ? sqliteEarlierDelete(recid) : yearStartDelete(kind));
            if (proof && planned) {
                checkReplaced(family.replaced, planned->replaced, recid);
                result.checks.append(name + replacedAsPreviewed(family.replaced));
            }
            const qint64 lastRowid = countChanges ? scalar(db, sqliteLastFolioRowid()) : 0;
            family.rows =
                    db.execute(countChanges ? sqliteInsertMirrors(kind, businessDate())
                                            : yearStartInsert(kind, db.engine(), businessDate(),
                                                              clockColumn(db)));
            const std::optional<qint64> above = rowsAbove(lastRowid, family.rows);
            numbered = numbered && above;
            family.writtenAfter = countChanges ? above.value_or(0) : 0;
            family.writtenThrough = countChanges && above ? *above + family.rows : 0;
            if (!proof)
                continue;
            proof->checking();
            if (countChanges) {
                checkChangeCount(*changes, changesBefore, family.replaced, family.rows, recid,
                                 above);
                result.checks.append(name + onlyWrittenChanged(family.replaced, family.rows));
                const QVariantList mirrors = firstRow(db, sqliteMirrorsAgainstPlan(kind, above));
                family.total = mirrors.value(2).toDouble();
                if (planned) {
                    const Figures found = rowsAndTotal(mirrors.value(3).toInt(), family.total);
                    checkWritten(found, *planned, recid);
                    result.checks.append(name + asPreviewed(found));
                }
                const int yearEndRows = mirrors.value(0).toInt();
                if (mirrors.value(1).toInt() != yearEndRows
                    || mirrors.value(3).toInt() != yearEndRows || family.rows != yearEndRows)
                    refuse(QStringLiteral("%1 yıl sonu satırının tam bir karşılığı yok")
                                   .arg(yearEndRows - mirrors.value(1).toInt()));
                result.checks.append(name + mirrored.arg(yearEndRows));
                continue;
            }
            const Figures written = figuresOf(db, rowsOfRecid(recid));
            family.total = written.total;
            if (planned) {
                checkWritten(written, *planned, recid);
                result.checks.append(name + asPreviewed(written));
            }
            const int unmatched = int(scalar(db, yearStartUnmatched(kind, db.engine())));
            if (unmatched > 0)
                refuse(QStringLiteral("%1 yıl sonu satırının tam bir karşılığı yok")
                               .arg(unmatched));
            result.checks.append(name + mirrored.arg(family.rows));
            kinds.insert(recid, family);
        }
        if (changes)
            changes->stop();
        // The record reads both families' rows from the first one's rowid on.
        if (!numbered) {
            result.agency.writtenAfter = result.extra.writtenAfter = 0;
            result.agency.writtenThrough = result.extra.writtenThrough = 0;
        }
        if (proof && !countChanges) {
            checkOthersUnchanged(before, rowsPerKind(db), kinds);
            int deleted = 0;
            int written = 0;
            for (const Figures &family : std::as_const(kinds)) {
                deleted += family.replaced;
                written += family.rows;
            }
            result.checks.append(onlyWrittenChanged(deleted, written));
        }
    });
    return result;
}

namespace {

QDate dayOf(const QVariant &value)
{
    return value.metaType().id() == QMetaType::QString
            ? QDate::fromString(value.toString().left(10), Qt::ISODate)
            : value.toDate();
}

QString timeOf(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QTime)
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().time().toString(QStringLiteral("HH:mm:ss"));
    return value.toString().left(8);
}

QList<PlannedRow> plannedRows(Connection &db, const QString &sql, int limit)
{
    QList<PlannedRow> rows;
    db.select(sql, [&](const QVariantList &row) {
        // Jet's TOP keeps every row that ties with the last.
        if (rows.size() < limit)
            rows.append({ row.value(0).toString(), row.value(1).toString(), row.value(2),
                          row.value(3).toInt() });
    });
    return rows;
}

} // namespace

QList<EarlierRun> earlierRunsOf(Connection &db, int recid)
{
    db.open();
    QList<EarlierRun> runs;
    const auto addRun = [&](const QVariantList &row, int first) {
        runs.append({ dayOf(row.value(first)), timeOf(row.value(first + 1)),
                      timeOf(row.value(first + 2)), row.value(first + 3).toString(),
                      row.value(first + 4).toString(), row.value(first + 5).toString(),
                      row.value(first + 6).toInt(), row.value(first + 7).toDouble() });
    };
    // Where a preview has just read the rows of the kind, their runs come from what it kept,
    // not from another pass over the folio table. Those rows are nearly always one run, which
    // one pass finds without the sort that grouping costs.
    QString sql = earlierRuns(recid);
    if (sqlitePlan(db)) {
        const auto kept = keptRuns().constFind({ db.session(), recid });
        if (kept != keptRuns().constEnd() && kept->snapshot == sqliteSnapshot(db)) {
            const QVariantList single = firstRow(db, kept->sql.single);
            if (single.value(0).toLongLong() == 0)
                return runs;
            if (single.value(1).toBool()) {
                addRun(single, 2);
                return runs;
            }
            sql = kept->sql.grouped;
        }
    }
    db.select(sql, [&](const QVariantList &row) { addRun(row, 0); });
    return runs;
}

QList<PlannedRow> largestYearEndRows(Connection &db, YearEndKind kind, int limit)
{
    db.open();
    const QString sql = sqlitePlan(db) ? sqlitePlanLargest(kind, limit)
                                       : yearEndLargest(kind, db.engine(), roomTable(db), limit);
    return plannedRows(db, sql, limit);
}

QList<EarlierRow> largestEarlierRows(Connection &db, const QList<int> &recids, int limit)
{
    db.open();
    QList<EarlierRow> rows;
    db.select(earlierRowsLargest(recids, db.engine(), limit), [&](const QVariantList &row) {
        // Jet's TOP keeps every row that ties with the last.
        if (rows.size() < limit)
            rows.append({ { row.value(0).toString(), row.value(1).toString(), row.value(2),
                            row.value(3).toInt() },
                          dayOf(row.value(4)),
                          row.value(5).toString(),
                          row.value(6).toString(),
                          row.value(7).toString() });
    });
    return rows;
}

QList<PlannedRow> largestYearStartRows(Connection &db, int limit)
{
    db.open();
    return plannedRows(db,
                       sqlitePlan(db) ? sqliteMirrorPlanLargest(limit)
                                      : yearStartLargest(db.engine(), limit),
                       limit);
}
