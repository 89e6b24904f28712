#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace morvane::test {

// The descendant of `owner` of type T with the object name `name` (a window's control, action or
// owned window, named as its code calls it). Ends the test run with a message when there is
// none, so a test never goes on with a null pointer.
template <class T> T *child(const QObject &owner, const char *name)
{
    T *found = owner.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("%s has no %s named \"%s\"", qPrintable(owner.objectName()),
               T::staticMetaObject.className(), name);
    return found;
}

} // namespace morvane::test
