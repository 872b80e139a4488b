#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QMenuBar;
class QTableWidget;

// Every key and mouse action of the window and of its own windows, by where it acts. The menus'
// rows come from their actions' own shortcuts, as the menus show them.
struct KeyRow
{
    QString keys;
    QString action;
};

struct KeySection
{
    QString title;
    QList<KeyRow> rows;
};

QList<KeySection> KeySections(const QMenuBar &menus);

// «Клавиши»: the sections as one table, a title row above each; filled anew each time it shows.
class KeysDialog : public QDialog
{
    Q_OBJECT
public:
    KeysDialog(const QMenuBar &menus, QWidget *parent);
    QTableWidget *table() const { return m_table; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fill();

    const QMenuBar &m_menus;
    QTableWidget *m_table;
};
