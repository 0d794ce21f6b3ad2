#include "Operations.h"

#include "Connection.h"
#include "Failure.h"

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
    return { row.value(0).toInt(), row.value(1).toDouble(), 0 };
}

int countOf(Connection &db, const QString &sql)
{
    return firstRow(db, sql).value(0).toInt();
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

QString money(double amount)
{
    return QLocale(QLocale::Turkish, QLocale::Turkey).toString(amount, 'f', 2)
            + QStringLiteral(" TL");
}

[[noreturn]] void refuse(const QString &check)
{
    throw Failure(QStringLiteral("Denetim başarısız: %1").arg(check));
}

void checkNumbers(Connection &db, YearEndKind kind)
{
    const QString sql = yearEndNonNumeric(kind, db.engine());
    if (sql.isEmpty())
        return;
    QStringList folios;
    db.select(sql, [&](const QVariantList &row) { folios.append(row.value(0).toString()); });
    if (folios.isEmpty())
        return;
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
                       .arg(proof.day.toString(QStringLiteral("dd.MM.yyyy")),
                            now.toString(QStringLiteral("dd.MM.yyyy"))));
}

void checkWritten(const Figures &written, const Figures &expected, int recid)
{
    if (written.rows != expected.rows || qAbs(written.total - expected.total) >= Tolerance)
        refuse(QStringLiteral("%1 satırı: önizlemede %2 satır, toplam %3; yazılan %4 satır, "
                              "toplam %5")
                       .arg(recid)
                       .arg(expected.rows)
                       .arg(money(expected.total))
                       .arg(written.rows)
                       .arg(money(written.total)));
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
        refuse(QStringLiteral("FOLYOISL tablosunda yazılan ve silinenlerden başka satırlar da "
                              "değişti"));
}

} // namespace

Figures previewYearEnd(Connection &db, YearEndKind kind)
{
    db.open(); // the statements follow the engine
    checkNumbers(db, kind);
    Figures figures = figuresOf(db, yearEndPlan(kind, db.engine()));
    figures.replaced = countOf(db, rowsOfRecid(yearEndRecid(kind)));
    return figures;
}

YearStartFigures previewYearStart(Connection &db)
{
    YearStartFigures figures;
    for (const YearEndKind kind : { YearEndKind::Agency, YearEndKind::Extra }) {
        Figures &family = kind == YearEndKind::Agency ? figures.agency : figures.extra;
        family = figuresOf(db, rowsOfRecid(yearEndRecid(kind)));
        family.total = -family.total;
        family.replaced = countOf(db, rowsOfRecid(yearStartRecid(kind)));
    }
    return figures;
}

Figures runYearEnd(Connection &db, YearEndKind kind, const QString &department,
                   const QString &documentNo, const QString &description, const QDate &day,
                   const Proof *proof, const Figures *expected)
{
    Figures result;
    db.transaction([&] {
        QMap<qlonglong, qlonglong> before;
        if (proof) {
            checkDay(*proof);
            checkNumbers(db, kind);
            before = rowsPerKind(db);
        }
        result.replaced = db.execute(yearEndDelete(kind));
        result.rows = db.execute(yearEndInsert(kind, db.engine(), day),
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
        if (expected)
            checkWritten(written, *expected, recid);
        const int unbalanced = countOf(db, yearEndUnbalanced(kind, db.engine()));
        if (unbalanced > 0)
            refuse(QStringLiteral("%1 folyo bölümünün bakiyesi devirden sonra sıfır değil")
                           .arg(unbalanced));
        checkOthersUnchanged(before, rowsPerKind(db), { { recid, result } });
    });
    return result;
}

YearStartFigures runYearStart(Connection &db, const std::function<QDate()> &businessDate,
                              const Proof *proof, const YearStartFigures *expected)
{
    YearStartFigures result;
    db.transaction([&] {
        QMap<qlonglong, qlonglong> before;
        if (proof) {
            checkDay(*proof);
            before = rowsPerKind(db);
        }
        QMap<int, Figures> kinds;
        for (const YearEndKind kind : { YearEndKind::Agency, YearEndKind::Extra }) {
            Figures &family = kind == YearEndKind::Agency ? result.agency : result.extra;
            family.replaced = db.execute(yearStartDelete(kind));
            family.rows = db.execute(yearStartInsert(kind, db.engine(), businessDate()));
            if (!proof)
                continue;
            const int recid = yearStartRecid(kind);
            const Figures written = figuresOf(db, rowsOfRecid(recid));
            family.total = written.total;
            if (expected)
                checkWritten(written,
                             kind == YearEndKind::Agency ? expected->agency : expected->extra,
                             recid);
            const int unmatched = countOf(db, yearStartUnmatched(kind));
            if (unmatched > 0)
                refuse(QStringLiteral("%1 yıl sonu satırının tam bir karşılığı yok").arg(unmatched));
            kinds.insert(recid, family);
        }
        if (proof)
            checkOthersUnchanged(before, rowsPerKind(db), kinds);
    });
    return result;
}
