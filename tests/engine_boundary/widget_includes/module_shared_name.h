#include <QtWidgets/qaction.h>
