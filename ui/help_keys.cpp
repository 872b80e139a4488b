/*
 * Builds the list of keys and shows it in a dialog. The menu part is read from the live actions,
 * while the rest is fixed text that has to be edited by hand when the widgets' handling changes.
 * Each showing runs fill, which asks KeySections for the sections, which in turn walks the menu
 * bar, so a shortcut changed while the dialog was hidden appears at its next showing.
 */
#include "help_keys.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Keys as the menus show them, in the translation Qt has.
QString Keys(const QList<QKeySequence> &keys)
{
    QStringList texts;
    // The order of the list is kept, so callers put the key to be read first at the front; an
    // empty list gives an empty text.
    for (const QKeySequence &key : keys)
        texts << key.toString(QKeySequence::NativeText);
    return texts.join(QStringLiteral(" или "));
}

// Every item of menu and of its submenus that has keys, named by its way through the menus
// (iconText is the text without its key letter).
void AddMenuRows(const QMenu &menu, const QString &way, QList<KeyRow> &rows)
{
    for (const QAction *item : menu.actions()) {
        // The way grows by one name at each level: under the title «Вид» the item «Матрица»
        // becomes "Вид / Матрица".
        const QString name = way + QStringLiteral(" / ") + item->iconText();
        // A submenu is entered and gets no row itself; separators and items without shortcuts fall
        // through both branches.
        if (item->menu())
            AddMenuRows(*item->menu(), name, rows);
        else if (!item->shortcuts().isEmpty())
            rows.append({ Keys(item->shortcuts()), name });
    }
}

} // namespace

QList<KeySection> KeySections(const QMenuBar &menus)
{
    KeySection commands { QStringLiteral("Команды меню: из окна, из любого его поля, из диалогов "
                                         "преобразований и из окна матрицы (Ctrl+Z в поле "
                                         "отменяет шаг фигуры, а не ввод)"),
        {} };
    // Rows follow the order of the menus, and a title that opens no menu adds nothing.
    for (const QAction *title : menus.actions()) {
        if (title->menu())
            AddMenuRows(*title->menu(), title->iconText(), commands.rows);
    }
    // Appended after the walk, so that it closes the menu section.
    commands.rows.append({ QStringLiteral("Alt и подчёркнутая буква"),
        QStringLiteral("открывает меню, а в открытом меню выбирает пункт") });

    // Shared start of the two scroll bar rows; its trailing space separates it from the direction
    // added there.
    const QString step = QStringLiteral("начало координат на шаг ");
    // The order here is the order in the table, with the menu section first.
    return {
        commands,
        { QStringLiteral("Поля a=, b=, M1=, M2=, f="),
            {
                { Keys({ Qt::Key_Return, Qt::Key_Enter }),
                    QStringLiteral("нажимает кнопку своей панели: «Перемещение», "
                                   "«Масштабирование» или «Поворот»") },
                { Keys({ Qt::Key_Tab, Qt::SHIFT | Qt::Key_Tab }),
                    QStringLiteral("к следующему или предыдущему элементу окна") },
            } },
        { QStringLiteral("Полосы прокрутки начала координат (шаг — один пиксель)"),
            {
                { Keys({ Qt::Key_Right, Qt::Key_Down, Qt::Key_PageDown }),
                    step + QStringLiteral("вперёд") },
                { Keys({ Qt::Key_Left, Qt::Key_Up, Qt::Key_PageUp }),
                    step + QStringLiteral("назад") },
                { Keys({ Qt::Key_Home }), QStringLiteral("к началу полосы") },
                { Keys({ Qt::Key_End }), QStringLiteral("к концу полосы") },
                { QStringLiteral("Щелчок по стрелке или по полосе"),
                    QStringLiteral("на шаг в ту сторону") },
            } },
        { QStringLiteral("Область рисования"),
            {
                { QStringLiteral("Перетаскивание левой кнопкой мыши"),
                    QStringLiteral("двигает начало координат вслед за мышью; одно "
                                   "перетаскивание — один шаг «Правка»") },
                { QStringLiteral("Ctrl и колесо мыши"),
                    QStringLiteral("масштаб вдвое крупнее или мельче за щелчок колеса; точка "
                                   "под указателем остаётся под ним") },
                { QStringLiteral("Указатель над областью"),
                    QStringLiteral("подсказка: мировая точка под ним, «x; y»") },
                { QStringLiteral("Файл, перетащенный на окно"),
                    QStringLiteral("открывается, как командой «Отрыть»") },
            } },
        { QStringLiteral("Список точек под «Поворот»"),
            {
                { Keys({ Qt::ALT | Qt::Key_Down, Qt::Key_F4 }),
                    QStringLiteral("открывает список") },
                { Keys({ Qt::Key_Up, Qt::Key_Down }) + QStringLiteral(", затем ")
                        + Keys({ Qt::Key_Return }) + QStringLiteral(", или щелчок"),
                    QStringLiteral("выбирает точку: она обводится кольцом на рисунке до "
                                   "следующей команды") },
            } },
        { QStringLiteral("Диалоги меню «Преобразования»"),
            {
                { Keys({ Qt::Key_Return, Qt::Key_Enter }),
                    QStringLiteral("«Применить»: применяет преобразование, диалог остаётся "
                                   "открытым") },
                { Keys({ Qt::Key_Escape }),
                    QStringLiteral("закрывает диалог, как «Закрыть»; его значения остаются до "
                                   "конца сеанса") },
            } },
        { QStringLiteral("Окно матрицы"),
            {
                { QStringLiteral("Кнопка закрытия окна"),
                    QStringLiteral("закрывает его и снимает отметку «Вид» / «Матрица»") },
                { QStringLiteral("Щелчок по строке «Шаги», или ") + Keys({ Qt::Key_Return })
                        + QStringLiteral(" на ней"),
                    QStringLiteral("показывает фигуру после этого шага, как столько же отмен или "
                                   "повторов; отменять и повторять можно и оттуда") },
            } },
        { QStringLiteral("Окно хода долгой команды"),
            {
                { Keys({ Qt::Key_Escape }),
                    QStringLiteral("как «Отмена»: всё остаётся, как было до команды") },
            } },
    };
}

// The menu bar is kept by reference and read again at each showing, so it must outlive the
// dialog's last showing.
KeysDialog::KeysDialog(const QMenuBar &menus, QWidget *parent)
    : QDialog(parent)
    , m_menus(menus)
    , m_table(new QTableWidget(this))
{
    setObjectName(QStringLiteral("KeysDialog"));
    setWindowTitle(QStringLiteral("Клавиши"));
    m_table->setObjectName(QStringLiteral("keys"));
    m_table->setColumnCount(2);
    m_table->setHorizontalHeaderLabels(
        { QStringLiteral("Клавиши и мышь"), QStringLiteral("Действие") });
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setWordWrap(true);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that came and went would change the width left for the actions, which rewraps them and
    // changes the very heights that decide whether the bar is needed.
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->setTextElideMode(Qt::ElideNone);
    // The keys' column as wide as its longest keys (fill sets it), the actions wrapped in the
    // rest, rows as tall as their wrapped texts at the widths the columns get.
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Resizing the window stretches the second column, so its texts wrap differently and the row
    // heights must be worked out again.
    connect(m_table->horizontalHeader(), &QHeaderView::sectionResized, m_table,
        &QTableWidget::resizeRowsToContents);

    auto *close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("close"));
    // Closing only hides the dialog, since no delete-on-close is set here; the same object can be
    // shown again.
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(buttons);
    resize(fontMetrics().averageCharWidth() * 110, fontMetrics().height() * 40);
}

void KeysDialog::showEvent(QShowEvent *event)
{
    // Filled before the base class handles the event, so the rows are in place when the dialog
    // appears.
    fill();
    QDialog::showEvent(event);
}

void KeysDialog::fill()
{
    // Dropping the rows deletes their items, and clearing the spans keeps an old title's span from
    // covering a row that now holds keys. The columns and their headings stay.
    m_table->setRowCount(0);
    m_table->clearSpans();
    QFont bold = font();
    bold.setBold(true);
    const QList<KeySection> sections = KeySections(m_menus);
    int keysWidth = 0;
    // Measured over all sections first, because they share one column. Titles are left out: they
    // span both columns and would only widen it.
    for (const KeySection &section : sections)
        for (const KeyRow &row : section.rows)
            keysWidth = std::max(keysWidth, m_table->fontMetrics().horizontalAdvance(row.keys));
    // Four average characters are added as room around the text: a widest text of 200 pixels with
    // characters of 7 gives 228.
    m_table->horizontalHeader()->resizeSection(
        0, keysWidth + 4 * m_table->fontMetrics().averageCharWidth());
    for (const KeySection &section : sections) {
        // The row count before the insertion is the new row's index: a first section of three rows
        // takes title row 0 and rows 1 to 3, and the next title lands on 4.
        const int title = m_table->rowCount();
        m_table->insertRow(title);
        auto *heading = new QTableWidgetItem(section.title);
        heading->setFont(bold);
        m_table->setItem(title, 0, heading);
        // One row high and two columns wide, so the title needs no item in the second column.
        m_table->setSpan(title, 0, 1, 2);
        for (const KeyRow &row : section.rows) {
            const int r = m_table->rowCount();
            m_table->insertRow(r);
            m_table->setItem(r, 0, new QTableWidgetItem(row.keys));
            m_table->setItem(r, 1, new QTableWidgetItem(row.action));
        }
    }
    // The resize signal can't be relied on here: it came before the rows existed, or not at all if
    // the width stayed the same as at the last showing.
    m_table->resizeRowsToContents();
}
