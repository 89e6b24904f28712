#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

namespace morvane::test {

// A file's bytes, or "absent" when it cannot be read.
inline QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("absent");
}

inline void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

inline QString Fixture(const char *name)
{
    return QStringLiteral(MORVANE_FIXTURES "/") + QString::fromUtf8(name);
}

// A deterministic body that a shifted or truncated copy cannot match.
inline QByteArray Pattern(qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = static_cast<char>(x);
    }
    return out;
}

} // namespace morvane::test
