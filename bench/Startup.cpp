// Starts the window as the program does, on the Database.Ini in the directory given as the
// first argument, and quits as soon as the window has shown and filled its department list;
// prints the process's peak memory in KiB. pestovan-bench times it as a whole process.

#include "Dialogs.h"
#include "ExeDir.h"
#include "Main.h"

#include <QApplication>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: pestovan-bench-startup DIR\n");
        return 2;
    }
    SetExeDirForTests(QString::fromLocal8Bit(argv[1]));
    LoadTurkishTranslation();

    TFMain window;
    FMain = &window;
    window.show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (window.formShown())
            application.quit();
    });
    poll.start(1);
    // A box in the way (a settings or database fault) would wait for an operator forever.
    QTimer::singleShot(60000, [&] { application.exit(1); });
    const int result = application.exec();
    FMain = nullptr;

    struct rusage usage
    {
    };
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld\n", usage.ru_maxrss);
    return result;
}
