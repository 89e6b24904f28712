#pragma once

#include <QProgressBar>

namespace morvane {

// The play position bar, also the seek control: it reports presses, moves and the pointer
// leaving, all in its own pixel coordinates, and Left/Right while Tab has put the focus on it.
// Screen readers hear its position as time text, not as milliseconds.
class SeekBar : public QProgressBar
{
    Q_OBJECT
public:
    explicit SeekBar(QWidget *parent = nullptr);

    // "00:01:30 / 00:50:00": the position and the length.
    QString timeText() const;

signals:
    void mouseDown(int x, Qt::MouseButton button);
    void mouseMoved(int x);
    void mouseLeft();
    // -1 for Left, +1 for Right.
    void stepKey(int direction);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace morvane
