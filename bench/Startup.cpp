// Starts the window as the program does, on the Database.Ini in the directory given as the
// first argument, and quits as soon as the window has shown and filled its department list,
// or with "window" as the second argument as soon as it has first been painted; prints the
// process's peak memory in KiB. pestovan-bench times it as a whole process.

#include "Dialogs.h"
#include "ExeDir.h"
#include "Main.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace {

long peakKiB()
{
    struct rusage usage
    {
    };
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Ends the process once the window's first paint is done: the department list opens from that
// paint, and the process must not wait for it.
class EndAtFirstPaint : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, [] {
                std::printf("%ld\n", peakKiB());
                std::fflush(stdout);
                std::_Exit(0);
            });
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: pestovan-bench-startup DIR [window]\n");
        return 2;
    }
    SetExeDirForTests(QString::fromLocal8Bit(argv[1]));
    LoadTurkishTranslation();

    const bool windowOnly = argc > 2 && QByteArray(argv[2]) == "window";
    TFMain window;
    FMain = &window;
    EndAtFirstPaint endAtFirstPaint;
    if (windowOnly)
        window.installEventFilter(&endAtFirstPaint);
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

    std::printf("%ld\n", peakKiB());
    return result;
}
