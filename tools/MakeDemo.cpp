// Writes the demo hotel database and its Database.Ini beside the program.

#include "DemoDatabase.h"

#include "Connection.h"
#include "ConnectionString.h"
#include "Dates.h"
#include "Failure.h"
#include "Operations.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
            "Writes a demo hotel database (SQLite) and the Database.Ini that selects it."));
    parser.addHelpOption();
    const QCommandLineOption dirOption(
            QStringLiteral("dir"),
            QStringLiteral("Directory of the program (default: this one's)."),
            QStringLiteral("dir"), QCoreApplication::applicationDirPath());
    const QCommandLineOption startOption(
            QStringLiteral("year-start"),
            QStringLiteral(
                    "Set the business date to the year-start day instead of the year-end day, "
                    "with the year-end carried over the day before."));
    const QCommandLineOption roomOption(
            QStringLiteral("odano-in-folyoisl"),
            QStringLiteral("Keep the room number in FOLYOISL instead of RES."));
    parser.addOptions({ dirOption, startOption, roomOption });
    parser.process(app);

    const QString dir = parser.value(dirOption);
    const QString relative = QStringLiteral("DB\\Demo.sqlite");
    const QString path = QDir(dir).filePath(QStringLiteral("DB/Demo.sqlite"));
    const QDate businessDate = parser.isSet(startOption) ? yearStartDay() : yearEndDay();
    const RoomColumn room = parser.isSet(roomOption) ? RoomColumn::InFolyoisl : RoomColumn::InRes;
    try {
        if (QFile::exists(path) && !QFile::remove(path))
            throw Failure(QStringLiteral("Cannot replace %1").arg(path));
        CreateHotelDatabase(path, room, businessDate);
        FillDemoHotel(path, room);
        if (parser.isSet(startOption)) {
            // The hotel closed its year yesterday, as it would before the reversal.
            Connection db;
            db.setConnectionString(JetConnectionString(path));
            for (const YearEndKind kind : { YearEndKind::Agency, YearEndKind::Extra })
                runYearEnd(db, kind, QStringLiteral("DVR"), QStringLiteral("YY"),
                           QStringLiteral("Devir Tutarı"), yearEndDay());
        }
        WriteDemoSettings(dir, relative);
    } catch (const Failure &failure) {
        std::fprintf(stderr, "pestovan-demo: %s\n", qPrintable(failure.message()));
        return 1;
    }
    std::printf("Demo hotel database %s, business date %s\n", qPrintable(path),
                qPrintable(businessDate.toString(Qt::ISODate)));
    return 0;
}
