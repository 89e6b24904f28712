#pragma once

#include <QLabel>

namespace morvane {

// A label that opens a web page: in the palette's link colour, underlined, a hand pointer. It opens
// on a left click released over it, or on Enter once Tab has reached it; screen readers see a link.
class LinkLabel : public QLabel
{
    Q_OBJECT
public:
    explicit LinkLabel(const QString &text, QWidget *parent = nullptr);

signals:
    void activated();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool leftPressed_ = false;
};

} // namespace morvane
