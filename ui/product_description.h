#pragma once

#include "matrix.h"

#include <QGroupBox>

class QLabel;

// What the product of the transforms does, in words: its determinant, its kind (engine's
// KindOfMatrix, with its tolerance), and the image of the unit square. Numbers as the matrix
// window's entries.
struct TProductWords
{
    QString Determinant;
    QString Kind;
    QString UnitSquare;
};

TProductWords ProductWords(const TExtMatrix3 &product);
// The kind alone, as ProductWords words it: also a single step's.
QString KindWords(const TExtMatrix3 &map);
// The line that states the tolerance the kind is read with.
QString ToleranceWords();

// The words, shown beside the matrix window's tables.
class ProductDescription : public QGroupBox
{
    Q_OBJECT
public:
    explicit ProductDescription(QWidget *parent);
    void showProduct(const TExtMatrix3 &product);

    QLabel *determinantLine() const { return m_determinant; }
    QLabel *kindLine() const { return m_kind; }
    QLabel *unitSquareLine() const { return m_unitSquare; }

private:
    QLabel *m_determinant;
    QLabel *m_kind;
    QLabel *m_unitSquare;
};
