// Grabs the window given by its X id and checks the start picture of the main window:
// client size, button-face background, two white axes crossing at (212, 207) of the drawing
// area. Writes the grab to the PNG path given; with --grab-only it checks nothing; with --figure
// it checks the client size and that a figure is drawn on the drawing area instead.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int failures = 0;

void expect(bool ok, const char *what, int a = 0, int b = 0)
{
    if (!ok) {
        std::printf("FAIL: %s (%d, %d)\n", what, a, b);
        ++failures;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    const bool grabOnly = argc == 4 && std::strcmp(argv[3], "--grab-only") == 0;
    const bool figure = argc == 4 && std::strcmp(argv[3], "--figure") == 0;
    if (argc != 3 && !grabOnly && !figure) {
        std::fprintf(stderr, "usage: smoke_check WINDOW_ID OUT.png [--grab-only | --figure]\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const auto wid = static_cast<WId>(std::strtoull(argv[1], nullptr, 0));
    const QImage shot
        = app.primaryScreen()->grabWindow(wid).toImage().convertToFormat(QImage::Format_RGB32);
    if (shot.isNull()) {
        std::printf("FAIL: could not grab window %s\n", argv[1]);
        return 1;
    }
    shot.save(QString::fromLocal8Bit(argv[2]));
    std::printf("window %dx%d, saved to %s\n", shot.width(), shot.height(), argv[2]);
    if (grabOnly)
        return 0;

    const QRgb white = qRgb(255, 255, 255);
    // The drawing area starts 8 pixels into the client area, and the vertical axis is its
    // column 212: the first white pixel down that column tells where the client area begins.
    const int axisX = 8 + 212;
    int top = -1;
    for (int y = 0; y < shot.height(); ++y) {
        if (shot.pixel(axisX, y) == white) {
            top = y - 8;
            break;
        }
    }
    expect(top >= 0, "vertical axis found");
    if (top < 0)
        return 1;
    expect(shot.width() == 670, "client width 670", shot.width());
    expect(shot.height() - top == 458, "client height 458", shot.height() - top);

    if (figure) {
        // Window-text ink on the drawing area (the origin bar covers its last 8 columns).
        int ink = 0;
        for (int y = 0; y < 415; ++y)
            for (int x = 0; x < 417; ++x)
                ink += shot.pixel(8 + x, top + 8 + y) == qRgb(0, 0, 0);
        expect(ink >= 100, "a figure drawn", ink);
        if (failures == 0)
            std::printf("smoke check passed: %d figure pixels\n", ink);
        return failures == 0 ? 0 : 1;
    }

    for (int y = 0; y < 415; ++y)
        expect(shot.pixel(axisX, top + 8 + y) == white, "vertical axis pixel", axisX, y);
    // The vertical origin bar covers the drawing area's last 8 columns.
    for (int x = 0; x < 417; ++x)
        expect(shot.pixel(8 + x, top + 8 + 207) == white, "horizontal axis pixel", x, 207);

    const QRgb face = shot.pixel(8 + 20, top + 8 + 20);
    expect(face != white && qRed(face) == qGreen(face) && qGreen(face) == qBlue(face)
            && qRed(face) > 200,
        "button-face background", qRed(face), qBlue(face));
    expect(shot.pixel(8 + 211, top + 8 + 20) == face, "nothing beside the axis", 211, 20);

    if (failures == 0)
        std::printf("smoke check passed\n");
    return failures == 0 ? 0 : 1;
}
