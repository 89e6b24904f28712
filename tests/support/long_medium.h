#pragma once

#include <QDir>
#include <QFile>
#include <QString>

namespace morvane::test {

// A 180 s medium in `folder`: the 60 s fixture's frames three times over (it has no header to
// contradict). A position is kept only more than 30 s from either end, which 60 s hardly allow.
inline QString LongMedium(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("long.mp3"));
    QFile in(QStringLiteral(MORVANE_FIXTURES "/cbr_60s.mp3"));
    QFile out(path);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        qFatal("cannot make the long medium");
    const QByteArray frames = in.readAll();
    for (int i = 0; i < 3; ++i)
        out.write(frames);
    return path;
}

} // namespace morvane::test
