#pragma once

#include <QLabel>

namespace morvane {

// One of the player row's time labels. Screen readers hear what the time is ("경과 시간",
// "전체 시간") before the time itself.
class TimeLabel : public QLabel
{
    Q_OBJECT
public:
    TimeLabel(const QString &purpose, const QString &text, QWidget *parent = nullptr);

    QString purpose() const { return purpose_; }

private:
    QString purpose_;
};

} // namespace morvane
