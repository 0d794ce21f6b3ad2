#include "Dialogs.h"
#include "Main.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    LoadTurkishTranslation();

    TFMain window;
    FMain = &window;
    window.show();
    const int result = application.exec();
    FMain = nullptr;
    return result;
}
