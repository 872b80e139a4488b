#pragma once

class QCoreApplication;

// Qt's own Russian texts (file dialog, standard buttons, context menus), whatever the user's
// locale: the window speaks Russian everywhere, so its dialogs do too. The translator belongs
// to app. False when the installed translation cannot be loaded; the texts then stay English.
bool InstallQtTranslation(QCoreApplication &app);
