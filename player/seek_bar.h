#pragma once

#include <QProgressBar>

namespace morvane {

// The play position bar, also the seek control: it reports presses, moves and the pointer
// leaving, all in its own pixel coordinates.
class SeekBar : public QProgressBar
{
    Q_OBJECT
public:
    explicit SeekBar(QWidget *parent = nullptr);

signals:
    void mouseDown(int x, Qt::MouseButton button);
    void mouseMoved(int x);
    void mouseLeft();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
};

} // namespace morvane
