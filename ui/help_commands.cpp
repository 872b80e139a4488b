/*
 * Wires three help actions to their windows, each opened through guarded with Run::Keeps; the keys
 * window stays open beside the main one, while the two about boxes block until dismissed.
 */
#include "form1.h"

#include "help_about.h"
#include "help_keys.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>

// The help menu's commands change nothing: a run of moves goes on through them.
void TForm1::connectHelpCommands()
{
    KeysDialog1 = new KeysDialog(*menuBar(), this);
    connect(KeysAction, &QAction::triggered, this, [this] {
        guarded(
            [this] {
                // On a dialog already visible show does nothing, so raise and activateWindow bring
                // it forward.
                KeysDialog1->show();
                KeysDialog1->raise();
                KeysDialog1->activateWindow();
            },
            Run::Keeps);
    });
    connect(AboutAction, &QAction::triggered, this, [this] {
        guarded([this] { QMessageBox::about(this, QStringLiteral("О программе"), AboutText()); },
            Run::Keeps);
    });
    connect(AboutQtAction, &QAction::triggered, this,
        [this] { guarded([this] { QMessageBox::aboutQt(this); }, Run::Keeps); });
}
