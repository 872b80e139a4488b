#pragma once

#include <QImage>
#include <QWidget>

// The drawing area: owns the retained surface the engine draws on and shows it at its top-left
// corner, unscaled. The surface keeps its pixels between draws.
class ImageView : public QWidget
{
    Q_OBJECT
public:
    explicit ImageView(QWidget *parent = nullptr);

    // Created on first use with the widget's size.
    QImage &surface();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_surface;
};
