#include "Operations.h"

#include "Connection.h"
#include "Dates.h"
#include "Failure.h"

#include <QHash>
#include <QLocale>
#include <QMap>

namespace {

// Half a unit of the fourth decimal: the precision of the hotel system's money columns.
constexpr double Tolerance = 0.00005;

QVariantList firstRow(Connection &db, const QString &sql)
{
    QVariantList result;
    db.select(sql, [&](const QVariantList &row) {
        if (result.isEmpty())
            result = row;
    });
    return result;
}

Figures figuresOf(Connection &db, const QString &sql)
{
    const QVariantList row = firstRow(db, sql);
    return { row.value(0).toInt(), row.value(1).toDouble(), 0, {}, {} };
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
    const RoomTable room = scalar(db, sqliteRoomInRes()) > 0 ? RoomTable::Res
                                                               : RoomTable::Folyoisl;
    found.insert(db.session(), room);
    return room;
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

[[noreturn]] void refuse(const QString &check)
{
    throw Failure(QStringLiteral("Denetim başarısız: %1").arg(check));
}

[[noreturn]] void refuseOtherRows()
{
    refuse(QStringLiteral("FOLYOISL tablosunda yazılan ve silinenlerden başka satırlar da "
                          "değişti"));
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

// On SQLite: the rows changed since \a before, triggers' changes included, must be the
// \a expected deleted and written ones.
void checkChangeCount(Connection &db, qint64 before, qint64 expected)
{
    if (scalar(db, sqliteChangeCount()) - before != expected)
        refuseOtherRows();
}

[[noreturn]] void throwNonNumeric(const QStringList &folios);

void checkNumbers(Connection &db, YearEndKind kind)
{
    const QString sql = yearEndNonNumeric(kind, db.engine(), roomTable(db));
    if (sql.isEmpty())
        return;
    QStringList folios;
    db.select(sql, [&](const QVariantList &row) { folios.append(row.value(0).toString()); });
    if (!folios.isEmpty())
        throwNonNumeric(folios);
}

[[noreturn]] void throwNonNumeric(const QStringList &folios)
{
    const int shown = 20;
    QString list = folios.mid(0, shown).join(QStringLiteral(", "));
    if (folios.size() > shown)
        list += QStringLiteral(" ve %1 folyo daha").arg(folios.size() - shown);
    throw Failure(QStringLiteral("Bazı folyo satırlarının BORC alanında sayı olmayan değerler "
                                 "var (folyo %1)")
                          .arg(list),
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
    if (found.rows != expected.rows || qAbs(found.total - expected.total) >= Tolerance)
        refuse(QStringLiteral("%1 satırı: önizlemede %2 satır, toplam %3; %4 %5 satır, "
                              "toplam %6")
                       .arg(recid)
                       .arg(expected.rows)
                       .arg(TurkishMoney(expected.total))
                       .arg(written ? QStringLiteral("yazılan")
                                    : QStringLiteral("veri tabanı önizlemeden sonra değişti, şimdi"))
                       .arg(found.rows)
                       .arg(TurkishMoney(found.total)));
}

// Only the rows of the kinds written may differ, and only by what was deleted and written.
void checkOthersUnchanged(QMap<qlonglong, qlonglong> before,
                          const QMap<qlonglong, qlonglong> &after,
                          const QMap<int, Figures> &kinds)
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

// SQLite counts the commits of other connections: the same number means the same data.
QString sqliteSnapshot(Connection &db)
{
    return QStringLiteral("%1/%2").arg(db.session()).arg(scalar(db, sqliteDataVersion()));
}

// Reads the plan of a run of \a kind into the connection's plan table and returns its
// figures; throws when a summed amount is not a number.
Figures fillSqlitePlan(Connection &db, YearEndKind kind)
{
    db.execute(sqlitePlanCreate(kind));
    for (const QString &sql : sqlitePlanFill(kind, roomTable(db)))
        db.execute(sql);
    const QVariantList row = firstRow(db, sqlitePlanFigures(kind));
    if (row.value(2).toInt() > 0) {
        QStringList folios;
        db.select(sqlitePlanNonNumeric(kind),
                  [&](const QVariantList &folio) { folios.append(folio.value(0).toString()); });
        throwNonNumeric(folios);
    }
    return { row.value(0).toInt(), row.value(1).toDouble(), 0, {}, {} };
}

// The SQLite run: writes from the plan the preview read when nothing has changed since, and
// proves what it wrote against that plan. Each plan amount is the negated sum of its part,
// rounded to the fourth decimal, so a part whose one new row is its plan amount balances to
// zero within half a unit of that decimal; the rows after the last one before the insert are
// the new rows, and SQLite's count of changed rows, which includes what triggers change, shows
// that nothing else changed.
Figures runSqliteYearEnd(Connection &db, YearEndKind kind, const QStringList &texts,
                         const QDate &day, const Proof &proof, const Figures *expected)
{
    checkDay(proof);
    Figures result;
    result.checks.append(dayHeld(proof));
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
    const qint64 changesBefore = scalar(db, sqliteChangeCount());
    result.replaced = db.execute(yearEndDelete(kind));
    // New rows come after the last one left: taken after the delete, which may have removed
    // the rows at the end.
    const qint64 lastRowid = scalar(db, sqliteLastFolioRowid());
    result.rows = db.execute(sqliteInsertFromPlan(kind, day), texts);
    checkChangeCount(db, changesBefore, result.replaced + result.rows);
    result.checks.append(onlyWrittenChanged(result.replaced, result.rows));
    const QVariantList written = firstRow(db, sqliteWrittenAgainstPlan(kind, lastRowid));
    result.total = written.value(2).toDouble();
    if (written.value(0).toInt() != plan.rows || written.value(1).toInt() != plan.rows
        || result.rows != plan.rows)
        refuse(QStringLiteral("%1 satırı: plana göre %2 satır, toplam %3; yazılan %4 satır, "
                              "toplam %5")
                       .arg(yearEndRecid(kind))
                       .arg(plan.rows)
                       .arg(TurkishMoney(plan.total))
                       .arg(written.value(0).toInt())
                       .arg(TurkishMoney(result.total)));
    result.checks.append(QStringLiteral("Yazılan %1 satırın her biri planındaki folyo bölümünün "
                                        "bakiyesini sıfırlıyor; toplam %2")
                                 .arg(result.rows)
                                 .arg(TurkishMoney(result.total)));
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

Figures previewYearEnd(Connection &db, YearEndKind kind)
{
    db.open(); // the statements follow the engine
    Figures figures;
    if (sqlitePlan(db)) {
        // The snapshot is the state the plan was read in only when no commit came between.
        const QString before = sqliteSnapshot(db);
        figures = fillSqlitePlan(db, kind);
        if (sqliteSnapshot(db) == before)
            figures.snapshot = before;
    } else {
        checkNumbers(db, kind);
        figures = figuresOf(db, yearEndPlan(kind, db.engine(), roomTable(db)));
    }
    figures.replaced = int(scalar(db, rowsOfRecid(yearEndRecid(kind))));
    return figures;
}

YearStartFigures previewYearStart(Connection &db)
{
    YearStartFigures figures;
    for (const YearEndKind kind : { YearEndKind::Agency, YearEndKind::Extra }) {
        Figures &family = kind == YearEndKind::Agency ? figures.agency : figures.extra;
        family = figuresOf(db, rowsOfRecid(yearEndRecid(kind)));
        family.total = -family.total;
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
        if (proof && sqlitePlan(db)) {
            result = runSqliteYearEnd(db, kind, { department, documentNo, description }, day,
                                      *proof, expected);
            return;
        }
        QMap<qlonglong, qlonglong> before;
        if (proof) {
            checkDay(*proof);
            result.checks.append(dayHeld(*proof));
            checkNumbers(db, kind);
            before = rowsPerKind(db);
        }
        result.replaced = db.execute(yearEndDelete(kind));
        result.rows = db.execute(yearEndInsert(kind, db.engine(), day, roomTable(db)),
                                 { department, documentNo, description });
        if (!proof)
            return;
        const int recid = yearEndRecid(kind);
        const Figures written = figuresOf(db, rowsOfRecid(recid));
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
        const int unbalanced =
                int(scalar(db, yearEndUnbalanced(kind, db.engine(), roomTable(db))));
        if (unbalanced > 0)
            refuse(QStringLiteral("%1 folyo bölümünün bakiyesi devirden sonra sıfır değil")
                           .arg(unbalanced));
        result.checks.append(QStringLiteral("Devirden sonra her folyo bölümünün bakiyesi sıfır"));
        checkOthersUnchanged(before, rowsPerKind(db), { { recid, result } });
        result.checks.append(onlyWrittenChanged(result.replaced, result.rows));
    });
    return result;
}

YearStartFigures runYearStart(Connection &db, const std::function<QDate()> &businessDate,
                              const Proof *proof, const YearStartFigures *expected)
{
    YearStartFigures result;
    db.transaction([&] {
        // SQLite's count of changed rows, triggers' changes included, shows that nothing but
        // the deletes and inserts changed; other engines compare the rows of every kind.
        const bool countChanges = proof && sqlitePlan(db);
        QMap<qlonglong, qlonglong> before;
        if (proof) {
            checkDay(*proof);
            result.checks.append(dayHeld(*proof));
            if (!countChanges)
                before = rowsPerKind(db);
        }
        QMap<int, Figures> kinds;
        for (const YearEndKind kind : { YearEndKind::Agency, YearEndKind::Extra }) {
            Figures &family = kind == YearEndKind::Agency ? result.agency : result.extra;
            const Figures *planned = !expected ? nullptr
                    : kind == YearEndKind::Agency  ? &expected->agency
                                                   : &expected->extra;
            const int recid = yearStartRecid(kind);
            const QString name = kind == YearEndKind::Agency ? QStringLiteral("Acenta: ")
                                                             : QStringLiteral("Ekstra: ");
            const QString mirrored = QStringLiteral("%1 yıl sonu satırının her birinin tam bir "
                                                    "karşılığı yazıldı");
            const qint64 changesBefore =
                    countChanges ? scalar(db, sqliteChangeCount()) : 0;
            family.replaced = db.execute(yearStartDelete(kind));
            const qint64 lastRowid = countChanges
                    ? scalar(db, sqliteLastFolioRowid())
                    : 0;
            family.rows = db.execute(yearStartInsert(kind, db.engine(), businessDate()));
            if (!proof)
                continue;
            if (countChanges) {
                checkChangeCount(db, changesBefore, family.replaced + family.rows);
                result.checks.append(name + onlyWrittenChanged(family.replaced, family.rows));
                const QVariantList mirrors = firstRow(db, sqliteMirrorsInOrder(kind, lastRowid));
                family.total = mirrors.value(2).toDouble();
                if (planned) {
                    const Figures found { mirrors.value(3).toInt(), family.total, 0, {}, {} };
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
            const int unmatched = int(scalar(db, yearStartUnmatched(kind)));
            if (unmatched > 0)
                refuse(QStringLiteral("%1 yıl sonu satırının tam bir karşılığı yok").arg(unmatched));
            result.checks.append(name + mirrored.arg(family.rows));
            kinds.insert(recid, family);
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
