#pragma once

#include <QAccessible>
#include <QString>

namespace morvane {

// From the first call on, screen readers see every `Widget` through `Accessible` (constructed
// from the widget) instead of Qt's generic interface. Installs once per run.
template <typename Widget, typename Accessible> void InstallAccessibleFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(
            [](const QString &key, QObject *object) -> QAccessibleInterface * {
                if (key == QLatin1String(Widget::staticMetaObject.className()))
                    if (auto *widget = qobject_cast<Widget *>(object))
                        return new Accessible(widget);
                return nullptr;
            });
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace morvane
