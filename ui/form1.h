#pragma once

#include "error_guard.h"
#include "graph_processor.h"
#include "history.h"
#include "layout_scale.h"
#include "load_progress.h"
#include "view_scale.h"
#include "window_state.h"

#include <QImage>
#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class BevelPanel;
class MatrixDialog;
class ReflectionDialog;
class RotationDialog;
class ScalingDialog;
class ShearDialog;
class ImageView;
class MatrixWindow;
class MenuKeysFirst;
class PointListModel;
class QAction;
class QCloseEvent;
class QCheckBox;
class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollBar;
struct TSaveWatch;

// The main window: the drawing area with its two origin bars, the four transform panels, the
// reset, and the open command. Controls are placed at fixed positions, as laid out for 96 dpi
// and grown by the layout scale on a display of another density; their table is in
// form1_layout.cpp.
//
// The names are the inherited ones, and a handler keeps its name when it serves another control:
//   Button1 «Перемещение» -> Button1Click, translates by Edit1 a= and Edit2 b=
//   Button5 «Масштабирование» -> Button7Click, scales by Edit3 M1= and Edit4 M2=
//   Button8 «Поворот» -> Button8Click, rotates by Edit9 f=; ComboBox2 below it is the point list
//   Button3 «Отражение» -> Otr, reflects as ComboBox1 (the kind of reflection) says
//   Button2 «Сброс» -> Button2Click, the reset
//   CK «Очищать»: whether a redraw after a command or a bar's move starts from a blank surface
//   ScrollBar1, ScrollBar2: the origin bars -> ScrollBar1Change, ScrollBar2Change
//   N1 the menu «Файл»: N2 «Отрыть» -> N2Click, the open command; N4 «Сохранить как…» -> N4Click,
//   the figure to a point file; N5 «Экспорт рисунка…» -> N5Click, the surface to an image file;
//   N3 «Выход» closes the window
//   EditMenu «Правка»: UndoAction «Отменить» -> Undo, RedoAction «Повторить» -> Redo
//   TransformMenu «Преобразования» (affine_commands.cpp): each item but the last opens its dialog,
//   whose «Применить» applies one matrix as the panels do: TypedMatrixAction «Матрица…»
//   (MatrixDialog1), ShearAction «Сдвиг (скос)…» (ShearDialog1), RotateAboutAction «Поворот
//   вокруг точки…» (RotationDialog1), ScaleAboutAction «Масштабирование относительно точки…»
//   (ScalingDialog1), ReflectLineAction «Отражение относительно прямой…» (ReflectionDialog1);
//   InverseAction «Обратное преобразование» applies the product's inverse
//   ViewMenu «Вид»: MatrixAction «Матрица» shows the matrix window; ZoomInAction «Увеличить»,
//   ZoomOutAction «Уменьшить», ActualSizeAction «Масштаб 1:1» and FitAction «Показать всю
//   фигуру» set the view's scale (ScaleText beside the menus shows it), GridAction «Сетка»
//   (checkable) shows the grid with the axes' numbers; dragging on the drawing area moves the
//   origin, Ctrl and the wheel zoom there
//
// The view (the scale, the origin, the grid) never changes the figure.
//
// Every command that changes the figure or the origin is one step of the history; a run of
// moves of one bar is one step.
class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The view rebuild: the engine gets a copy of the snapshot, the origin bars are laid out and
    // centred, the point list is refilled and the surface redrawn with clearing.
    void FormCreate();

    void Button2Click();
    void ScrollBar1Change();
    void ScrollBar2Change();
    void N2Click();
    // The open command after its dialog: loads path (nothing when there is none, as after a
    // cancel), makes the figure the reset state and rebuilds the view. Every way of opening a
    // file goes through it.
    void openPath(const std::optional<QString> &path);
    void Button1Click();
    void Button7Click();
    void Button8Click();
    void Otr();
    // The state before the latest step, or after the step undone last; then the redraw.
    void Undo();
    void Redo();
    // The transform menu's maps, each with the values its dialog shows now.
    void applyTypedMatrix();
    void applyShear();
    void applyRotationAbout();
    void applyScalingAbout();
    void applyReflectionInLine();
    // The inverse of the product since the figure was opened or reset.
    void applyInverse();

    // The view commands: the scale doubled or halved about the middle of the drawing area's
    // visible part, or about the surface pixel given (the wheel's); scale 1 with the origin
    // where the rebuild puts it; the largest scale that shows the whole figure, centred.
    void ZoomIn();
    void ZoomOut();
    void ActualSize();
    void FitFigure();
    void zoomAt(QPoint pixel, int steps);
    // A drag on the drawing area: the origin follows the mouse, by total surface pixels from
    // where the drag began; one drag is one step.
    void dragBegan();
    void dragged(QPoint total);
    // The surface pixels not covered by the vertical origin bar, from the top-left corner.
    QSize visibleArea();

    // Opens path as the open command opens a file chosen in its dialog, a failure ending in the
    // error box; the dialog then starts in the file's folder. Files from the command line and
    // files dropped on the window come in here.
    void openFile(const QString &path);

    // Asks for the file to open; nothing when the user cancels. Tests replace it.
    std::function<std::optional<QString>()> AskOpenPath;

    // Saves the figure, every point as it stands, to a point file; the window stays as it is.
    void N4Click();
    // Writes the surface, exactly as drawn, to an image file; a name without a suffix is PNG.
    void N5Click();
    // Ask where to save the figure and the picture; nothing when the user cancels. Tests
    // replace them.
    std::function<std::optional<QString>()> AskSavePath;
    std::function<std::optional<QString>()> AskExportPath;
    // The file the open command last read, or empty; the save dialogs propose it.
    const QString &openedPath() const { return m_openedPath; }

    ErrorGuard &errorGuard() { return m_guard; }
    // How a long load is watched; tests hold it, and cancel it, through these.
    LoadSeams &loadSeams() { return m_loadSeams; }
    // How the other long commands (the transforms, the reset, a bar's move, undo and redo) are
    // watched.
    JobSeams &jobSeams() { return m_jobSeams; }
    T2DGraphProgesor *processor() { return Processor.get(); }
    const TRealPix &snapshot() const { return Snapshot; }
    PointListModel *pointListModel() { return m_pointList; }
    const LayoutScale &layoutScale() const { return m_scale; }
    THistory &history() { return m_history; }
    // Every transform since the figure was opened or reset, multiplied in extended precision.
    const TExtMatrix3 &product() const { return m_product; }
    MatrixWindow *matrixWindow() { return m_matrixWindow; }

    ImageView *Image1;
    BevelPanel *Panel1;
    QPushButton *Button1;
    QLineEdit *Edit1;
    QLineEdit *Edit2;
    QLabel *StaticText1;
    QLabel *StaticText2;
    BevelPanel *Panel2;
    QPushButton *Button5;
    QLineEdit *Edit3;
    QLineEdit *Edit4;
    QLabel *StaticText3;
    QLabel *StaticText4;
    BevelPanel *Panel5;
    QPushButton *Button8;
    QLineEdit *Edit9;
    QLabel *StaticText9;
    QComboBox *ComboBox2;
    BevelPanel *Panel3;
    QCheckBox *CK;
    QPushButton *Button2;
    QScrollBar *ScrollBar1;
    QScrollBar *ScrollBar2;
    BevelPanel *Panel4;
    QPushButton *Button3;
    QComboBox *ComboBox1;
    QMenu *N1;
    QAction *N2;
    QAction *N3;
    QMenu *EditMenu;
    QAction *UndoAction;
    QAction *RedoAction;
    QMenu *ViewMenu;
    QAction *MatrixAction;
    QMenu *TransformMenu;
    QAction *TypedMatrixAction;
    QAction *ShearAction;
    QAction *RotateAboutAction;
    QAction *ScaleAboutAction;
    QAction *ReflectLineAction;
    QAction *InverseAction;
    MatrixDialog *MatrixDialog1;
    ShearDialog *ShearDialog1;
    RotationDialog *RotationDialog1;
    ScalingDialog *ScalingDialog1;
    ReflectionDialog *ReflectionDialog1;
    QAction *ZoomInAction;
    QAction *ZoomOutAction;
    QAction *ActualSizeAction;
    QAction *FitAction;
    QAction *GridAction;
    QLabel *ScaleText;
    QAction *N4;
    QAction *N5;
    QFileDialog *OpenDialog1;
    QFileDialog *SaveDialog1;
    QFileDialog *ExportDialog1;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Places the controls; in form1_layout.cpp.
    void createControls();
    void connectHandlers();
    // Keys, the quit item, drops and the drawing area's tooltip.
    void connectDesktop();
    // The save dialogs and the save and export items.
    void connectFileCommands();
    // The transform menu's dialogs and items.
    void connectAffineCommands();
    // The inverse is offered while the product has one; its tooltip says why not.
    void updateInverseAction();
    // One matrix applied to the figure as the panels' transforms are: one step, one factor of
    // the product.
    void applyMap(const TMatrix3 &m);
    // The view menu's items, the wheel and the drag; in view_commands.cpp.
    void createViewMenu();
    void connectViewCommands();
    // The view at place drawn, as a part of a job; the bars follow the origin, their ranges
    // grown to hold it, and a step of kind is recorded. False when the user cancelled, and
    // then nothing changed. The view shown already is left as it is.
    bool showView(const TViewPlace &place, TStepKind kind);
    void zoomAtMiddle(int steps);
    // The bars at the engine's origin, their ranges the surface's grown to hold it.
    void placeBars();
    // The grid shown or hidden, and the picture redrawn with it; not a step: the grid is no
    // part of the window's state.
    void showGrid(bool on);
    // The point of the figure at row of the point list marked on the drawing area, until the
    // next command or another choice.
    void markListedPoint(int row);
    bool redrawView(const TGridStyle &grid);
    void showScale();
    // «x; y»: the world point at the centre of a pixel of the surface, at the view's scale.
    QString worldPointText(QPoint pixel) const;
    void redraw(bool clear);
    void layOutBar(QScrollBar *bar, int maximum, void (TForm1::*change)());
    // Where layOutBar leaves a bar of the range 0 .. maximum.
    static int CentreOfBar(int maximum) { return maximum / 2; }
    std::optional<QString> showOpenDialog();
    std::optional<QString> showSaveDialog();
    std::optional<QString> showExportDialog();

    // The window's state, whole, and the same put back: the engine then shows its figure (the
    // screen points sized for the next draw), the bars stand where the state has them, and the
    // point list shows its snapshot from the first row. The picture is the caller's.
    TWindowState captureState() const;
    void restoreState(const TWindowState &state);
    // The point list shows the snapshot, from the first row.
    void refillPointList();

    // A command that ends in the view rebuild (the open command, the reset) is one step,
    // whatever way it ends: the bars' moves inside it make none of their own.
    class RebuildStep
    {
    public:
        explicit RebuildStep(TForm1 &form);
        ~RebuildStep();
        RebuildStep(const RebuildStep &) = delete;
        RebuildStep &operator=(const RebuildStep &) = delete;
        // The command was cancelled: it ends without a step.
        void dismiss() { m_record = false; }

    private:
        TForm1 &m_form;
        bool m_record = true;
    };
    // The window's state as a step, unless a rebuild step is under way. A history that cannot
    // take it is emptied rather than left out of step with the window.
    void recordStep(TStepKind kind) noexcept;
    // After an engine transform has succeeded: its matrix joins the product, and the step.
    void transformed();
    // The job a long part joins: the reset's, else one of its own for a command the user
    // started; none inside a rebuild that the reset did not start (the open command's, whose
    // load is the long part), where the work stays on the GUI thread as before.
    WatchedJob *jobFor(std::optional<WatchedJob> &own, const QString &label);
    // A save or an export as a watched job; total is what the bar counts to (none: busy).
    void runSave(
        const QString &label, std::uint64_t total, const std::function<bool(TSaveWatch &)> &save);
    // A bar's change handler: the origin moves, the step is recorded, the picture shown.
    void barMoved(QScrollBar *bar, TStepKind kind);
    // A transform of the figure, out of place, and its draw, taken as a whole.
    void transformFigure(const std::function<void(T2DGraphProgesor &)> &apply);
    // Undo (back) or redo.
    void stepHistory(bool back);
    // The matrix window and the drawing area's description follow the window's state.
    void showMatrices();
    void updateEditActions();
    // The open command's load, off the GUI thread and with a progress dialog when it is long,
    // into an engine of its own; nothing, with nothing changed, when the user cancels it.
    std::optional<TLoadOutcome> loadFigure(
        const QString &path, T2DGraphProgesor &read, WatchedJob &job);
    // Runs rebuild, which ends in FormCreate, as one step whose draws are parts of job; a cancel
    // puts the window back as it was before, picture, point list and opened file included, and
    // records no step. False then.
    bool rebuildUnder(WatchedJob &job, const std::function<void()> &rebuild);
    // The figure becomes the one a reset brings back; a figure whose bits the window or its
    // history already holds (the same file opened again) takes that buffer instead, so that
    // they are held once.
    void keepFigureForReset(TRealPix figure);

    std::unique_ptr<T2DGraphProgesor> Processor;
    // What «Сброс» brings back: shared with the engine, the history and the point list.
    TRealPix Snapshot;
    LayoutScale m_scale;
    PointListModel *m_pointList;
    ErrorGuard m_guard;
    THistory m_history;
    TExtMatrix3 m_product;
    bool m_transformed = false; // a transform has joined m_product
    int m_rebuildSteps = 0; // rebuild steps under way
    MatrixWindow *m_matrixWindow;
    MenuKeysFirst *m_menuKeys; // the menus' keys first, from every field
    QString m_openedPath;
    LoadSeams m_loadSeams;
    JobSeams m_jobSeams;
    WatchedJob *m_rebuildJob = nullptr; // the reset's or the open's, while it rebuilds the view
    // Where the origin stood when the drag under way began.
    std::optional<QPoint> m_dragFrom;
};
