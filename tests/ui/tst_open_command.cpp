// The open command: a figure enters through the dialog, becomes the reset state, and the view
// is rebuilt, whether the dialog was confirmed or cancelled.
#include "../file_hooks.h"
#include "figure_arrays.h"
#include "form_harness.h"
#include "memory_budget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

namespace {

const std::string square = "count=5\n0;0\n100;0\n100;100\n0;100\n0;0\n";

const TRealPix squarePoints { { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 }, { 0, 0 } };

} // namespace

class TestOpenCommand : public QObject
{
    Q_OBJECT
private slots:
    void opensFigure();
    void resetBringsBackLoadedFigure();
    void cancelKeepsFigureAsResetState();
    void missingFileEmptiesFigure();
    void cutRebuildKeepsListedPoints();
    void reopenReadsIntoKeptArrays();
    void tooLargeTellsRoomLeftByMargin();
    void realDialog();
};

void TestOpenCommand::opensFigure()
{
    FormHarness h;
    h.form->ScrollBar1->setValue(30);
    h.open(square);
    TForm1 &f = *h.form;
    QCOMPARE(f.document().engine().Points, squarePoints);
    QCOMPARE(f.document().state().Snapshot, squarePoints);
    QCOMPARE(f.document().engine().Count, 5);
    QCOMPARE(f.ComboBox2->count(), 5);
    QCOMPARE(f.ComboBox2->currentIndex(), 0);
    QCOMPARE(f.ComboBox2->currentText(), QStringLiteral("0,0"));
    QCOMPARE(f.ComboBox2->itemText(2), QStringLiteral("100,100"));
    // Drawn with the origin at the centre: four sides of 100 pixels, each without its end.
    QCOMPARE(f.ScrollBar1->value(), 212);
    QCOMPARE(h.countAll(FormHarness::ink()), 400);
    QCOMPARE(h.surface().pixel(212, 207), FormHarness::ink());
    QCOMPARE(h.surface().pixel(312, 107), FormHarness::ink());
    QCOMPARE(h.surface().pixel(313, 107), FormHarness::face());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(h.errors.isEmpty());
}

void TestOpenCommand::resetBringsBackLoadedFigure()
{
    FormHarness h;
    h.open(square);
    const QImage opened = h.surface().copy();
    h.form->CK->setChecked(false);
    h.form->ScrollBar1->setValue(20);
    h.form->ScrollBar2->setValue(300);
    h.form->Button2->click();
    QCOMPARE(h.form->document().engine().Points, squarePoints);
    QCOMPARE(h.form->ScrollBar1->value(), 212);
    QCOMPARE(h.form->ScrollBar2->value(), 207);
    QCOMPARE(h.surface(), opened);
}

void TestOpenCommand::cancelKeepsFigureAsResetState()
{
    FormHarness h;
    h.open(square);
    h.form->Button1->click(); // translate by (20, 20)
    h.form->ScrollBar1->setValue(50);
    h.openPath(std::nullopt);
    const TRealPix moved { { 20, 20 }, { 120, 20 }, { 120, 120 }, { 20, 120 }, { 20, 20 } };
    QCOMPARE(h.form->document().state().Snapshot, moved);
    QCOMPARE(h.form->ScrollBar1->value(), 212);
    h.form->Button1->click();
    h.form->Button2->click();
    QCOMPARE(h.form->document().engine().Points, moved);
    QCOMPARE(h.form->ComboBox2->currentText(), QStringLiteral("20,20"));
    QVERIFY(h.errors.isEmpty());
}

void TestOpenCommand::missingFileEmptiesFigure()
{
    FormHarness h;
    h.open(square);
    h.openPath(h.dir.filePath(QStringLiteral("does-not-exist.txt")));
    QCOMPARE(h.form->document().engine().Count, 0);
    QVERIFY(h.form->document().engine().Points.empty());
    QVERIFY(h.form->document().state().Snapshot.empty());
    QCOMPARE(h.form->ComboBox2->count(), 0);
    QCOMPARE(h.form->ComboBox2->currentText(), QString());
    QCOMPARE(h.countAll(FormHarness::ink()), 0);
    QVERIFY(h.errors.isEmpty());
}

// A figure too far out to project stops the rebuild in the bar's change handler, before the
// point list is refilled: the list keeps the rows and texts of the figure it listed, however
// often that happens, until a rebuild gets as far as the refill.
void TestOpenCommand::cutRebuildKeepsListedPoints()
{
    FormHarness h;
    TForm1 &f = *h.form;
    h.open(square);
    const std::string far = "N=2\n1E300;0\n5;5\n";
    for (int attempt = 0; attempt < 2; ++attempt) {
        f.ScrollBar2->setValue(100); // the second time, drawing the far figure fails here too
        h.errors.clear();
        h.open(far);
        QCOMPARE(h.errors.size(), 1);
        QVERIFY(h.errors.last().contains(QStringLiteral("|Invalid floating point operation")));
        QCOMPARE(f.ComboBox2->count(), 5);
        QCOMPARE(f.ComboBox2->itemText(2), QStringLiteral("100,100"));
        QCOMPARE(f.ComboBox2->itemText(4), QStringLiteral("0,0"));
    }
    // The bars are centred now, so «Сброс» reaches the refill before its drawing fails.
    f.Button2->click();
    QCOMPARE(f.ComboBox2->count(), 2);
    QCOMPARE(f.ComboBox2->itemText(0), QStringLiteral("1E300,0"));
    QCOMPARE(f.ComboBox2->itemText(1), QStringLiteral("5,5"));
}

// The same file opened again is read into the arrays the last open left free (its own copy of
// the figure, dropped for the equal one kept, and the screen points it replaced): their pages
// are the process's already, while new ones cost the kernel a pass over each on first touch.
void TestOpenCommand::reopenReadsIntoKeptArrays()
{
    FormHarness h;
    constexpr int n = 140000; // 2.2 MB of points, 1.1 MB of screen points: blocks that are kept
    std::string text = std::to_string(n) + "\n";
    for (int i = 0; i < n; ++i)
        text += std::to_string(i % 400) + ";" + std::to_string(i % 300) + "\n";
    const QString path = h.writeFile(QStringLiteral("big.txt"), text);
    h.openPath(path);
    h.openPath(path);
    const std::uint64_t reused = FigureBlocks::Reused();
    const std::uint64_t projections = T2DGraphProgesor::Projections();
    h.openPath(path);
    QCOMPARE(FigureBlocks::Reused(), reused + 2);
    QCOMPARE(T2DGraphProgesor::Projections(), projections);
    QCOMPARE(h.form->document().engine().Count, n);
    QCOMPARE(h.form->document().state().Snapshot.size(), std::size_t(n));
    QCOMPARE(
        h.form->document().engine().Points[n - 1], (TRealPoint { (n - 1) % 400, (n - 1) % 300 }));
    QVERIFY(h.errors.isEmpty());

    // A small file cannot fill them: they go before its job, which must end at once, and so
    // are gone when the load first reports.
    QVERIFY(FigureBlocks::SpareBytes() > 0);
    std::optional<std::size_t> spareAtFirstReport;
    h.form->loadSeams().reported = [&](const TLoadWatch &) {
        if (!spareAtFirstReport)
            spareAtFirstReport = FigureBlocks::SpareBytes();
    };
    h.open(square);
    QCOMPARE(spareAtFirstReport, std::optional<std::size_t>(0));
    QCOMPARE(h.form->document().engine().Points, squarePoints);
}

// A figure refused for its size replaces the one shown by an empty one, and the box's figures
// are the ones the guard compared: 40 bytes a point needed, and under an address-space limit of
// 3 GiB only 2 GiB free, since the system keeps 1 GiB.
void TestOpenCommand::tooLargeTellsRoomLeftByMargin()
{
    FormHarness h;
    h.open(square);
    const QString path = h.writeFile(QStringLiteral("huge.txt"), "N=100000000\n1;2\n");
    {
        const TAddressLimit limit(std::uint64_t(3) << 30);
        QVERIFY(limit.Ok);
        if (AvailableMemory() + (std::uint64_t(64) << 20) < std::uint64_t(3) << 30)
            QSKIP("this machine has less free memory than the limit");
        h.openPath(path);
    }
    QCOMPARE(h.errors, QStringList());
    QCOMPARE(h.warnings.size(), 1);
    QVERIFY2(h.warnings.first().endsWith(
                 QStringLiteral("100000000 точек требуют около 7,5 ГБ памяти, а свободно около "
                                "2,0 ГБ.")),
        qPrintable(h.warnings.first()));
    QCOMPARE(h.form->document().engine().Count, 0);
    QVERIFY(h.form->document().engine().Points.empty());
    QVERIFY(h.form->document().state().Snapshot.empty());
    QCOMPARE(h.form->ComboBox2->count(), 0);
}

void TestOpenCommand::realDialog()
{
    // The window's own dialog: any name accepted, and the previous path shown on the next use.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("square.txt"));
    std::ofstream(path.toStdString(), std::ios::binary) << square;
    TForm1 form;
    QFileDialog *dialog = form.OpenDialog1;
    QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(dialog->fileMode(), QFileDialog::AnyFile);
    QVERIFY(dialog->isSizeGripEnabled());

    QString shownName;
    auto answer = [&](bool accept) {
        auto *timer = new QTimer(&form);
        connect(timer, &QTimer::timeout, &form, [&, timer, accept] {
            if (QApplication::activeModalWidget() != dialog)
                return;
            timer->stop();
            timer->deleteLater();
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            shownName = name->text();
            if (accept) {
                name->setText(path);
                static_cast<QDialog *>(dialog)->accept();
            } else {
                dialog->reject();
            }
        });
        timer->start(20);
    };
    answer(true);
    form.N2->trigger();
    QCOMPARE(form.document().engine().Count, 5);
    QVERIFY(shownName.isEmpty());

    answer(false);
    form.N2->trigger();
    QVERIFY2(shownName.contains(QStringLiteral("square.txt")), qPrintable(shownName));
    QCOMPARE(form.document().engine().Count, 5); // cancelled: the figure stays
}

QTEST_MAIN(TestOpenCommand)
#include "tst_open_command.moc"
