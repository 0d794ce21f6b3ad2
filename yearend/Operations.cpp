// The year-end and the year-start in the database: one plan per operation, the writes from it,
// and the proof that what was written is what the operator was shown.

#include "Operations.h"

#include "Connection.h"
#include "Dialect.h"
#include "Dates.h"
#include "Failure.h"

#include <QDataStream>
#include <QDir>
#include <QLocale>
#include <QMap>
#include <QSet>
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
std::shared_ptr<const DeletedRows> rowsBeforeDelete(Dialect &d, const QString &sql)
{
    auto rows = std::make_shared<DeletedRows>();
    d.select(sql, [&](const QVariantList &values) { rows->append(values); });
    return rows;
}

Outcome rowsAndTotal(int rows, double total)
{
    Outcome figures;
    figures.rows = rows;
    figures.total = total;
    return figures;
}

// \a detail names the columns the check read, for IT: the operator's line speaks Turkish.
[[noreturn]] void refuse(const QString &check, const QString &detail = {})
{
    throw Failure(QStringLiteral("Denetim başarısız: %1").arg(check), detail);
}

struct FolioText
{
    QString label;
    QString column;
    QString text;
    FolioColumn declared;
    // What the operator can do about a text longer than its column.
    QString advice;
};

QList<FolioText> folioTexts(Dialect &d, const QString &department, const QString &documentNo,
                            const QString &description)
{
    const FolioColumns &columns = d.folioColumns();
    return { { QStringLiteral("Kredi hesabının kodu"), QStringLiteral("DEPT"), department,
               columns.dept,
               QStringLiteral("Otel programında daha kısa kodlu bir kredi hesabı seçiniz ya da "
                              "kodu kısaltınız.") },
             { QStringLiteral("Evrak No"), QStringLiteral("ENO"), documentNo, columns.eno,
               QStringLiteral("Evrak No'yu kısaltınız.") },
             { QStringLiteral("Açıklama"), QStringLiteral("NOTE"), description, columns.note,
               QStringLiteral("Açıklamayı kısaltınız.") } };
}

QString withoutTrailingBlanks(QString text)
{
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

// A text as the operator reads it in a message.
QString quotedText(const QString &text)
{
    return u'\'' + text + u'\'';
}

// The rows of \a recid just written, in one pass: how many, their sum, and each distinct
// department, document number and description they carry.
struct WrittenRows
{
    Outcome figures;
    QList<QVariantList> texts;
};

WrittenRows readWritten(Dialect &d, int recid, qint64 after)
{
    WrittenRows written;
    int timed = 0;
    d.select(d.writtenTexts(recid, after), [&](const QVariantList &row) {
        written.texts.append(row.mid(0, 3));
        written.figures.rows += row.value(3).toInt();
        written.figures.total += row.value(4).toDouble();
        timed += row.value(5).toInt();
    });
    // An engine that cannot turn its clock into the column's form leaves SAAT empty.
    if (timed != written.figures.rows)
        refuse(QStringLiteral("yazılan %1 satırın %2 tanesinde saat boş kaldı")
                       .arg(TurkishCount(written.figures.rows))
                       .arg(TurkishCount(written.figures.rows - timed)),
               QStringLiteral("Sütun: FOLYOISL.SAAT"));
    return written;
}

// The texts of the rows just written are the ones the operator typed: an engine whose column
// cannot hold a letter stores another in its place.
void checkTextsStored(Dialect &d, const QList<QVariantList> &stored, const QStringList &typed)
{
    const QList<FolioText> texts = folioTexts(d, typed.value(0), typed.value(1), typed.value(2));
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
            refuse(QStringLiteral("%1 olarak %2 yazıldı, veri tabanı %3 olarak sakladı")
                           .arg(texts[i].label, quotedText(texts[i].text),
                                quotedText(row.value(i).toString())),
                   QStringLiteral("Sütun: FOLYOISL.%1%2")
                           .arg(texts[i].column,
                                collation.isEmpty()
                                        ? QString()
                                        : QStringLiteral(" (sütunun harf düzeni %1)")
                                                  .arg(collation)));
        }
    }
}

QMap<qlonglong, qlonglong> rowsPerKind(Dialect &d)
{
    QMap<qlonglong, qlonglong> counts;
    d.select(d.rowsPerRecid(), [&](const QVariantList &row) {
        counts.insert(row.value(0).isNull() ? -1 : row.value(0).toLongLong(),
                      row.value(1).toLongLong());
    });
    return counts;
}

[[noreturn]] void refuseOtherRows()
{
    refuse(QStringLiteral("folyo hareketlerinde yazılan ve silinenlerden başka satırlar da "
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

// What shows that a run changed no rows of FOLYOISL but those it deleted and wrote. Without a
// trigger on the table nothing but the run's own statements can change it, and they change
// only the rows of their kind. Where the engine counts the rows a connection changes, its
// count, which takes in every table, is exact and costs nothing; with a trigger it would take
// in what an audit trigger writes to a table of its own, so temporary triggers count the
// changes of FOLYOISL alone, at a small cost per row. Elsewhere, with a trigger, the rows of
// every kind are counted before and after, and every part is summed again.
class FolioChanges
{
public:
    FolioChanges(Dialect &d, bool proving)
        : m_d(d)
    {
        if (!proving)
            return;
        if (!d.countsChanges()) {
            m_triggers = d.hasFolioTriggers();
            if (m_triggers)
                m_before = rowsPerKind(d);
            return;
        }
        m_triggers = d.scalar(d.folioTriggers()) > 0;
        if (m_triggers)
            d.execute(d.folioChangesStart());
        else
            m_start = d.scalar(d.changeCount());
    }

    FolioChangeCounts count()
    {
        FolioChangeCounts counts;
        if (!m_d.countsChanges())
            return counts;
        if (!m_triggers) {
            counts.all = m_d.scalar(m_d.changeCount()) - m_start;
            return counts;
        }
        const QVariantList row = m_d.firstRow(m_d.folioChanges());
        counts.inserted = row.value(0).toLongLong();
        counts.deleted = row.value(1).toLongLong();
        counts.updated = row.value(2).toLongLong();
        counts.all = counts.inserted + counts.deleted + counts.updated;
        return counts;
    }

    // Where the engine counts the changes: those since \a before must be the \a deleted and
    // the \a written rows of \a recid, which lie above \a lastRowid where there is one.
    void check(const FolioChangeCounts &before, int deleted, int written, int recid,
               std::optional<qint64> lastRowid);

    // Where it does not: only the rows of the kinds written may differ, and only by what was
    // deleted and written.
    void checkKinds(const QMap<int, Outcome> &kinds)
    {
        if (m_d.countsChanges() || !m_triggers)
            return;
        QMap<qlonglong, qlonglong> expected = m_before;
        for (auto it = kinds.begin(); it != kinds.end(); ++it)
            expected[it.key()] = expected.value(it.key()) - it.value().deleted + it.value().rows;
        expected.removeIf([](const auto &entry) { return entry.value() == 0; });
        if (expected != rowsPerKind(m_d))
            refuseOtherRows();
    }

    // Whether FOLYOISL has a trigger, which could have changed rows in place.
    bool triggers() const { return m_triggers; }

    // Before the commit; a rollback takes the temporary triggers away with everything else.
    void stop()
    {
        if (!m_triggers || !m_d.countsChanges())
            return;
        m_d.execute(m_d.folioChangesStop());
        m_triggers = false;
    }

private:
    Dialect &m_d;
    bool m_triggers = false;
    qint64 m_start = 0;
    QMap<qlonglong, qlonglong> m_before;
};

// Says what changed where the count differs and triggers count the changes: the rows the run
// wrote, changed by a trigger as they were written, or other rows.
void FolioChanges::check(const FolioChangeCounts &before, int deleted, int written, int recid,
                         std::optional<qint64> lastRowid)
{
    if (!m_d.countsChanges())
        return;
    const FolioChangeCounts now = count();
    if (now.all - before.all == deleted + written)
        return;
    if (!m_triggers)
        refuseOtherRows();
    const QVariantList updates = m_d.firstRow(m_d.folioUpdates(recid, lastRowid));
    const qint64 otherUpdates = updates.value(0).toLongLong();
    const qint64 ownUpdated = updates.value(1).toLongLong();
    QStringList triggers;
    m_d.select(m_d.folioTriggerNames(),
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
        other.append(QStringLiteral("%1 satır daha eklendi").arg(TurkishCount(inserted)));
    if (removed != 0)
        other.append(QStringLiteral("%1 satır daha silindi").arg(TurkishCount(removed)));
    if (otherUpdates > 0)
        other.append(QStringLiteral("başka satırlarda %1 güncelleme").arg(TurkishCount(otherUpdates)));
    const QString own = QStringLiteral("bir tetikleyici (trigger) programın yazdığı %1 satırdan "
                                       "%2 tanesini yazılır yazılmaz değiştirdi")
                                .arg(TurkishCount(written))
                                .arg(TurkishCount(ownUpdated));
    if (other.isEmpty() && ownUpdated > 0)
        throw Failure(QStringLiteral("Denetim başarısız: folyo hareketlerinde %1").arg(own),
                      detail);
    if (ownUpdated > 0)
        other.append(own);
    throw Failure(QStringLiteral("Denetim başarısız: folyo hareketlerinde yazılan ve "
                                 "silinenlerden başka satırlar da değişti: %1")
                          .arg(other.join(QStringLiteral("; "))),
                  detail);
}

// Where the rows an insert of \a rows wrote lie: above \a lastRowid, the last before it, while
// the engine numbers new rows on from there. Once SQLite has taken the largest rowid it picks
// free ones at random below it, and the rows are then found as the rows of their kind.
std::optional<qint64> rowsAbove(std::optional<qint64> lastRowid, qint64 rows)
{
    if (!lastRowid || *lastRowid > std::numeric_limits<qint64>::max() - rows)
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
void checkDeleted(int deleted, int expected, int recid)
{
    if (deleted != expected)
        refuse(QStringLiteral("%1: önizlemede silinecek önceki satır %2; silinen "
                              "önceki satır %3")
                       .arg(rowsOf(recid))
                       .arg(TurkishCount(expected))
                       .arg(TurkishCount(deleted)));
}

// The credit department the operator chose may have been deleted, or made another kind,
// while the question was open.
void checkDepartment(Dialect &d, const QString &code)
{
    qint64 found = 0;
    d.select(d.creditDepartmentCount(), { code },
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

// The parts of a year-end plan whose amounts are all NULL: \a sql gives the folio of each,
// in folio order.
void readNullParts(Dialect &d, const QString &sql, Outcome &figures)
{
    d.select(sql, [&](const QVariantList &row) {
        ++figures.nullParts;
        const QString folio = row.value(0).toString();
        QStringList &folios = figures.nullPartFolios;
        if (folios.size() < Outcome::NullPartFoliosShown
            && (folios.isEmpty() || folios.constLast() != folio))
            folios.append(folio);
    });
}

// The first column of every row of \a sql, in order: a list of folios.
QStringList folioColumn(Dialect &d, const QString &sql)
{
    QStringList folios;
    if (!sql.isEmpty())
        d.select(sql, [&](const QVariantList &row) { folios.append(row.value(0).toString()); });
    return folios;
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

[[noreturn]] void throwNotFinite(const QStringList &folios, bool yearEndRows = false)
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

// A part of amounts a double cannot hold to the cent would be carried a few cents off, and no
// check could tell: every check would hold.
[[noreturn]] void throwBeyondCents(const QStringList &folios, bool yearEndRows = false)
{
    throw Failure(QStringLiteral("%1 kuruşuna kadar doğru toplanamayacak kadar büyük "
                                 "(folyo %2)")
                          .arg(yearEndRows ? QStringLiteral("Bazı yıl sonu satırlarının tutarı")
                                           : QStringLiteral("Bazı folyo bölümlerinin tutarları"),
                               folioList(folios)),
                  QStringLiteral("Bir tutar ya da bir bölümün toplamı 1.000.000.000.000 TL ve "
                                 "üstü olduğunda kuruşları kesin değildir. Otel programında "
                                 "düzeltilmeden devir yapılamaz; hiçbir kayıt yazılmadı."));
}

[[noreturn]] void throwNonNumeric(const QStringList &folios)
{
    throw Failure(QStringLiteral("Bazı folyo satırlarının tutarında sayı olmayan değerler var "
                                 "(folyo %1)")
                          .arg(folioList(folios)),
                  QStringLiteral("Bu değerler toplanamaz. Otel programında düzeltilmeden devir "
                                 "yapılamaz; hiçbir kayıt yazılmadı.\nSütun: FOLYOISL.BORC"));
}

// The run's total must be a number too: finite parts may sum past the largest one. \a largest
// gives the rows the largest amount first, the folio first and the amount third: the folios
// named are those whose amounts alone pass the largest number.
void checkTotal(Dialect &d, double total, const QString &largest)
{
    if (std::isfinite(total))
        return;
    QStringList folios;
    double sum = 0;
    d.select(largest, [&](const QVariantList &row) {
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

void checkDay(const Proof &proof)
{
    const QDate now = proof.businessDate();
    if (now != proof.day)
        refuse(QStringLiteral("otel programının iş tarihi soru sorulduktan sonra değişti "
                              "(%1 iken %2 oldu)")
                       .arg(TurkishDate(proof.day), TurkishDate(now)));
}

// \a found: what was written, or what the run is about to write when \a written is false.
void checkWritten(const Outcome &found, const Outcome &expected, int recid, bool written = true)
{
    if (found.rows != expected.rows || !(qAbs(found.total - expected.total) < Tolerance))
        refuse(QStringLiteral("%1: önizlemede %2 satır, toplam %3; %4 %5 satır, "
                              "toplam %6")
                       .arg(rowsOf(recid))
                       .arg(TurkishCount(expected.rows))
                       .arg(TurkishMoney(expected.total))
                       .arg(written ? QStringLiteral("yazılan")
                                    : QStringLiteral(
                                            "veri tabanı önizlemeden sonra değişti, şimdi"))
                       .arg(TurkishCount(found.rows))
                       .arg(TurkishMoney(found.total)));
}

std::function<void()> &afterCommitCount()
{
    static std::function<void()> hook;
    return hook;
}

// Runs \a read and returns the state of the database its data holds for: the state at the
// count of commits read before it, where the same count is read after it; empty where a
// commit came between, or the engine cannot tell. The count read before, not one read again,
// or a commit that came between would pass for seen; and this connection's changes as they
// stand before anything else runs on it, or one made after would.
QString readHeld(Dialect &d, const std::function<void()> &read)
{
    const std::optional<qint64> before = d.commits();
    read();
    if (!before)
        return {};
    const QString held = d.state(*before);
    const std::optional<qint64> after = d.commits();
    if (afterCommitCount())
        afterCommitCount()();
    return after == before ? held : QString();
}

// Makes the plan of a year-end run of \a kind and reads its figures, with the earlier rows it
// deletes; throws when a summed amount is not a number.
Outcome fillPlan(Dialect &d, YearEndKind kind)
{
    d.execute(d.planFill(kind));
    const QVariantList row = d.firstRow(d.planFigures(kind));
    if (row.value(3).toInt() > 0)
        throwNonNumeric(folioColumn(d, d.planFolios(kind, QStringLiteral("P.NOT_A_NUMBER = 1"))));
    if (row.value(4).toInt() > 0)
        throwNotFinite(folioColumn(d, d.planFolios(kind, QStringLiteral("P.NOT_FINITE = 1"))));
    Outcome figures = rowsAndTotal(row.value(0).toInt(), row.value(1).toDouble());
    checkTotal(d, figures.total, d.planLargest(kind, 20));
    if (row.value(5).toInt() > 0)
        throwBeyondCents(folioColumn(d, d.planFolios(kind, Dialect::planBeyondCents())));
    if (row.value(2).toInt() > 0)
        readNullParts(d, d.planFolios(kind, QStringLiteral("P.AMOUNT IS NULL")), figures);
    figures.deleted = int(d.scalar(d.earlierCount(yearEndRecid(kind))));
    return figures;
}

// Makes the plan of the reversal, the year-end rows of both families with their mirrors, and
// reads its figures, with the earlier reversal rows it deletes.
YearStartOutcome fillMirrorPlans(Dialect &d)
{
    d.execute(d.mirrorPlanFill());
    YearStartOutcome figures;
    QList<YearEndKind> beyondCents;
    for (const YearEndKind kind : { YearEndKind::Agency, YearEndKind::Extra }) {
        Outcome &family = kind == YearEndKind::Agency ? figures.agency : figures.extra;
        const QVariantList row = d.firstRow(d.mirrorPlanFigures(kind));
        if (row.value(2).toInt() > 0)
            throwNotFinite(folioColumn(d, d.mirrorPlanNotFinite(kind)), true);
        if (row.value(3).toInt() > 0)
            beyondCents.append(kind);
        family = rowsAndTotal(row.value(0).toInt(), row.value(1).toDouble());
        family.deleted = int(d.scalar(d.earlierCount(yearStartRecid(kind))));
    }
    for (const double total : { figures.agency.total, figures.extra.total })
        checkTotal(d, total, d.mirrorPlanLargest(20));
    QStringList folios;
    for (const YearEndKind kind : beyondCents)
        folios += folioColumn(d, d.mirrorPlanFolios(kind, Dialect::mirrorBeyondCents()));
    if (!folios.isEmpty())
        throwBeyondCents(folios, true);
    return figures;
}

// Whether the plan a run is about to write from must be made again: the engine cannot show
// that nothing has changed since the preview made it.
bool planToBeMadeAgain(Dialect &d, const QString &snapshot)
{
    return snapshot.isEmpty() || snapshot != d.state();
}

QString dayHeld(const Proof &proof)
{
    return QStringLiteral("Otel programının iş tarihi işlemin içinde de %1")
            .arg(TurkishDate(proof.day));
}

QString onlyWrittenChanged(int deleted, int written)
{
    return QStringLiteral("Folyo hareketlerinde silinen %1 ve yazılan %2 satırdan başka satır "
                          "değişmedi")
            .arg(TurkishCount(deleted))
            .arg(TurkishCount(written));
}

QString asPreviewed(const Outcome &written)
{
    return QStringLiteral("Yazılan %1 satır ve toplamı %2 önizlemedekiyle aynı")
            .arg(TurkishCount(written.rows))
            .arg(TurkishMoney(written.total));
}

QString deletedAsPreviewed(int replaced)
{
    return QStringLiteral("Silinen %1 önceki satır önizlemedekiyle aynı").arg(TurkishCount(replaced));
}

QString planAsPreviewed(const Outcome &plan)
{
    return QStringLiteral("Önizlemeden sonra okunan plan önizlemedekiyle aynı: %1 satır, "
                          "toplam %2")
            .arg(TurkishCount(plan.rows))
            .arg(TurkishMoney(plan.total));
}

QString planUnchanged()
{
    return QStringLiteral("Veri tabanı önizlemeden sonra değişmedi: satırlar önizlemenin "
                          "planından yazıldı");
}

} // namespace

const QString CreditDepartmentsSql = QStringLiteral("SELECT KODU,ADI FROM DEPART WHERE TUR='A'");

QString TurkishMoney(double amount)
{
    return QLocale(QLocale::Turkish, QLocale::Turkey).toString(amount, 'f', 2)
            + QStringLiteral(" TL");
}

QString TurkishCount(qint64 count)
{
    return QLocale(QLocale::Turkish, QLocale::Turkey).toString(count);
}

void SetAfterCommitCountForTests(std::function<void()> hook)
{
    afterCommitCount() = std::move(hook);
}

void checkFolioTexts(Connection &db, const QString &department, const QString &documentNo,
                     const QString &description)
{
    Dialect &d = Dialect::of(db);
    for (const FolioText &text : folioTexts(d, department, documentNo, description)) {
        const FolioColumn &column = text.declared;
        if (column.length > 0 && text.text.size() > column.length)
            throw Failure(QStringLiteral("%1 sığmıyor: %2 karakter, en çok %3 karakter olabilir")
                                  .arg(text.label)
                                  .arg(TurkishCount(text.text.size()))
                                  .arg(TurkishCount(column.length)),
                          QStringLiteral("%1\nSütun: FOLYOISL.%2").arg(text.advice, text.column));
        d.checkStoredAs(text.label, text.column, text.text, column);
    }
    // The run writes the time of day into SAAT as HH:MM:SS where it is a text; a narrower
    // column would refuse it only after the question.
    const FolioColumn &saat = d.folioColumns().saat;
    constexpr int TimeOfDayLength = 8;
    if (saat.text && saat.length > 0 && saat.length < TimeOfDayLength)
        throw Failure(QStringLiteral("Saat sığmıyor: %1 karakter, en çok %2 karakter olabilir")
                              .arg(TimeOfDayLength)
                              .arg(saat.length),
                      QStringLiteral("Veri tabanı yöneticisine SAAT sütununu en az %1 "
                                     "karakter yaptırınız.")
                              .arg(TimeOfDayLength));
}

LowerCaseCodes lowerCaseCodes(Connection &db)
{
    Dialect &d = Dialect::of(db);
    LowerCaseCodes codes;
    const QVariantList parts = d.firstRow(d.lowerCaseParts());
    codes.part = { parts.value(0).toLongLong(), parts.value(1).toLongLong() };
    // The reservations first: the folio table is read for a letter only where it is there.
    const QVariantList statuses = d.firstRow(d.lowerCaseStatuses());
    const auto rowsOf = [&d](char letter) {
        const QStringList rows = d.lowerCaseStatusRows(letter);
        LowerCaseLetter counted { d.scalar(rows.value(0)), 0 };
        if (counted.rows > 0)
            counted.asUpper = d.scalar(rows.value(1));
        return counted;
    };
    if (statuses.value(0).toLongLong() > 0)
        codes.reserved = rowsOf('r');
    if (statuses.value(1).toLongLong() > 0)
        codes.checkedIn = rowsOf('i');
    return codes;
}

QString LowerCaseLine(const LowerCaseCodes &codes)
{
    QStringList found;
    QStringList meaning;
    // What this engine did with one letter, from what it counted: a Turkish collation takes
    // 'i' for 'İ', not for 'I', where it takes 'r' for 'R'.
    const auto letter = [&](const LowerCaseLetter &counted, const QString &rows, char lower,
                            const QString &taken, const QString &notTaken) {
        if (counted.rows == 0)
            return;
        found.append(rows.arg(QChar(lower), TurkishCount(counted.rows)));
        const QChar upper = QChar(lower).toUpper();
        if (counted.asUpper == counted.rows)
            meaning.append(QStringLiteral("'%1' bu veri tabanında '%2' sayılır: %3")
                                   .arg(QChar(lower), upper, taken));
        else if (counted.asUpper == 0)
            meaning.append(QStringLiteral("'%1' bu veri tabanında '%2' sayılmaz: %3")
                                   .arg(QChar(lower), upper, notTaken));
        else
            meaning.append(QStringLiteral("'%1' olanların %2 tanesi '%3' sayılır (%4), kalanı "
                                          "sayılmaz (%5)")
                                   .arg(QChar(lower), TurkishCount(counted.asUpper), upper,
                                        taken, notTaken));
    };
    const QString statusRows =
            QStringLiteral("durumu '%1' olan rezervasyonların %2 folyo satırı");
    letter(codes.part, QStringLiteral("bölüm kodu '%1' olan %2 folyo satırı"), 'a',
           QStringLiteral("acenta devrine girer"), QStringLiteral("ekstra devrine girer"));
    letter(codes.reserved, statusRows, 'r', QStringLiteral("açık rezervasyon olarak devredilir"),
           QStringLiteral("açık rezervasyon sayılmaz, devredilmez"));
    letter(codes.checkedIn, statusRows, 'i', QStringLiteral("açık rezervasyon olarak devredilir"),
           QStringLiteral("açık rezervasyon sayılmaz, devredilmez"));
    if (found.isEmpty())
        return {};
    return QStringLiteral("Küçük harfli kod: %1. %2.")
            .arg(found.join(QStringLiteral(", ")), meaning.join(QStringLiteral("; ")));
}

QString LowerCaseColumns(const LowerCaseCodes &codes)
{
    QStringList columns;
    if (codes.part.rows > 0)
        columns.append(QStringLiteral("bölüm kodu: FOLYOISL.KISINO"));
    if (codes.reserved.rows + codes.checkedIn.rows > 0)
        columns.append(QStringLiteral("rezervasyonun durumu: RES.DURUM"));
    return columns.isEmpty() ? QString()
                             : QStringLiteral("Küçük harfli kodların sütunları: %1")
                                       .arg(columns.join(QStringLiteral(", ")));
}

Outcome previewYearEnd(Connection &db, YearEndKind kind)
{
    Dialect &d = Dialect::of(db);
    d.checkFolioTable();
    Outcome figures;
    const QString held = readHeld(d, [&] { figures = fillPlan(d, kind); });
    figures.snapshot = held;
    d.heldFor({ yearEndRecid(kind) }, held);
    return figures;
}

YearStartOutcome previewYearStart(Connection &db)
{
    Dialect &d = Dialect::of(db);
    d.checkFolioTable();
    YearStartOutcome figures;
    const QString held = readHeld(d, [&] { figures = fillMirrorPlans(d); });
    figures.agency.snapshot = figures.extra.snapshot = held;
    d.heldFor({ yearEndRecid(YearEndKind::Agency), yearEndRecid(YearEndKind::Extra),
                yearStartRecid(YearEndKind::Agency), yearStartRecid(YearEndKind::Extra) },
              held);
    return figures;
}

// One algorithm on every engine. The run writes from the plan the preview made where the
// engine shows that nothing has changed since, and otherwise makes it again inside its
// transaction and holds it to the preview's figures before anything is written: either way the
// plan is the folio table's truth as the run writes. Each plan amount is the negated sum of its
// part, rounded to the fourth decimal, so a part whose one new row is its plan amount balances
// to zero within half a unit of that decimal. The proof then holds the rows written to the
// plan, one for one, and shows that nothing else in FOLYOISL changed: by the engine's count of
// changed rows, or by the rows of every kind before and after and, where a trigger could have
// changed rows of the parts in place, every part summed again.
Outcome runYearEnd(Connection &db, YearEndKind kind, const QString &department,
                   const QString &documentNo, const QString &description, const QDate &day,
                   const Proof *proof, const Outcome *expected)
{
    Outcome result;
    Dialect &d = Dialect::of(db);
    const int recid = yearEndRecid(kind);
    const QStringList texts { department, documentNo, description };
    db.transaction([&] {
        if (proof) {
            // The table as the preview found it fit, once more where it counts: with the
            // writes.
            d.checkFolioTable();
            checkDay(*proof);
            result.checks.append(dayHeld(*proof));
            checkFolioTexts(db, department, documentNo, description);
            checkDepartment(d, department);
            result.checks.append(QStringLiteral("Kredi hesabı %1 işlemin içinde de var")
                                         .arg(department));
        }
        Outcome plan = expected ? *expected : Outcome();
        if (!expected || planToBeMadeAgain(d, expected->snapshot)) {
            plan = fillPlan(d, kind);
            if (proof && expected) {
                checkWritten(plan, *expected, recid, false);
                result.checks.append(planAsPreviewed(plan));
            }
        } else if (proof) {
            result.checks.append(planUnchanged());
        }
        FolioChanges changes(d, proof != nullptr);
        result.deletedRows = rowsBeforeDelete(d, d.rowsToDelete(recid));
        result.deleted = d.execute(d.earlierDelete(recid));
        if (proof && expected) {
            checkDeleted(result.deleted, expected->deleted, recid);
            result.checks.append(deletedAsPreviewed(result.deleted));
        }
        // New rows come after the last one left: taken after the delete, which may have
        // removed the rows at the end.
        const std::optional<qint64> lastRowid = d.lastRowid();
        result.rows = d.execute(d.insertFromPlan(kind, day, d.clockColumn()), texts);
        // What the plan says is written; with a proof, what is read back.
        result.total = plan.total;
        const std::optional<qint64> above = rowsAbove(lastRowid, result.rows);
        result.writtenAfter = above.value_or(0);
        result.writtenThrough = above ? *above + result.rows : 0;
        if (!proof)
            return;
        proof->checking();
        changes.check({}, result.deleted, result.rows, recid, above);
        changes.stop();
        const WrittenRows written = readWritten(d, recid, result.writtenAfter);
        result.total = written.figures.total;
        if (written.figures.rows != result.rows)
            refuse(QStringLiteral("eklenen %1 satır yerine tabloda %2 satır var")
                           .arg(TurkishCount(result.rows))
                           .arg(TurkishCount(written.figures.rows)));
        if (expected) {
            checkWritten(written.figures, *expected, recid);
            result.checks.append(asPreviewed(written.figures));
        }
        if (result.rows != plan.rows || d.scalar(d.writtenUnpaired(kind, above)) > 0)
            refuse(QStringLiteral("%1: plana göre %2 satır, toplam %3; yazılan %4 satır, "
                                  "toplam %5")
                           .arg(rowsOf(recid))
                           .arg(TurkishCount(plan.rows))
                           .arg(TurkishMoney(plan.total))
                           .arg(TurkishCount(written.figures.rows))
                           .arg(TurkishMoney(result.total)));
        changes.checkKinds({ { recid, result } });
        result.checks.append(onlyWrittenChanged(result.deleted, result.rows));
        result.checks.append(QStringLiteral("Yazılan %1 satırın her biri planındaki folyo "
                                            "bölümünün bakiyesini sıfırlıyor; toplam %2")
                                     .arg(TurkishCount(result.rows))
                                     .arg(TurkishMoney(result.total)));
        if (!d.countsChanges() && changes.triggers()) {
            const qint64 unbalanced = d.scalar(d.yearEndUnbalanced(kind));
            if (unbalanced > 0)
                refuse(QStringLiteral("%1 folyo bölümünün bakiyesi devirden sonra sıfır değil")
                               .arg(unbalanced));
            result.checks.append(
                    QStringLiteral("Devirden sonra her folyo bölümünün bakiyesi sıfır"));
        }
        checkTextsStored(d, written.texts, texts);
        result.checks.append(QStringLiteral("Yazılan satırların kredi hesabı, evrak numarası ve "
                                            "açıklaması yazıldığı gibi okundu"));
    });
    return result;
}

YearStartOutcome runYearStart(Connection &db, const std::function<QDate()> &businessDate,
                              const Proof *proof, const YearStartOutcome *expected)
{
    YearStartOutcome result;
    Dialect &d = Dialect::of(db);
    // SQLite's default page cache writes some pages twice here (both families' rows share the
    // index's pages, and each family is written in turn); one that held every changed page
    // would write each once, about a tenth of the run faster on a million rows, but would grow
    // with the hotel's table to tens of megabytes. The run keeps the default.
    db.transaction([&] {
        if (proof) {
            d.checkFolioTable();
            checkDay(*proof);
            result.checks.append(dayHeld(*proof));
        }
        YearStartOutcome plan = expected ? *expected : YearStartOutcome();
        if (!expected || planToBeMadeAgain(d, expected->agency.snapshot)) {
            plan = fillMirrorPlans(d);
            if (proof && expected) {
                checkWritten(plan.agency, expected->agency, yearStartRecid(YearEndKind::Agency),
                             false);
                checkWritten(plan.extra, expected->extra, yearStartRecid(YearEndKind::Extra),
                             false);
            }
        }
        FolioChanges changes(d, proof != nullptr);
        QMap<int, Outcome> kinds;
        bool numbered = true;
        for (const YearEndKind kind : { YearEndKind::Agency, YearEndKind::Extra }) {
            const bool agency = kind == YearEndKind::Agency;
            Outcome &family = agency ? result.agency : result.extra;
            const Outcome &planned = agency ? plan.agency : plan.extra;
            const Outcome *previewed =
                    !expected ? nullptr : agency ? &expected->agency : &expected->extra;
            const int recid = yearStartRecid(kind);
            const QString name = agency ? QStringLiteral("Acenta: ") : QStringLiteral("Ekstra: ");
            const FolioChangeCounts changesBefore = changes.count();
            family.deletedRows = rowsBeforeDelete(d, d.rowsToDelete(recid));
            family.deleted = d.execute(d.earlierDelete(recid));
            if (proof && previewed) {
                checkDeleted(family.deleted, previewed->deleted, recid);
                result.checks.append(name + deletedAsPreviewed(family.deleted));
            }
            const std::optional<qint64> lastRowid = d.lastRowid();
            family.rows = d.execute(d.yearStartInsert(kind, businessDate(), d.clockColumn()));
            family.total = planned.total;
            const std::optional<qint64> above = rowsAbove(lastRowid, family.rows);
            numbered = numbered && above;
            family.writtenAfter = above.value_or(0);
            family.writtenThrough = above ? *above + family.rows : 0;
            if (!proof)
                continue;
            proof->checking();
            changes.check(changesBefore, family.deleted, family.rows, recid, above);
            if (d.countsChanges())
                result.checks.append(name + onlyWrittenChanged(family.deleted, family.rows));
            const Outcome written = readWritten(d, recid, family.writtenAfter).figures;
            family.total = written.total;
            if (previewed) {
                checkWritten(written, *previewed, recid);
                result.checks.append(name + asPreviewed(written));
            }
            const qint64 unpaired = d.scalar(d.mirrorsUnpaired(kind, above));
            if (unpaired > 0 || family.rows != planned.rows)
                refuse(QStringLiteral("%1 yıl sonu satırının tam bir karşılığı yok")
                               .arg(TurkishCount(qMax(unpaired, qint64(qAbs(planned.rows - family.rows))))));
            result.checks.append(name
                                 + QStringLiteral("%1 yıl sonu satırının her birinin tam bir "
                                                  "karşılığı yazıldı")
                                           .arg(TurkishCount(planned.rows)));
            kinds.insert(recid, family);
        }
        changes.stop();
        // The record reads both families' rows from the first one's rowid on.
        if (!numbered) {
            result.agency.writtenAfter = result.extra.writtenAfter = 0;
            result.agency.writtenThrough = result.extra.writtenThrough = 0;
        }
        if (proof && !d.countsChanges()) {
            changes.checkKinds(kinds);
            int deleted = 0;
            int written = 0;
            for (const Outcome &family : std::as_const(kinds)) {
                deleted += family.deleted;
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

QList<PlannedRow> plannedRows(Dialect &d, const QString &sql, int limit)
{
    QList<PlannedRow> rows;
    d.select(sql, [&](const QVariantList &row) {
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
    Dialect &d = Dialect::of(db);
    QList<EarlierRun> runs;
    const auto addRun = [&](const QVariantList &row, int first) {
        runs.append({ dayOf(row.value(first)), timeOf(row.value(first + 1)),
                      row.value(first + 2).toString(), row.value(first + 3).toString(),
                      row.value(first + 4).toString(), row.value(first + 5).toInt(),
                      row.value(first + 6).toDouble() });
    };
    // Where a preview has just read the rows of the kind, their runs come from what it kept,
    // not from another pass over the folio table. Those rows are nearly always one run, which
    // one pass finds without the sort that grouping costs.
    const RunsStatements sql = d.earlierRuns(recid);
    if (!sql.single.isEmpty()) {
        const QVariantList single = d.firstRow(sql.single);
        if (single.value(0).toLongLong() == 0)
            return runs;
        if (single.value(1).toBool()) {
            addRun(single, 2);
            return runs;
        }
    }
    d.select(sql.grouped, [&](const QVariantList &row) { addRun(row, 0); });
    return runs;
}

QList<PlannedRow> largestYearEndRows(Connection &db, YearEndKind kind, int limit)
{
    Dialect &d = Dialect::of(db);
    return plannedRows(d, d.planLargest(kind, limit), limit);
}

QList<EarlierRow> largestEarlierRows(Connection &db, const QList<int> &recids, int limit)
{
    Dialect &d = Dialect::of(db);
    QList<EarlierRow> rows;
    d.select(d.earlierRowsLargest(recids, limit), [&](const QVariantList &row) {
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
    Dialect &d = Dialect::of(db);
    return plannedRows(d, d.mirrorPlanLargest(limit), limit);
}
