#pragma once

#include "error_guard.h"
#include "graph_processor.h"
#include "history.h"
#include "layout_scale.h"
#include "load_progress.h"

#include <QImage>
#include <QMainWindow>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class BevelPanel;
class ImageView;
class MatrixWindow;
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
//   ViewMenu «Вид»: MatrixAction «Матрица» shows the matrix window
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
    const TRealPix &snapshot() const { return *Snapshot; }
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
    // The open command's figure becomes the one a reset brings back; the point list keeps the
    // figure it listed until the rebuild refills it.
    void keepFigureForReset();
    // The point list shows the snapshot, which it keeps alive until the next refill.
    void refillPointList();
    void connectHandlers();
    // Keys, the quit item, drops and the drawing area's tooltip.
    void connectDesktop();
    // «x; y»: the world point, in whole units, that a pixel of the surface shows.
    QString worldPointText(QPoint pixel) const;
    void redraw(bool clear);
    void layOutBar(QScrollBar *bar, int maximum, void (TForm1::*change)());
    std::optional<QString> showOpenDialog();
    // The save dialogs and the save and export items.
    void connectFileCommands();
    std::optional<QString> showSaveDialog();
    std::optional<QString> showExportDialog();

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
    // Long work is done on copies, off the GUI thread (watched_job.h), and the window takes the
    // results only once they are complete, so that a cancel leaves it as it was.
    //
    // A picture drawn into a copy of the surface; a failed draw is taken too, since the surface
    // keeps what a failed draw painted before the error is shown.
    struct Drawn
    {
        QImage picture;
        std::exception_ptr failure;
        void draw(T2DGraphProgesor &work, bool clear, const std::atomic<bool> &stop);
        // The first count points of source transformed by the work's matrix and drawn, in one
        // pass (ApplyMatrixAndDraw). Only the draw's failure is taken: one of the transform
        // itself (EOverflow, no memory for the arrays) is thrown, as the figure is then not
        // transformed.
        void transform(T2DGraphProgesor &work, const TRealPix &source, int32_t count, bool clear,
            const std::atomic<bool> &stop);
    };
    // The surface becomes the drawn picture; then a failure of the draw is thrown.
    void showDrawn(Drawn &drawn);
    // The job a long part joins: the reset's, else one of its own for a command the user
    // started; none inside a rebuild that the reset did not start (the open command's, whose
    // load is the long part), where the work stays on the GUI thread as before.
    WatchedJob *jobFor(std::optional<WatchedJob> &own, const QString &label);
    // The figure drawn with the origin at (x, y) as a part of job, into a copy of the surface.
    // The engine lends the work its arrays; the screen points are the work's projection after
    // it, complete or not. False when the user cancelled.
    bool drawFigure(WatchedJob &job, int32_t x, int32_t y, bool clear, Drawn &drawn);
    // A bar's change handler: the origin moves, the step is recorded, the picture shown.
    void barMoved(QScrollBar *bar, TStepKind kind);
    // A transform of the figure, out of place, and its draw, taken as a whole.
    void transformFigure(const std::function<void(T2DGraphProgesor &)> &apply);
    // Undo (back) or redo.
    void stepHistory(bool back);
    // Puts a state of the history back, its figure and screen points already in work (drawn
    // there); its snapshot is shared with the state.
    void restore(const TWindowState &to, T2DGraphProgesor &work);
    void showMatrices();
    void updateEditActions();
    // The open command's load, off the GUI thread and with a progress dialog when it is long; the
    // engine gets the figure only once it is read. Nothing, with nothing changed, when the user
    // cancels it.
    std::optional<TLoadOutcome> loadFigure(const QString &path);

    std::unique_ptr<T2DGraphProgesor> Processor;
    // What «Сброс» brings back; never null. Read-only and shared with the history's states
    // that hold the same bits, so that an open or a reset costs no copy of it.
    std::shared_ptr<const TRealPix> Snapshot = std::make_shared<const TRealPix>();
    // The buffer the point list reads, until its next refill.
    std::shared_ptr<const TRealPix> m_listed;
    // The arrays a transform replaced, whose pages the next one writes into rather than into
    // new ones.
    TRealPix m_sparePoints;
    TScreenPix m_spareScreen;
    // A copy of the figure just loaded, made on the loading thread, for the rebuild to take as
    // the engine's figure (m_pointsAreCopy until it has).
    TRealPix m_rebuildCopy;
    bool m_pointsAreCopy = false;
    // The engine's figure holds the snapshot's bits: set by the rebuild once it has copied
    // them, so that its step shares one buffer for both without comparing them.
    bool m_pointsAreSnapshot = false;
    LayoutScale m_scale;
    PointListModel *m_pointList;
    ErrorGuard m_guard;
    THistory m_history;
    TExtMatrix3 m_product;
    int m_rebuildSteps = 0; // rebuild steps under way
    MatrixWindow *m_matrixWindow;
    QString m_openedPath;
    LoadSeams m_loadSeams;
    JobSeams m_jobSeams;
    WatchedJob *m_resetJob = nullptr; // the reset's, while it rebuilds the view
};
