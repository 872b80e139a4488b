// Every dialog's title whole: wide enough for it at the title font beside the frame's buttons,
// and the export dialog named as its menu item.
#include "affine_dialogs.h"
#include "form_harness.h"
#include "window_title.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QTimer>

class TestDialogTitles : public QObject
{
    Q_OBJECT
private slots:
    void titleWhole_data();
    void titleWhole();
    void exportTitle();
};

void TestDialogTitles::titleWhole_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("title");
    QTest::newRow("matrix") << "MatrixDialog"
                            << "Матрица";
    QTest::newRow("shear") << "ShearDialog"
                           << "Сдвиг (скос)";
    QTest::newRow("rotation") << "RotationDialog"
                              << "Поворот вокруг точки";
    QTest::newRow("scaling") << "ScalingDialog"
                             << "Масштабирование относительно точки";
    QTest::newRow("reflection") << "ReflectionDialog"
                                << "Отражение относительно прямой";
}

void TestDialogTitles::titleWhole()
{
    QFETCH(QString, dialog);
    QFETCH(QString, title);
    FormHarness h;
    auto *d = h.form->findChild<CommandDialog *>(dialog);
    QVERIFY(d);
    QCOMPARE(d->windowTitle(), title);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d));
    const int text = QFontMetrics(TitleFont()).horizontalAdvance(title);
    QVERIFY2(d->frameGeometry().width() - FrameButtonsWidth() >= text,
        qPrintable(QStringLiteral("%1 px for %2 px").arg(d->frameGeometry().width()).arg(text)));
    // Not by the window font alone: bold, as many title bars are, is wider.
    QVERIFY(text >= QFontMetrics(d->font()).horizontalAdvance(title));
}

void TestDialogTitles::exportTitle()
{
    FormHarness h;
    QCOMPARE(h.form->ExportDialog1->windowTitle(), QStringLiteral("Экспорт рисунка"));
    QVERIFY(h.form->SaveDialog1->windowTitle() != h.form->ExportDialog1->windowTitle());
    // Kept when the dialog shows.
    QTimer::singleShot(0, h.form->ExportDialog1, [&] {
        QCOMPARE(h.form->ExportDialog1->windowTitle(), QStringLiteral("Экспорт рисунка"));
        h.form->ExportDialog1->reject();
    });
    QCOMPARE(h.form->AskExportPath(), std::nullopt);
}

QTEST_MAIN(TestDialogTitles)
#include "tst_dialog_titles.moc"
