// «Сохранить как…» and «Экспорт рисунка…»: the figure saved and opened again bit for bit, the
// picture written pixel for pixel, their dialogs, and failures that leave the old file and show
// one box.
#include "../failing_place.h"
#include "file_dialogs.h"
#include "form_harness.h"
#include "messages.h"
#include "qt_translation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Coordinates whose shortest texts are long, so that a rounded save shows.
const std::string figure = "5\n0;0\n100.1;1e-3\n33.333333333333336;-70.25\n-0.1;12\n0;0\n";

// The first pixel where the file's picture differs from the surface, or "" when none does.
QString DifferenceFromFile(const QString &path, const QImage &surface)
{
    // RGB32 has no palette or alpha, so pixel() gives opaque values whatever format the file was
    // stored in. A file that does not load leaves a null image, which the size check below reports
    // as "size 0x0" rather than passing it as equal.
    const QImage back = QImage(path).convertToFormat(QImage::Format_RGB32);
    if (back.size() != surface.size())
        return QStringLiteral("size %1x%2").arg(back.width()).arg(back.height());
    // Rows run from the top and columns from the left, so the text names the topmost differing
    // pixel, and the leftmost within its row.
    for (int y = 0; y < back.height(); ++y) {
        for (int x = 0; x < back.width(); ++x) {
            if (back.pixel(x, y) != surface.pixel(x, y))
                return QStringLiteral("pixel (%1, %2)").arg(x).arg(y);
        }
    }
    // A null QString compares equal to QString(), which is what the callers hand to QCOMPARE; on a
    // mismatch the test log then prints the place itself.
    return {};
}

// Only an exact match counts, alpha byte included, so the picture must give opaque pixels for an
// opaque ink. The comparison binds tighter than +=, so each pixel adds 0 or 1.
int CountInk(const QImage &picture, QRgb ink)
{
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            n += picture.pixel(x, y) == ink;
    return n;
}

// Builds the text the harness is expected to have noted for one box: the title, a bar, then the
// message. Comparing h.errors with a list of one such text checks the title, the words and the
// number of boxes together.
QString Box(const QString &message)
{
    return ErrorGuard::applicationTitle() + QLatin1Char('|') + message;
}

} // namespace

// QTest::addColumn and QFETCH carry values through the meta-type system, so the enums used as
// columns need declaring. The macro specializes a Qt template and has to stand outside the
// anonymous namespace.
Q_DECLARE_METATYPE(TPlace)
Q_DECLARE_METATYPE(TSavedFile)
Q_DECLARE_METATYPE(TSaveReason)

class TestSaveExport : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other slots. For each remaining slot it first calls the
    // one of the same name ending in _data, if there is one, and then runs the test once per row.
    void initTestCase();
    void saveThenOpen_data();
    void saveThenOpen();
    void saveFailure();
    void cancelWritesNothing();
    void longSaveIsAJob_data();
    void longSaveIsAJob();
    void saveDialog();
    void exportDialog();
    void exportMatchesSurface_data();
    void exportMatchesSurface();
    void exportFailures_data();
    void exportFailures();
    void saveWords_data();
    void saveWords();
    void fullDiskWords();
    void picturePath_data();
    void picturePath();
    void proposedExportName_data();
    void proposedExportName();
};

// The translation is installed on the application object, so one call serves the tests that
// follow. Without it saveDialog would not find the word «существует» in the overwrite question.
void TestSaveExport::initTestCase()
{
    // The overwrite question is Qt's own; it must come in Russian.
    QVERIFY(InstallQtTranslation(*qApp));
}

// The second locale writes a decimal comma. A save or a read that followed the locale would turn
// 100.1 into 100,1 or stop at the point, and the round trip would break in that row alone.
void TestSaveExport::saveThenOpen_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("point") << QByteArray("C");
    QTest::newRow("comma") << QByteArray("ru_RU.UTF-8");
}

// A transformed figure saved and opened again is the same to the bit, and draws the same; the
// save itself changes nothing in the window.
void TestSaveExport::saveThenOpen()
{
    QFETCH(QByteArray, locale);
    FormHarness h;
    const LocaleScope scope(locale.constData());
    // A locale that is not installed cannot be tested, so its row is skipped and not failed.
    if (!scope.ok)
        QSKIP("locale not generated");
    TForm1 &f = *h.form;
    h.open(figure);
    // The fields are filled before the clicks that use them. Neither 0.7 nor 1.3 has an exact
    // binary form, so coordinates computed from them are likely to need many digits, which a
    // rounded save would lose.
    f.Edit3->setText(QStringLiteral("0.7"));
    f.Edit4->setText(QStringLiteral("1.3"));
    f.Button8->click();
    f.Button5->click();
    const TRealPix points = f.document().engine().Points;
    const TRealPix snapshot = f.document().state().Snapshot;
    // copy() makes a deep copy, so later drawing on the surface cannot alter the picture kept for
    // comparison.
    const QImage picture = h.surface().copy();

    const QString path = h.dir.filePath(QStringLiteral("saved.txt"));
    // This hook answers in place of the dialog: a path means the user confirmed it, an empty
    // optional means cancel. It must be set before the command is triggered.
    f.AskSavePath = [&] { return std::optional<QString>(path); };
    f.N4->trigger();
    QCOMPARE(h.errors, QStringList());
    // These checks come before the file is opened again, because opening replaces the points and
    // the snapshot and would hide a change made by the save itself.
    QVERIFY(SameBits(f.document().engine().Points, points));
    QVERIFY(SameBits(f.document().state().Snapshot, snapshot));
    QVERIFY(h.surface() == picture);

    h.openPath(path);
    QVERIFY(SameBits(f.document().engine().Points, points));
    QCOMPARE(f.document().engine().Count, 5);
    QVERIFY(h.surface() == picture);
    QCOMPARE(h.errors, QStringList());
}

void TestSaveExport::saveFailure()
{
    FormHarness h;
    TForm1 &f = *h.form;
    h.open(figure);
    f.Button8->click();
    const TRealPix points = f.document().engine().Points;
    const TRealPix snapshot = f.document().state().Snapshot;
    const QImage picture = h.surface().copy();
    // A folder already has the target's name, so the save must fail. The place lies inside the
    // harness's scratch folder and is declared after the harness, so it is destroyed first, while
    // that folder still exists.
    const TFailingPlace made(TPlace::Folder,
        fs::path(h.dir.filePath(QStringLiteral("place")).toStdString()), "busy.txt", "");
    f.AskSavePath = [&] { return std::optional<QString>(QString::fromStdString(made.Target())); };
    f.N4->trigger();
    QCOMPARE(h.errors,
        QStringList { Box(QStringLiteral("Не удалось сохранить файл «busy.txt»: это папка.")) });
    // An empty text means the place is as it was made. The lines after it check the other half: a
    // failed save must leave the points, the snapshot and the drawing alone too.
    QCOMPARE(made.Change(), QString());
    QVERIFY(SameBits(f.document().engine().Points, points));
    QVERIFY(SameBits(f.document().state().Snapshot, snapshot));
    QVERIFY(h.surface() == picture);
}

void TestSaveExport::cancelWritesNothing()
{
    FormHarness h;
    h.open(figure);
    int asked = 0;
    // The comma operator counts the question and then returns the empty optional. The total of 2
    // below proves that both commands did ask, so the test cannot pass because a command did
    // nothing.
    h.form->AskSavePath = [&] { return ++asked, std::optional<QString>(); };
    h.form->AskExportPath = [&] { return ++asked, std::optional<QString>(); };
    h.form->N4->trigger();
    h.form->N5->trigger();
    QCOMPARE(asked, 2);
    // figure1.txt is the file h.open wrote to open the figure; any other name here would be a file
    // left by a cancelled command.
    QCOMPARE(QDir(h.dir.path()).entryList(QDir::Files), QStringList { "figure1.txt" });
    QCOMPARE(h.errors, QStringList());
}

void TestSaveExport::longSaveIsAJob_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QByteArray>("start"); // of the file written whole
    // Four kinds of file, each cancelled and left to end, make eight rows. The start column
    // matters only in the rows left to end; a cancelled row is compared with the old content
    // instead.
    for (const bool cancel : { true, false }) {
        const char *how = cancel ? "cancelled" : "left to end";
        QTest::addRow("save, %s", how) << "old.txt" << cancel << QByteArray("5\n");
        QTest::addRow("png, %s", how) << "old.png" << cancel << QByteArray("\x89PNG");
        QTest::addRow("svg, %s", how) << "old.svg" << cancel << QByteArray("<?xml");
        QTest::addRow("pdf, %s", how) << "old.pdf" << cancel << QByteArray("%PDF");
    }
}

// A save or an export long enough runs as the transforms do: off the GUI thread, under its
// dialog; «Отмена» leaves the old file as it was and nothing beside it.
void TestSaveExport::longSaveIsAJob()
{
    QFETCH(QString, name);
    QFETCH(bool, cancel);
    QFETCH(QByteArray, start);
    // The suffix picks the command: .txt goes through the save, anything else through the export.
    // Both path hooks are set below, so only the triggered action has to differ.
    const bool picture = !name.endsWith(QLatin1String(".txt"));
    FormHarness h;
    TForm1 &f = *h.form;
    h.open(figure);
    f.Button8->click();
    const QString path = h.dir.filePath(name);
    {
        // The inner block closes the file, and so flushes "old" to the disk, before the job tries
        // to replace it.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    f.AskSavePath = [&] { return std::optional<QString>(path); };
    f.AskExportPath = [&] { return std::optional<QString>(path); };

    // The flag is shared by two threads: the job waits on it off the GUI thread while the dialog's
    // tick sets it on the GUI thread, hence the atomic.
    std::atomic<bool> shown { false };
    f.jobSeams().showAfterMs = 0;
    // Holds the job at its start until the dialog has been seen or a stop is asked for. So small a
    // figure would otherwise be written before the dialog could appear, and there would be no
    // label to read and nothing to cancel.
    f.jobSeams().started = [&](const std::atomic<bool> &stop) {
        while (!shown && !stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    QString label;
    f.jobSeams().ticked = [&](QProgressDialog &dialog) {
        // Only the first tick with a visible dialog acts; later ticks return here, so the cancel
        // button is pressed at most once.
        if (shown || !dialog.isVisible())
            return;
        label = dialog.labelText();
        // The press comes before the flag is set. In the other order the job would be released
        // first and could finish writing before the cancel reached it.
        if (cancel)
            QTest::mouseClick(dialog.findChild<QPushButton *>(), Qt::LeftButton);
        shown = true;
    };
    (picture ? f.N5 : f.N4)->trigger();

    QCOMPARE(h.errors, QStringList());
    QCOMPARE(label,
        (picture ? QStringLiteral("Экспорт рисунка «%1»…")
                 : QStringLiteral("Сохранение файла «%1»…"))
            .arg(name));
    QVERIFY(!QApplication::activeModalWidget());
    // entryList sorts by name, so figure1.txt comes before old.*. A temporary file left beside the
    // target would make the list longer and fail the comparison.
    QCOMPARE(QDir(h.dir.path()).entryList(QDir::Files), (QStringList { "figure1.txt", name }));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    if (cancel)
        QCOMPARE(written.readAll(), QByteArray("old"));
    else
        QCOMPARE(written.readAll().left(start.size()), start);
    // PNG is lossless, so the finished file can be compared with the surface pixel by pixel. The
    // vector formats are checked by their first bytes alone.
    if (!cancel && name.endsWith(QLatin1String(".png")))
        QCOMPARE(DifferenceFromFile(path, h.surface()), QString());
}

// Answers the save dialogs as a user would: notes what the dialog proposes, types a name if
// given one, confirms, and answers the overwrite question with yes.
struct DialogAnswer
{
    QString proposedName;
    // Doubles as the state of the answer: while it is empty the dialog has not been seen yet, and
    // once filled the dialog is not answered again.
    QString proposedFolder;
    QStringList questions;
    QString typed;

    // Call this before the key press that opens the dialog. The dialog runs its own event loop, so
    // the press does not return until it is closed, and only a timer can act meanwhile. The timer
    // keeps a pointer to this object, which must outlive its ticks. Accepting goes through the
    // QDialog base because accept() is protected in QFileDialog; the call is virtual and still
    // reaches QFileDialog's own handling.
    void start(QWidget *owner, QFileDialog *dialog)
    {
        auto *timer = new QTimer(owner);
        QObject::connect(timer, &QTimer::timeout, owner, [this, timer, dialog] {
            // The overwrite question opens on top of the file dialog and becomes the active modal
            // widget, so the message box is tested for first.
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                questions << box->text();
                box->button(QMessageBox::Yes)->click();
            } else if (modal == dialog && proposedFolder.isEmpty()) {
                // fileNameEdit is the name field of Qt's own dialog. A native dialog has no such
                // child, which is why the tests check DontUseNativeDialog before starting the
                // answer.
                auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                proposedName = name->text();
                proposedFolder = dialog->directory().absolutePath();
                // With nothing typed the proposed name stays and is the one confirmed.
                if (!typed.isEmpty())
                    name->setText(typed);
                // Later, so that this tick ends before the overwrite question opens: a timer
                // does not fire again inside its own slot.
                QMetaObject::invokeMethod(
                    dialog, [dialog] { static_cast<QDialog *>(dialog)->accept(); },
                    Qt::QueuedConnection);
            } else if (!modal && !proposedFolder.isEmpty()) {
                // No modal widget after the dialog was seen means it has closed, so the timer
                // ends. Before the dialog opens there is no modal widget either, but the folder is
                // still empty then and the timer goes on waiting.
                timer->deleteLater();
            }
        });
        timer->start(20);
    }
};

// Ctrl+S on the window: the dialog proposes the file last opened; confirming it asks before
// replacing that file, then saves the figure into it.
void TestSaveExport::saveDialog()
{
    FormHarness h;
    TForm1 &f = *h.form;
    QFileDialog *d = f.SaveDialog1;
    QCOMPARE(d->acceptMode(), QFileDialog::AcceptSave);
    QVERIFY(d->testOption(QFileDialog::DontUseNativeDialog));
    // The question before replacing a file is Qt's default; setting this option would drop it, and
    // the count of one question below would fail.
    QVERIFY(!d->testOption(QFileDialog::DontConfirmOverwrite));
    QCOMPARE(d->nameFilters(),
        QStringList({ QStringLiteral("Файлы точек (*.txt)"), QStringLiteral("Все файлы (*)") }));
    QCOMPARE(d->defaultSuffix(), QStringLiteral("txt"));

    h.open(figure);
    // Changes the figure after opening, so that it differs from figure1.txt. Finding these points
    // on opening the file again then proves the file was really replaced.
    f.Button8->click();
    const TRealPix points = f.document().engine().Points;
    const QString opened = h.dir.filePath(QStringLiteral("figure1.txt"));
    QCOMPARE(f.document().state().OpenedPath, opened);

    DialogAnswer answer;
    answer.start(&f, d);
    f.show();
    // A shortcut is delivered only to the active window, so the key must wait for activation. It
    // is sent to a text field to show that the command works while the focus is in one.
    QVERIFY(QTest::qWaitForWindowActive(&f));
    QTest::keyClick(f.Edit1, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(answer.proposedName, QStringLiteral("figure1.txt"));
    QCOMPARE(answer.proposedFolder, QDir(h.dir.path()).absolutePath());
    QCOMPARE(answer.questions.size(), 1);
    QVERIFY2(answer.questions[0].contains(QStringLiteral("figure1.txt"))
            && answer.questions[0].contains(QStringLiteral("существует")),
        qPrintable(answer.questions[0]));
    QCOMPARE(h.errors, QStringList());

    // By now the key press has returned, so the dialog is closed and the save is done; the file
    // can be read back.
    h.openPath(opened);
    QVERIFY(SameBits(f.document().engine().Points, points));
}

// Ctrl+E on the window: the picture is proposed beside the file last opened, under its name;
// a bare name typed becomes a PNG file, or a file of the filter chosen.
void TestSaveExport::exportDialog()
{
    FormHarness h;
    TForm1 &f = *h.form;
    QFileDialog *d = f.ExportDialog1;
    QCOMPARE(d->acceptMode(), QFileDialog::AcceptSave);
    QVERIFY(d->testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(d->nameFilters(),
        QStringList({ QStringLiteral("Рисунок PNG (*.png)"), QStringLiteral("Рисунок BMP (*.bmp)"),
            QStringLiteral("Рисунок JPEG (*.jpg *.jpeg)"),
            QStringLiteral("Векторный рисунок SVG (*.svg)"), QStringLiteral("Документ PDF (*.pdf)"),
            QStringLiteral("Все файлы (*)") }));
    QCOMPARE(d->defaultSuffix(), QStringLiteral("png"));

    h.open(figure);
    DialogAnswer answer;
    // Typed without a suffix over the proposed figure1.png: the default suffix makes it
    // drawing.png. No such file exists yet, so no overwrite question is expected.
    answer.typed = QStringLiteral("drawing");
    answer.start(&f, d);
    f.show();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    QTest::keyClick(f.Edit1, Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(answer.proposedName, QStringLiteral("figure1.png"));
    QCOMPARE(answer.proposedFolder, QDir(h.dir.path()).absolutePath());
    QCOMPARE(answer.questions, QStringList());
    QCOMPARE(h.errors, QStringList());
    const QString png = h.dir.filePath(QStringLiteral("drawing.png"));
    QCOMPARE(QImageReader(png).format(), QByteArray("png"));
    QCOMPARE(DifferenceFromFile(png, h.surface()), QString());

    // The user's choice of filter, by the keys on the dialog's own list.
    auto *types = d->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types);
    // The list starts at the PNG filter and each Down moves one filter on: BMP, JPEG, SVG, PDF,
    // then all files, where the default suffix is png again. For the JPEG filter, which has two
    // suffixes, the first one is taken.
    for (const char *suffix : { "bmp", "jpg", "svg", "pdf", "png" }) {
        QTest::keyClick(types, Qt::Key_Down);
        QCOMPARE(d->defaultSuffix(), QString::fromLatin1(suffix));
    }
}

void TestSaveExport::exportMatchesSurface_data()
{
    // The name is what the user gives and written is the file expected on the disk; they differ
    // only in the last row, where "picture" becomes "picture.png". The formats here are lossless,
    // as a pixel comparison needs.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("png") << "picture.png"
                         << "picture.png" << QByteArray("png");
    QTest::newRow("bmp") << "picture.bmp"
                         << "picture.bmp" << QByteArray("bmp");
    QTest::newRow("ppm") << "picture.ppm"
                         << "picture.ppm" << QByteArray("ppm");
    QTest::newRow("no suffix") << "picture"
                               << "picture.png" << QByteArray("png");
}

// The file is the surface as drawn, the trail of earlier positions included.
void TestSaveExport::exportMatchesSurface()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    QFETCH(QByteArray, format);
    FormHarness h;
    TForm1 &f = *h.form;
    h.open(figure);
    // Taken before the moves below, so it holds the first position alone and can be looked for
    // later in the exported trail.
    const QImage first = h.surface().copy();
    f.CK->setChecked(false);
    f.Button1->click();
    f.Button1->click();

    f.AskExportPath = [&] { return std::optional<QString>(h.dir.filePath(name)); };
    f.N5->trigger();
    QCOMPARE(h.errors, QStringList());
    const QString path = h.dir.filePath(written);
    QImageReader reader(path);
    // Makes the reader judge by the bytes and ignore the suffix, so a picture written in one
    // format under another's name is caught.
    reader.setDecideFormatFromContent(true);
    QCOMPARE(reader.format(), format);
    QCOMPARE(DifferenceFromFile(path, h.surface()), QString());

    // Every pixel of the figure's first position is still there, but where a later redraw
    // put the axes over it; and more besides.
    const QImage back = QImage(path).convertToFormat(QImage::Format_RGB32);
    const QRgb ink = FormHarness::ink();
    const int originX = f.document().engine().OriginX;
    const int originY = f.document().engine().OriginY;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            // The column originX and the row originY are left out: the axes are drawn there again
            // by later redraws and may cover the ink of the first position.
            if (first.pixel(x, y) == ink && x != originX && y != originY)
                QCOMPARE(back.pixel(x, y), ink);
        }
    }
    // The loop above shows that the first position survived; the strictly larger count shows that
    // later positions were added to it. An export of the first picture alone would give equal
    // counts.
    QVERIFY(CountInk(back, ink) > CountInk(first, ink));
}

void TestSaveExport::exportFailures_data()
{
    QTest::addColumn<TPlace>("place");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("target is a folder") << TPlace::Folder << "picture.png"
                                        << "это папка";
    QTest::newRow("read-only mount") << TPlace::ReadOnlyMount << "picture.png"
                                     << "файл только для чтения";
    // The place itself can be written to, so this failure comes from the suffix alone.
    QTest::newRow("unknown format") << TPlace::Writable << "picture.xyz"
                                    << "формат «xyz» не поддерживается";
    // The surface's PNG is a few KiB, all of it in Qt's buffer until the commit.
    QTest::newRow("full disk at the commit") << TPlace::FullDisk << "picture.png"
                                             << "диск переполнен";
}

// A failed export shows one box with the reason and leaves whatever the name held.
void TestSaveExport::exportFailures()
{
    QFETCH(TPlace, place);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    FormHarness h;
    TForm1 &f = *h.form;
    h.open(figure);
    const TFailingPlace made(place, fs::path(h.dir.filePath(QStringLiteral("place")).toStdString()),
        name.toStdString(), "old picture");
    // Not every system can stage a read-only mount or a full disk. The row is then skipped with
    // the place's own reason, before its target is used.
    if (made.SkipReason)
        QSKIP(made.SkipReason);

    f.AskExportPath = [&] { return std::optional<QString>(QString::fromStdString(made.Target())); };
    f.N5->trigger();
    // For the row "unknown format" the two parts give «picture.xyz» and then the reason, «формат
    // «xyz» не поддерживается», closed by a full stop. The list of one also proves that no second
    // box followed.
    QCOMPARE(h.errors,
        QStringList {
            Box(QStringLiteral("Не удалось сохранить рисунок «%1»: %2.").arg(name, reason)) });
    QCOMPARE(made.Change(), QString());
}

void TestSaveExport::saveWords_data()
{
    QTest::addColumn<TSavedFile>("file");
    QTest::addColumn<TSaveReason>("reason");
    // The error number matters in the "system" row, and the details in the rows for Qt's text and
    // the unknown format; elsewhere they stay 0 and empty.
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("details");
    QTest::addColumn<QString>("message");
    const auto figure = TSavedFile::Figure;
    const auto picture = TSavedFile::Picture;
    QTest::newRow("folder") << figure << TSaveReason::Folder << 0 << ""
                            << "Не удалось сохранить файл «figure.txt»: это папка.";
    QTest::newRow("read-only") << figure << TSaveReason::ReadOnly << 0 << ""
                               << "Не удалось сохранить файл «figure.txt»: файл только для чтения.";
    QTest::newRow("no permission") << figure << TSaveReason::NoPermission << 0 << ""
                                   << "Не удалось сохранить файл «figure.txt»: нет прав на запись.";
    QTest::newRow("disk full") << figure << TSaveReason::DiskFull << 0 << ""
                               << "Не удалось сохранить файл «figure.txt»: диск переполнен.";
    QTest::newRow("too many points")
        << figure << TSaveReason::TooManyPoints << 0 << ""
        << "Не удалось сохранить файл «figure.txt»: слишком много точек.";
    QTest::newRow("system") << figure << TSaveReason::System << EIO << ""
                            << "Не удалось сохранить файл «figure.txt»: Input/output error.";
    // The braces are part of the text and must come out unchanged: details are put into the
    // message as they are, never read as a placeholder.
    QTest::newRow("Qt's text") << figure << TSaveReason::Described << 0 << "{name} as Qt said"
                               << "Не удалось сохранить файл «figure.txt»: {name} as Qt said.";
    // Same reason as the "disk full" row above; only the word for the thing saved changes, from
    // «файл» to «рисунок».
    QTest::newRow("picture, disk full")
        << picture << TSaveReason::DiskFull << 0 << ""
        << "Не удалось сохранить рисунок «figure.txt»: диск переполнен.";
    QTest::newRow("no format") << picture << TSaveReason::NoFormat << 0 << ""
                               << "Не удалось сохранить рисунок «figure.txt»: не указан формат.";
    QTest::newRow("unknown format")
        << picture << TSaveReason::UnknownFormat << 0 << "Xyz"
        << "Не удалось сохранить рисунок «figure.txt»: формат «Xyz» не поддерживается.";
}

// What the box says for each reason a write fails, the file named without its folder.
void TestSaveExport::saveWords()
{
    QFETCH(TSavedFile, file);
    QFETCH(TSaveReason, reason);
    QFETCH(int, error);
    QFETCH(QString, details);
    QFETCH(QString, message);
    // The system's text for EIO depends on the locale, and the expected "Input/output error" is
    // the one for "C", so the scope must be set before the message is built.
    const LocaleScope scope("C");
    const ESaveError failure(
        { file, reason, "/no/such/folder/figure.txt", error, details.toStdString() });
    QCOMPARE(ErrorMessage(failure), message);
}

// A full disk is told in the program's words, not Qt's, whether the errno of the failing call is
// still there or only Qt's ResourceError tells it.
void TestSaveExport::fullDiskWords()
{
    // On Linux every write to /dev/full fails with ENOSPC, which gives a full disk without filling
    // one.
    QFile full(QStringLiteral("/dev/full"));
    if (!full.open(QIODevice::WriteOnly))
        QSKIP("no /dev/full here");
    // One byte stays in QFile's buffer, so this call does not fail yet; the flush below does.
    // errno is cleared in between so that the value read afterwards comes from the flush.
    full.write("x", 1);
    errno = 0;
    QVERIFY(!full.flush());
    // Copied at once, since any later call may overwrite errno.
    const int error = errno;
    QCOMPARE(full.error(), QFileDevice::ResourceError);
    // The first pass gives the real errno, the second 0, as if it had been lost. In the second
    // only the file's ResourceError is left to tell that the disk is full, and the words must be
    // the same.
    for (const int e : { error, 0 }) {
        TSaveFailure failure = DeviceFailure(e, full);
        failure.Path = "/dev/full";
        QCOMPARE(SaveMessage(failure),
            QStringLiteral("Не удалось сохранить файл «full»: диск переполнен."));
    }
}

void TestSaveExport::picturePath_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("path");
    QTest::newRow("bare name") << "/a/picture"
                               << "/a/picture.png";
    // The suffix after the last dot is empty, so it counts as missing, and the dot is not doubled:
    // "picture." gives "picture.png", not "picture..png".
    QTest::newRow("name ending in a dot") << "/a/picture."
                                          << "/a/picture.png";
    QTest::newRow("suffix kept") << "/a/picture.bmp"
                                 << "/a/picture.bmp";
    // Only the file name is searched for a suffix; a search through the whole path would take
    // "d/picture" for one and add nothing.
    QTest::newRow("dot in the folder only") << "/a.d/picture"
                                            << "/a.d/picture.png";
}

void TestSaveExport::picturePath()
{
    QFETCH(QString, typed);
    QFETCH(QString, path);
    QCOMPARE(PicturePath(typed), path);
}

void TestSaveExport::proposedExportName_data()
{
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("point file") << "figure1.txt"
                                << "figure1.png";
    // Only the last suffix is replaced: "star.v2.txt" keeps ".v2" and becomes "star.v2.png".
    QTest::newRow("dots in the name") << "star.v2.txt"
                                      << "star.v2.png";
    QTest::newRow("no suffix") << "star"
                               << "star.png";
}

// The picture is proposed beside the file opened, under its whole name but the last suffix.
void TestSaveExport::proposedExportName()
{
    QFETCH(QString, opened);
    QFETCH(QString, proposed);
    QTemporaryDir dir;
    QFileDialog dialog;
    // The dialog starts in the current folder, not the scratch one, so the folder check at the end
    // passes only if the proposal moved the dialog there. The opened file is never created: the
    // proposal works from its path.
    SetUpFileDialog(&dialog, TFileDialog::Export, QDir::currentPath());
    ProposeExportPath(&dialog, dir.filePath(opened));
    QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text(), proposed);
    QCOMPARE(dialog.directory().absolutePath(), QDir(dir.path()).absolutePath());
}

// Makes the application object and runs the test slots. The .moc file is included below the class
// because Q_OBJECT stands in a .cpp file, and its generated code needs the full class definition.
QTEST_MAIN(TestSaveExport)
#include "tst_save_export.moc"
