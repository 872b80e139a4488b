#include "form1.h"

#include "file_dialogs.h"
#include "form1_commands.h"
#include "job.h"
#include "matrix.h"
#include "messages.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>

// Each command reads its fields, hands the document its job and the «Очищать» choice, and shows
// what the document leaves.

namespace {

// The file itself would not open, as against one that opened and read short.
bool CannotOpen(TLoadKind kind)
{
    switch (kind) {
    case TLoadKind::Missing:
    case TLoadKind::Denied:
    case TLoadKind::NotRegular:
    case TLoadKind::Unreadable:
        return true;
    default:
        return false;
    }
}

// The first local file among the dragged URLs; other URLs are no files to open.
std::optional<QString> droppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            return url.toLocalFile();
    return std::nullopt;
}

} // namespace

void TForm1::FormCreate()
{
    TImmediateJob now;
    showStep(m_doc->reset(now, clearing()));
}

void TForm1::Button2Click()
{
    showStep(m_doc->reset(*job(kResetText), clearing()));
}

void TForm1::ScrollBar1Change()
{
    showStep(m_doc->moveOrigin(true, ScrollBar1->value(), *job(kRedrawText), clearing()));
}

void TForm1::ScrollBar2Change()
{
    showStep(m_doc->moveOrigin(false, ScrollBar2->value(), *job(kRedrawText), clearing()));
}

void TForm1::N2Click()
{
    openPath(AskOpenPath());
}

std::optional<QString> TForm1::showOpenDialog()
{
    const std::optional<QString> path = AskFileName(OpenDialog1);
    if (path)
        RememberOpenedFile(OpenDialog1, *path);
    return path;
}

void TForm1::openFile(const QString &path)
{
    RememberOpenedFile(OpenDialog1, path);
    guarded([this, &path] { openPath(path); });
}

void TForm1::openPath(const std::optional<QString> &path)
{
    // One job from the read to the figure drawn: one dialog, and «Отмена» during the draw leaves
    // the figure shown before the open.
    WatchedJob job(this, path ? ReadingLabel(ShownFileName(*path)) : kRedrawText, m_loadSeams);
    const WaitCursor wait;
    const TStepResult result
        = m_doc->open(path, job, kRedrawText, clearing(), m_loadSeams.reported);
    // Listed before the load's word is told: a file that would not open leaves the list, one
    // read even in part goes to its top; a cancelled open changes neither.
    if (path && result.Loaded && result.End == TStepEnd::Shown) {
        if (CannotOpen(result.Loaded->Kind))
            m_recent.forget(*path);
        else
            m_recent.opened(*path);
        showRecentFiles();
    }
    showStep(result);
}

void TForm1::keepRecentFiles(std::unique_ptr<QSettings> store)
{
    m_recent = RecentFiles(std::move(store));
    showRecentFiles();
}

void TForm1::showRecentFiles()
{
    // An item may be the one whose command is running: it goes once that is over.
    for (QAction *item : RecentMenu->actions()) {
        RecentMenu->removeAction(item);
        item->deleteLater();
    }
    const QStringList &paths = m_recent.paths();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        QString shown = QDir::toNativeSeparators(paths[i]);
        shown.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction *item = RecentMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
        connect(item, &QAction::triggered, this, [this, path = paths[i]] { openFile(path); });
    }
    RecentMenu->menuAction()->setEnabled(!paths.isEmpty());
}

void TForm1::dragEnterEvent(QDragEnterEvent *event)
{
    if (droppedFile(event->mimeData()))
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent *event)
{
    const std::optional<QString> path = droppedFile(event->mimeData());
    if (!path)
        return;
    event->acceptProposedAction();
    // Opened once the drop is over, so that the dragging program is not kept waiting by a
    // long load or by the error box.
    QMetaObject::invokeMethod(
        this, [this, file = *path] { openFile(file); }, Qt::QueuedConnection);
}

void TForm1::Button1Click()
{
    const double a = FieldNumber(Edit1);
    const double b = FieldNumber(Edit2);
    applyMap(TranslationMatrix(a, b));
}

void TForm1::Button7Click()
{
    const double m1 = FieldNumber(Edit3);
    const double m2 = FieldNumber(Edit4);
    applyMap(ScaleMatrix(m1, m2));
}

void TForm1::Button8Click()
{
    applyMap(RotationMatrix(FieldNumber(Edit9)));
}

void TForm1::Otr()
{
    applyMap(ReflectionMatrix(ComboBox1->currentIndex()));
}

void TForm1::applyMap(const TMatrix3 &m)
{
    showStep(m_doc->transform(m, *job(kTransformText), clearing()));
}

void TForm1::Undo()
{
    showStep(m_doc->undo(*job(kUndoText), clearing()));
}

void TForm1::Redo()
{
    showStep(m_doc->redo(*job(kRedoText), clearing()));
}

void TForm1::goToStep(std::size_t index)
{
    showStep(m_doc->goToStep(index, *job(kGoToStepText), clearing()));
}
