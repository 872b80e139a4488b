#include "graph_processor.h"
#include <QImage>
#include <QtGui/QPainter>
#include <qaction.h>
#include <vector>
// #include <QWidget>
