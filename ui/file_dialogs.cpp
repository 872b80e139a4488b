#include "file_dialogs.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>

#include <algorithm>
#include <iterator>
#include <span>

namespace {

// A name filter and the suffix a bare name takes under it.
struct TFilter
{
    const char *Text;
    const char *Suffix;
};

constexpr TFilter kOpenFilters[] = {
    { "Файлы точек (*.txt)", "" },
    { "Все файлы (*)", "" },
};

constexpr TFilter kSaveFilters[] = {
    { "Файлы точек (*.txt)", "txt" },
    { "Все файлы (*)", "txt" },
};

constexpr TFilter kExportFilters[] = {
    { "Рисунок PNG (*.png)", "png" },
    { "Рисунок BMP (*.bmp)", "bmp" },
    { "Рисунок JPEG (*.jpg *.jpeg)", "jpg" },
    { "Векторный рисунок SVG (*.svg)", "svg" },
    { "Документ PDF (*.pdf)", "pdf" },
    { "Все файлы (*)", "png" },
};

struct TDialogRow
{
    TFileDialog Kind;
    QFileDialog::AcceptMode Accept;
    std::span<const TFilter> Filters;
    const char *Title; // none: Qt's own for the accept mode
};

constexpr TDialogRow kDialogs[] = {
    { TFileDialog::Open, QFileDialog::AcceptOpen, kOpenFilters, nullptr },
    { TFileDialog::Save, QFileDialog::AcceptSave, kSaveFilters, nullptr },
    // Named as its menu item, not as the save it shares Qt's accept mode with.
    { TFileDialog::Export, QFileDialog::AcceptSave, kExportFilters, "Экспорт рисунка" },
};

// The entry the name field names, read as the dialog reads it: relative to the folder shown, a
// bare name with the default suffix.
QString TypedEntry(const QFileDialog *dialog, const QString &text)
{
    QString path = dialog->directory().absoluteFilePath(QDir::fromNativeSeparators(text));
    const QFileInfo info(path);
    if (!dialog->defaultSuffix().isEmpty() && !info.isDir() && !info.fileName().contains('.'))
        path += '.' + dialog->defaultSuffix();
    return path;
}

// The dialog takes its list's selection before the name typed, so the selection must never hold
// more than that name. Qt's own following of the name selects every folder the path passes
// through and drops them again only while the field has the keyboard focus (keys typed before
// the dialog is active do not). Even then it keeps a folder whose name is whole at the key its
// parent is dropped (a one-letter name) when the model, still filling on its own thread, has the
// two at the same row of their parents: the selection model's toggle of the parent hides the
// folder from the rows to drop. The dialog then takes the folder for the answer, greys «Открыть»
// and Return does nothing. Here the selection is the entry typed when the folder shown holds it,
// else none.
void FollowTypedName(QFileDialog *dialog, const QLineEdit *name)
{
    auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
    auto *model = list ? qobject_cast<QFileSystemModel *>(list->model()) : nullptr;
    if (!model)
        return;
    const QString text = name->text();
    QModelIndex entry;
    if (!text.isEmpty() && !text.contains('"'))
        entry = model->index(TypedEntry(dialog, text));
    QItemSelectionModel *selection = list->selectionModel();
    if (entry.isValid() && entry.parent() == list->rootIndex())
        selection->select(entry, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        selection->clearSelection();
}

} // namespace

void SetUpFileDialog(QFileDialog *dialog, TFileDialog kind, const QString &folder)
{
    const TDialogRow *row = std::find_if(std::begin(kDialogs), std::end(kDialogs),
        [kind](const TDialogRow &r) { return r.Kind == kind; });
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(row->Accept);
    if (row->Title)
        dialog->setWindowTitle(QString::fromUtf8(row->Title));
    dialog->setSizeGripEnabled(true);
    QStringList filters;
    for (const TFilter &f : row->Filters)
        filters << QString::fromUtf8(f.Text);
    dialog->setNameFilters(filters);
    dialog->setDefaultSuffix(QString::fromLatin1(row->Filters.front().Suffix));
    const std::span<const TFilter> rows = row->Filters;
    QObject::connect(
        dialog, &QFileDialog::filterSelected, dialog, [dialog, rows](const QString &chosen) {
            for (const TFilter &f : rows) {
                if (chosen == QString::fromUtf8(f.Text))
                    dialog->setDefaultSuffix(QString::fromLatin1(f.Suffix));
            }
        });
    dialog->setDirectory(folder);

    if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
        // Qt's own following of the name goes; the selection it leaves would be echoed into the
        // field as a bare name while the field has no focus.
        if (dialog->metaObject()->indexOfSlot("_q_autoCompleteFileName(QString)") >= 0)
            QObject::disconnect(
                name, SIGNAL(textChanged(QString)), dialog, SLOT(_q_autoCompleteFileName(QString)));
        QObject::connect(name, &QLineEdit::textChanged, dialog,
            [dialog, name] { FollowTypedName(dialog, name); });
    }
}

QString ExamplesFolder(const QString &applicationDir)
{
    return QDir::cleanPath(applicationDir + QStringLiteral("/../share/affine2d/examples"));
}

QString StartFolder(const QString &applicationDir)
{
    const QString examples = ExamplesFolder(applicationDir);
    return QFileInfo(examples).isDir() ? examples : QDir::currentPath();
}

void RememberOpenedFile(QFileDialog *dialog, const QString &path)
{
    const QDir folder = QFileInfo(path).absoluteDir();
    if (folder.exists() && folder != dialog->directory())
        dialog->setDirectory(folder);
}

void ProposeSavePath(QFileDialog *dialog, const QString &openedPath)
{
    if (!openedPath.isEmpty())
        dialog->selectFile(QFileInfo(openedPath).absoluteFilePath());
}

void ProposeExportPath(QFileDialog *dialog, const QString &openedPath)
{
    if (openedPath.isEmpty())
        return;
    const QFileInfo opened(openedPath);
    dialog->selectFile(
        opened.absoluteDir().filePath(opened.completeBaseName() + '.' + dialog->defaultSuffix()));
}

std::optional<QString> AskFileName(QFileDialog *dialog)
{
    const int answer = dialog->exec();
    // A name typed and confirmed quickly can leave the name completer's list on screen after the
    // dialog has gone.
    for (QCompleter *completer : dialog->findChildren<QCompleter *>()) {
        if (QAbstractItemView *list = completer->popup())
            list->hide();
    }
    if (answer != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    return files.first();
}

QString PicturePath(const QString &path)
{
    if (!QFileInfo(path).suffix().isEmpty())
        return path;
    return path
        + (path.endsWith(QLatin1Char('.')) ? QStringLiteral("png") : QStringLiteral(".png"));
}
