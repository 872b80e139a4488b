#include "form1.h"

#include <QApplication>
#include <QIcon>

#include <clocale>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // QApplication takes the user's locale from the environment; make sure of it, since the
    // decimal separator comes from the C library's numeric locale.
    std::setlocale(LC_ALL, "");
    // The launcher and the icon that the package installs; the desktop shell matches the
    // window to them by this name. Run from the build tree, the theme has no such icon and
    // the window keeps the default one.
    QGuiApplication::setDesktopFileName(QStringLiteral("affine2d"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("affine2d")));
    TForm1 form;
    form.show();
    return app.exec();
}
