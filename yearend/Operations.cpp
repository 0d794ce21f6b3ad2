#include "Operations.h"

#include "Connection.h"

void runYearEnd(Connection &db, YearEndKind kind, const QString &department,
                const QString &documentNo, const QString &description, const QDate &day)
{
    db.transaction([&] {
        db.execute(yearEndDelete(kind));
        db.execute(yearEndInsert(kind, db.engine(), day), { department, documentNo, description });
    });
}

void runYearStart(Connection &db, const std::function<QDate()> &businessDate)
{
    db.transaction([&] {
        for (const YearEndKind kind : { YearEndKind::Agency, YearEndKind::Extra }) {
            db.execute(yearStartDelete(kind));
            db.execute(yearStartInsert(kind, db.engine(), businessDate()));
        }
    });
}
