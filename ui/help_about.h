#pragma once

#include <QString>

// «О программе»: the program, its version, the Qt it runs on and the licences, as rich text.
QString AboutText();
