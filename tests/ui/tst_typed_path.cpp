// A path typed into the open dialog's name field and confirmed with Return, typed the moment the
// dialog shows (before it is the active window) and once it is, in a dialog used again and again
// and in folders its file model is still reading: a file opens, a folder is entered.
#include "file_dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Folders the file model has work to do in: many entries and a large (sparse) file; and one whose
// name is a letter, in a folder that holds nothing else, in another that holds nothing else: its
// path names a folder at the key after its parent's, and both are the first row of their parents.
struct TFolders
{
    QTemporaryDir root;
    QString busy, other, sub;

    TFolders()
    {
        busy = root.filePath(QStringLiteral("busy"));
        other = root.filePath(QStringLiteral("other"));
        sub = root.filePath(QStringLiteral("nest/only/s"));
        for (const QString &dir : { busy, other, sub })
            QDir().mkpath(dir);
        for (int i = 0; i < 3000; ++i)
            write(busy + QStringLiteral("/f%1.txt").arg(i));
        for (int i = 0; i < 20; ++i) {
            write(other + QStringLiteral("/f%1.txt").arg(i));
            write(sub + QStringLiteral("/f%1.txt").arg(i));
        }
        QFile large(busy + QStringLiteral("/large.txt"));
        if (large.open(QIODevice::WriteOnly))
            large.resize(qint64(8) << 30);
    }

    static void write(const QString &path)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("1\n1;2\n");
    }
};

QLineEdit *NameField(QFileDialog *dialog)
{
    return dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

// Runs the dialog as the window does; once it shows (at once, or once it is active), act does
// what the user does. A dialog still open after that is cancelled, so that the answer is none.
std::optional<QString> Ask(QFileDialog *dialog, bool waitActive, const std::function<void()> &act)
{
    QTimer::singleShot(0, dialog, [=] {
        if (waitActive && !QTest::qWaitForWindowActive(dialog))
            qWarning("the dialog never became active");
        act();
        if (dialog->isVisible())
            dialog->reject();
    });
    return AskFileName(dialog);
}

void TypeAndReturn(QFileDialog *dialog, const QString &text)
{
    QLineEdit *name = NameField(dialog);
    name->selectAll();
    QTest::keyClicks(name, text);
    QTest::keyClick(name, Qt::Key_Return);
}

} // namespace

class TestTypedPath : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_folders = std::make_unique<TFolders>(); }
    void typedFileOpens_data();
    void typedFileOpens();
    void typedFolderIsEntered_data();
    void typedFolderIsEntered();

private:
    std::unique_ptr<TFolders> m_folders;
};

void TestTypedPath::typedFileOpens_data()
{
    QTest::addColumn<bool>("waitActive");
    QTest::addColumn<QString>("kind");
    for (bool waitActive : { false, true }) {
        const char *when = waitActive ? "once active" : "at once";
        for (const char *kind : { "full path in folder shown", "full path elsewhere", "bare name" })
            QTest::addRow("%s, %s", when, kind) << waitActive << QString::fromLatin1(kind);
    }
}

// One dialog, used again and again as the window uses it: each time it starts in the folder of
// the file last opened, and the file typed is the one answered.
void TestTypedPath::typedFileOpens()
{
    QFETCH(bool, waitActive);
    QFETCH(QString, kind);
    const TFolders &folders = *m_folders;
    QWidget owner;
    owner.show();
    QFileDialog dialog(&owner);
    SetUpFileDialog(&dialog, TFileDialog::Open, folders.sub);
    for (int run = 0; run < 12; ++run) {
        // From folder to folder, so that some runs are the first in a folder.
        const QString cycle[] = { folders.sub, folders.busy, folders.other };
        const QString folder = cycle[run % 3];
        const QString name = QStringLiteral("f%1.txt").arg(run * 7 % 20);
        const QString path = folder + '/' + name;
        const QString shown
            = kind == QLatin1String("full path elsewhere") ? cycle[(run + 1) % 3] : folder;
        if (dialog.directory() != QDir(shown))
            dialog.setDirectory(shown);
        const QString typed = kind == QLatin1String("bare name") ? name : path;
        const std::optional<QString> answer
            = Ask(&dialog, waitActive, [&] { TypeAndReturn(&dialog, typed); });
        QVERIFY2(answer, qPrintable(QStringLiteral("run %1: %2 did not open").arg(run).arg(typed)));
        QCOMPARE(*answer, path);
        RememberOpenedFile(&dialog, *answer);
    }
}

void TestTypedPath::typedFolderIsEntered_data()
{
    QTest::addColumn<bool>("waitActive");
    QTest::addColumn<bool>("fullPath");
    QTest::newRow("at once, full path") << false << true;
    QTest::newRow("at once, name in the folder shown") << false << false;
    QTest::newRow("once active, full path") << true << true;
    QTest::newRow("once active, name in the folder shown") << true << false;
}

// A folder typed and confirmed is entered, the dialog stays, and «Открыть» is ready for a name
// typed there.
void TestTypedPath::typedFolderIsEntered()
{
    QFETCH(bool, waitActive);
    QFETCH(bool, fullPath);
    const TFolders &folders = *m_folders;
    QWidget owner;
    owner.show();
    QFileDialog dialog(&owner);
    const QString parent = QFileInfo(folders.sub).path();
    SetUpFileDialog(&dialog, TFileDialog::Open, parent);
    for (int run = 0; run < 6; ++run) {
        dialog.setDirectory(parent);
        QString entered;
        bool stayed = false;
        bool openReady = false;
        const std::optional<QString> answer = Ask(&dialog, waitActive, [&] {
            TypeAndReturn(&dialog, fullPath ? folders.sub : QStringLiteral("s"));
            stayed = dialog.isVisible();
            entered = dialog.directory().absolutePath();
            NameField(&dialog)->selectAll();
            QTest::keyClicks(NameField(&dialog), QStringLiteral("f%1.txt").arg(run));
            auto *buttons = dialog.findChild<QDialogButtonBox *>();
            openReady = buttons && buttons->button(QDialogButtonBox::Open)->isEnabled();
            QTest::keyClick(NameField(&dialog), Qt::Key_Return);
        });
        QVERIFY2(stayed, qPrintable(QStringLiteral("run %1").arg(run)));
        QCOMPARE(entered, QDir(folders.sub).absolutePath());
        QVERIFY(openReady);
        QCOMPARE(answer, std::optional(folders.sub + QStringLiteral("/f%1.txt").arg(run)));
    }
}

QTEST_MAIN(TestTypedPath)
#include "tst_typed_path.moc"
