// What the question's list of rows adds to the preview: the preview of each year-end kind, then
// the thousand largest rows it will write, timed in one process on the benchmark's hotel data.
//
// Usage: pestovan-bench-list [rows …]   (default 100000 1000000; makes its databases with
// pestovan-bench --make beside it)

#include "Connection.h"
#include "ConnectionString.h"
#include "Failure.h"
#include "Operations.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Rounds = 5;
constexpr int Listed = 1000;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

template <typename F> double milliseconds(F &&work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QList<qint64> sizes;
    for (const QString &arg : app.arguments().mid(1))
        sizes.append(arg.toLongLong());
    if (sizes.isEmpty())
        sizes = { 100000, 1000000 };
    std::printf("| rows | operation | preview, ms | list of %d rows, ms | list / preview |\n"
                "|---|---|---|---|---|\n",
                Listed);
    try {
        for (const qint64 rows : sizes) {
            QTemporaryDir dir;
            const QString folios = dir.filePath(QStringLiteral("folios.sqlite"));
            const QString yearEnd = dir.filePath(QStringLiteral("yearend.sqlite"));
            const int made = QProcess::execute(
                    QDir(QCoreApplication::applicationDirPath())
                            .filePath(QStringLiteral("pestovan-bench")),
                    { QStringLiteral("--make"), folios, yearEnd, QString::number(rows),
                      QStringLiteral("0") });
            if (made != 0)
                throw Failure(QStringLiteral("pestovan-bench --make failed"));
            const auto row = [&](const char *name, const QString &path, auto preview,
                                 auto list) {
                QList<double> previews;
                QList<double> lists;
                for (int round = 0; round < Rounds; ++round) {
                    Connection db;
                    db.setConnectionString(JetConnectionString(path));
                    db.open();
                    previews.append(milliseconds([&] { preview(db); }));
                    lists.append(milliseconds([&] { list(db); }));
                }
                std::printf("| %lld | %s | %.0f | %.0f | %.0f%% |\n", rows, name,
                            median(previews), median(lists),
                            100 * median(lists) / median(previews));
                std::fflush(stdout);
            };
            for (const YearEndKind kind : { YearEndKind::Agency, YearEndKind::Extra }) {
                row(kind == YearEndKind::Agency ? "agency year-end" : "extra year-end", folios,
                    [kind](Connection &db) { previewYearEnd(db, kind); },
                    [kind](Connection &db) { largestYearEndRows(db, kind, Listed); });
            }
            row("reversal", yearEnd, [](Connection &db) { previewYearStart(db); },
                [](Connection &db) { largestYearStartRows(db, Listed); });
        }
    } catch (const Failure &failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.message()));
        return 1;
    }
    return 0;
}
