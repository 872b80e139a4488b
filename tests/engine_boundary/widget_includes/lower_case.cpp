#include <QImage>
#  include "qwidget.h"
