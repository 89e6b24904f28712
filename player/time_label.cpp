#include "player/time_label.h"

#include "platform/gui/accessible_factory.h"

#include <QAccessibleWidget>

namespace morvane {

namespace {

// The name joins the purpose and the text; QLabel announces a name change at every new text.
class TimeLabelAccessible : public QAccessibleWidget
{
public:
    explicit TimeLabelAccessible(TimeLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        const auto *label = static_cast<const TimeLabel *>(widget());
        if (t == QAccessible::Name)
            return label->purpose() + u' ' + label->text();
        if (t == QAccessible::Value)
            return label->text();
        return QAccessibleWidget::text(t);
    }
};

} // namespace

TimeLabel::TimeLabel(const QString &purpose, const QString &text, QWidget *parent)
    : QLabel(text, parent), purpose_(purpose)
{
    InstallAccessibleFactory<TimeLabel, TimeLabelAccessible>();
    setTextFormat(Qt::PlainText);
}

} // namespace morvane
