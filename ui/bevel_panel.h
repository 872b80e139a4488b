#pragma once

#include <QWidget>

// A panel framed by a lowered outer and a raised inner one-pixel bevel, on the button face.
class BevelPanel : public QWidget
{
    Q_OBJECT
public:
    explicit BevelPanel(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
