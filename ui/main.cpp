#include "form1.h"
#include "qt_translation.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QIcon>
#include <QSettings>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The exit statuses of a command line: 1 the program could not run, 2 it was called wrongly.
constexpr int kCannotRun = 1;
constexpr int kUsageError = 2;

void SayOnStderr(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stderr);
}

// The command line: help and version answer on the terminal and end the program; a wrong call
// ends it with a usage error; the file, if any, is opened once the window is up. Read under a
// core application, before the GUI one, whose platform plugin ends the program where there is
// no display.
std::optional<QString> FileToOpen(int &argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_ALL, "");
    QCoreApplication::setApplicationVersion(QStringLiteral(AFFINE2D_VERSION));
    InstallQtTranslation(app);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Аффинные преобразования плоской фигуры из файла точек."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"),
        QStringLiteral("Файл точек, который открыть при запуске."), QStringLiteral("[FILE]"));

    const bool parsed = parser.parse(QCoreApplication::arguments());
    if (parsed && parser.isSet(help))
        parser.showHelp(EXIT_SUCCESS);
    if (parsed && parser.isSet(version))
        parser.showVersion();
    const QStringList files = parser.positionalArguments();
    if (!parsed || files.size() > 1) {
        const QString why = parsed ? QStringLiteral("открывается один FILE, а задано %1: %2")
                                         .arg(files.size())
                                         .arg(files.join(QLatin1Char(' ')))
                                   : parser.errorText();
        SayOnStderr(QCoreApplication::applicationName() + QStringLiteral(": ") + why);
        SayOnStderr(parser.helpText().section(QLatin1Char('\n'), 0, 0));
        std::exit(kUsageError);
    }
    return files.isEmpty() ? std::nullopt : std::optional(files.first());
}

// What Qt says while the GUI application connects to the display, held back until it is known
// whether it connected: when it cannot, its platform plugin ends the program with a fatal
// message (an abort) after a few lines of its own, and the user gets one line and status 1
// instead.
class DisplayConnection
{
public:
    // program: the name the line begins with.
    explicit DisplayConnection(QString program)
    {
        s_program = std::move(program);
        s_previous = qInstallMessageHandler(&DisplayConnection::hold);
    }
    DisplayConnection(const DisplayConnection &) = delete;
    DisplayConnection &operator=(const DisplayConnection &) = delete;

    // Connected: what was held back is said after all, as it would have been.
    ~DisplayConnection()
    {
        qInstallMessageHandler(s_previous);
        const std::lock_guard lock(s_mutex);
        for (const Held &m : s_held) {
            const QMessageLogContext context(
                m.file.constData(), m.line, m.function.constData(), m.category.constData());
            if (s_previous)
                s_previous(m.type, context, m.text);
        }
        s_held.clear();
    }

private:
    struct Held
    {
        QtMsgType type;
        QByteArray file, function, category;
        int line;
        QString text;
    };

    static void hold(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        // Qt's own threads may speak meanwhile.
        const std::lock_guard lock(s_mutex);
        if (type != QtFatalMsg) {
            s_held.push_back(
                { type, context.file, context.function, context.category, context.line, text });
            return;
        }
        // The platform plugin's own words say why; its first, the fatal message's otherwise.
        QString why = text.section(QLatin1Char('\n'), 0, 0);
        for (const Held &m : s_held) {
            if (m.category.startsWith("qt.qpa")) {
                why = m.text;
                break;
            }
        }
        const QString display = qEnvironmentVariable("DISPLAY");
        QString where = display.isEmpty() ? QStringLiteral("DISPLAY не задан")
                                          : QStringLiteral("DISPLAY=%1").arg(display);
        if (const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM"); !platform.isEmpty())
            where = QStringLiteral("QT_QPA_PLATFORM=%1, %2").arg(platform, where);
        SayOnStderr(
            QStringLiteral("%1: нет дисплея (%2): %3").arg(s_program, where, why.simplified()));
        // Out at once: the application is half made, and nothing of it is to be run down.
        std::fflush(stdout);
        std::_Exit(kCannotRun);
    }

    static inline QString s_program;
    static inline QtMessageHandler s_previous = nullptr;
    static inline std::mutex s_mutex;
    static inline std::vector<Held> s_held;
};

} // namespace

int main(int argc, char *argv[])
{
    const std::optional<QString> file = FileToOpen(argc, argv);
    std::optional<DisplayConnection> connecting(
        std::in_place, QFileInfo(QString::fromLocal8Bit(argv[0])).fileName());
    QApplication app(argc, argv);
    connecting.reset();
    // QApplication takes the user's locale from the environment; make sure of it, since the
    // decimal separator comes from the C library's numeric locale.
    std::setlocale(LC_ALL, "");
    QCoreApplication::setApplicationVersion(QStringLiteral(AFFINE2D_VERSION));
    // Where the settings live: ~/.config/Affine2D/affine2d.conf on Linux.
    QCoreApplication::setOrganizationName(QStringLiteral("Affine2D"));
    QCoreApplication::setApplicationName(QStringLiteral("affine2d"));
    InstallQtTranslation(app);

    // The launcher and the icon that the package installs; the desktop shell matches the
    // window to them by this name. Run from the build tree, the theme has no such icon and
    // the window keeps the default one.
    QGuiApplication::setDesktopFileName(QStringLiteral("affine2d"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("affine2d")));
    TForm1 form;
    form.keepRecentFiles(std::make_unique<QSettings>());
    form.show();
    // Once the window is up, so that a long load or a failure box has a window to belong to.
    if (file)
        QTimer::singleShot(0, &form, [&form, path = *file] { form.openFile(path); });
    return app.exec();
}
