#pragma once

#include "error_guard.h"
#include "figure_document.h"
#include "layout_scale.h"
#include "load_progress.h"
#include "recent_files.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

class BevelPanel;
class ImageView;
class KeysDialog;
class MatrixDialog;
class MatrixWindow;
class MenuKeysFirst;
class PointListModel;
class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollBar;
class QTimer;
class ReflectionDialog;
class RotationDialog;
class ScalingDialog;
class ShearDialog;
struct TSaveWatch;

// The main window: it builds the controls at fixed positions (laid out for 96 dpi and grown by
// the layout scale), wires them to the document, which holds the work, and shows what each
// command leaves. The controls keep their inherited names, listed with what each does in the
// table of form1_layout.cpp.
class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The commands as their controls run them; FormCreate is the rebuild on the GUI thread.
    void FormCreate();
    void Button2Click();
    void ScrollBar1Change();
    void ScrollBar2Change();
    void N2Click();
    void Button1Click();
    void Button7Click();
    void Button8Click();
    void Otr();
    void Undo();
    void Redo();
    // The state after the step of the matrix window's list at index of the history.
    void goToStep(std::size_t index);
    void applyTypedMatrix();
    void applyShear();
    void applyRotationAbout();
    void applyScalingAbout();
    void applyReflectionInLine();
    void applyInverse();
    void ZoomIn();
    void ZoomOut();
    void ActualSize();
    void FitFigure();
    void zoomAt(QPoint pixel, int steps);
    void dragBegan();
    void dragged(QPoint total);
    void N4Click();
    void N5Click();
    // The open after its dialog (nothing: cancelled); a file from the command line or a drop.
    void openPath(const std::optional<QString> &path);
    void openFile(const QString &path);
    // The files opened last, kept in store from now on (the list lasts the session without).
    void keepRecentFiles(std::unique_ptr<QSettings> store);
    const RecentFiles &recentFiles() const { return m_recent; }
    // The surface pixels the vertical origin bar leaves visible, from the top-left corner.
    QSize visibleArea();

    // The dialogs' answers; nothing when the user cancels. Tests replace them.
    std::function<std::optional<QString>()> AskOpenPath;
    std::function<std::optional<QString>()> AskSavePath;
    std::function<std::optional<QString>()> AskExportPath;

    TFigureDocument &document() { return *m_doc; }
    const TFigureDocument &document() const { return *m_doc; }
    ErrorGuard &errorGuard() { return m_guard; }
    // How the long commands are watched (the open's load with its own); tests hold them.
    LoadSeams &loadSeams() { return m_loadSeams; }
    JobSeams &jobSeams() { return m_jobSeams; }
    PointListModel *pointListModel() { return m_pointList; }
    const LayoutScale &layoutScale() const { return m_scale; }
    MatrixWindow *matrixWindow() { return m_matrixWindow; }

    ImageView *Image1;
    BevelPanel *Panel1, *Panel2, *Panel3, *Panel4, *Panel5;
    QPushButton *Button1, *Button2, *Button3, *Button5, *Button8;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit9;
    QLabel *StaticText1, *StaticText2, *StaticText3, *StaticText4, *StaticText9;
    QComboBox *ComboBox1, *ComboBox2;
    QCheckBox *CK;
    QScrollBar *ScrollBar1, *ScrollBar2;
    QMenu *N1, *EditMenu, *ViewMenu, *TransformMenu, *RecentMenu, *HelpMenu;
    QAction *N2, *N3, *N4, *N5, *UndoAction, *RedoAction;
    QAction *MatrixAction, *ZoomInAction, *ZoomOutAction, *ActualSizeAction, *FitAction,
        *GridAction;
    QAction *TypedMatrixAction, *ShearAction, *RotateAboutAction, *ScaleAboutAction,
        *ReflectLineAction, *InverseAction;
    QAction *KeysAction, *AboutAction, *AboutQtAction;
    KeysDialog *KeysDialog1;
    MatrixDialog *MatrixDialog1;
    ShearDialog *ShearDialog1;
    RotationDialog *RotationDialog1;
    ScalingDialog *ScalingDialog1;
    ReflectionDialog *ReflectionDialog1;
    QLabel *ScaleText;
    QFileDialog *OpenDialog1, *SaveDialog1, *ExportDialog1;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void connectHandlers();
    void connectDesktop();
    void connectFileCommands();
    void connectAffineCommands();
    void createViewMenu();
    void connectViewCommands();
    void connectHelpCommands();
    void showRecentFiles(); // the submenu follows the list

    // The one wrapper of every handler: a failure ends in the error box, and every command but
    // a bar's move, a drag's and those that change nothing ends a run of moves first. bar is the
    // slider that may hold the mouse.
    enum class Run { Breaks, Keeps };
    std::function<void()> command(
        void (TForm1::*handler)(), Run run = Run::Breaks, QScrollBar *bar = nullptr);
    void guarded(
        const std::function<void()> &handler, Run run = Run::Breaks, QScrollBar *bar = nullptr);
    // The widgets follow the document's state after a step; then the load's word and the
    // draw's failure are told.
    void showStep(const TStepResult &result);
    void showMatrices();
    void showScale();
    // A view command's step, and a word in the scale's place when it was held back.
    void showViewStep(const TStepResult &result);
    void updateInverseAction(); // offered while the product has one
    void applyMap(const TMatrix3 &m); // one step, one factor of the product
    std::unique_ptr<TJob> job(const QString &label); // with the window's progress dialog
    bool clearing() const;
    QString worldPointText(QPoint pixel) const; // «x; y» at the centre of a surface pixel
    std::optional<QString> showOpenDialog();
    std::optional<QString> showSaveDialog();
    std::optional<QString> showExportDialog();
    // A save or an export as a watched job; total is what the bar counts to (none: busy).
    void runSave(
        const QString &label, std::uint64_t total, const std::function<bool(TSaveWatch &)> &save);

    LayoutScale m_scale;
    PointListModel *m_pointList;
    ErrorGuard m_guard;
    std::unique_ptr<TFigureDocument> m_doc;
    MatrixWindow *m_matrixWindow;
    MenuKeysFirst *m_menuKeys; // the menus' keys first, from every field
    QTimer *m_scaleNote; // how long a word stands in the scale's place
    LoadSeams m_loadSeams;
    JobSeams m_jobSeams;
    bool m_commandRunning = false; // within guarded
    RecentFiles m_recent;
};
