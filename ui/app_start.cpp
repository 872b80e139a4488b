#include "app_start.h"

#include "form1.h"

#include <QApplication>

#include <clocale>

int RunAffine2D(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // QApplication takes the user's locale from the environment; make sure of it, since the
    // decimal separator comes from the C library's numeric locale.
    std::setlocale(LC_ALL, "");
    TForm1 form;
    form.show();
    return app.exec();
}
