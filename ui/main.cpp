#include "form1.h"
#include "qt_translation.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QTimer>

#include <clocale>

namespace {

// The command line: help and version answer on the terminal and end the program; the file, if
// any, is opened once the window is up. Read under a core application, before the GUI one,
// whose platform plugin would end the program where there is no display.
QStringList FilesToOpen(int &argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_ALL, "");
    QCoreApplication::setApplicationVersion(QStringLiteral(AFFINE2D_VERSION));
    InstallQtTranslation(app);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Аффинные преобразования плоской фигуры из файла точек."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"),
        QStringLiteral("Файл точек, который открыть при запуске."), QStringLiteral("[FILE]"));
    parser.process(app);
    return parser.positionalArguments();
}

} // namespace

int main(int argc, char *argv[])
{
    const QStringList files = FilesToOpen(argc, argv);
    QApplication app(argc, argv);
    // QApplication takes the user's locale from the environment; make sure of it, since the
    // decimal separator comes from the C library's numeric locale.
    std::setlocale(LC_ALL, "");
    QCoreApplication::setApplicationVersion(QStringLiteral(AFFINE2D_VERSION));
    InstallQtTranslation(app);

    // The launcher and the icon that the package installs; the desktop shell matches the
    // window to them by this name. Run from the build tree, the theme has no such icon and
    // the window keeps the default one.
    QGuiApplication::setDesktopFileName(QStringLiteral("affine2d"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("affine2d")));
    TForm1 form;
    form.show();
    // Once the window is up, so that a long load or a failure box has a window to belong to.
    if (!files.isEmpty())
        QTimer::singleShot(0, &form, [&form, file = files.first()] { form.openFile(file); });
    return app.exec();
}
