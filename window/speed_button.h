#pragma once

#include <QToolButton>

namespace morvane {

// A button of the main window's rows. A click with the mouse leaves the keyboard focus where it
// was; Tab reaches it, and Space or Enter on it clicks it.
class SpeedButton : public QToolButton
{
    Q_OBJECT
public:
    explicit SpeedButton(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace morvane
