#pragma once

// The window's controls as laid out for 96 dpi, one row per control in creation order: the
// window makes its controls from this table (form1_layout.cpp), grown by its layout scale.

#include "form1.h"

#include <QPoint>
#include <QSize>

#include <span>
#include <variant>

enum class ControlKind {
    DrawingArea,
    Panel,
    Button,
    Edit, // single-line
    StaticText,
    EditableList, // an editable drop-down list
    ChoiceList, // a drop-down list, selection only
    CheckBox,
    HBar, // horizontal scroll bar
    VBar, // vertical scroll bar
};

// The window's field that gets the control; its type is the control's class.
template <typename W>
using ControlFieldOf = W *TForm1::*;
using ControlField = std::variant<ControlFieldOf<ImageView>, ControlFieldOf<BevelPanel>,
    ControlFieldOf<QPushButton>, ControlFieldOf<QLineEdit>, ControlFieldOf<QLabel>,
    ControlFieldOf<QComboBox>, ControlFieldOf<QCheckBox>, ControlFieldOf<QScrollBar>>;

struct ControlRow
{
    ControlField field;
    const char *name;
    ControlKind kind;
    const char *parent; // "window" is the client area below the menu
    QPoint position;
    QSize size;
    const char *text;
};

std::span<const ControlRow> Form1Controls();
