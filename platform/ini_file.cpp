#include "platform/ini_file.h"

#include "platform/str_to_int.h"

#include <QFile>
#include <QSaveFile>

namespace morvane {

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

bool isComment(QByteArrayView trimmed)
{
    return trimmed.startsWith(';') || trimmed.startsWith('#');
}

// The name inside "[name]", or nothing when the line is no section header.
std::optional<QByteArrayView> sectionName(QByteArrayView trimmed)
{
    if (!trimmed.startsWith('['))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(']');
    if (close < 0)
        return std::nullopt;
    return trimmed.sliced(1, close - 1).trimmed();
}

bool sameName(QByteArrayView utf8, QStringView name)
{
    return QString::fromUtf8(utf8).compare(name, Qt::CaseInsensitive) == 0;
}

QByteArray oneLine(const QString &value)
{
    // A value is one line; a line break would split it into a key of its own.
    QByteArray bytes = value.toUtf8();
    bytes.replace('\r', ' ');
    bytes.replace('\n', ' ');
    return bytes;
}

} // namespace

IniFile::IniFile(const QByteArray &content)
{
    QByteArrayView rest(content);
    if (rest.startsWith(kBom)) {
        bom_ = true;
        rest = rest.sliced(kBom.size());
    }
    while (!rest.isEmpty()) {
        qsizetype i = 0;
        while (i < rest.size() && rest[i] != '\r' && rest[i] != '\n')
            ++i;
        Line line;
        line.text = rest.first(i).toByteArray();
        if (i < rest.size()) {
            const qsizetype len =
                (rest[i] == '\r' && i + 1 < rest.size() && rest[i + 1] == '\n') ? 2 : 1;
            line.ending = rest.sliced(i, len).toByteArray();
            i += len;
        }
        lines_.push_back(std::move(line));
        rest = rest.sliced(i);
    }
}

IniFile IniFile::load(const QString &path)
{
    QString error;
    return tryLoad(path, error).value_or(IniFile());
}

std::optional<IniFile> IniFile::tryLoad(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.exists())
        return IniFile();
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return IniFile(content);
}

IniFile::Found IniFile::find(QStringView section, QStringView key) const
{
    Found found;
    const qsizetype n = static_cast<qsizetype>(lines_.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QByteArrayView trimmed = QByteArrayView(lines_[i].text).trimmed();
        if (auto name = sectionName(trimmed)) {
            if (found.sectionLine >= 0)
                break; // the section ended
            if (sameName(*name, section)) {
                found.sectionLine = i;
                found.insertAt = i + 1;
            }
            continue;
        }
        if (found.sectionLine < 0 || trimmed.isEmpty() || isComment(trimmed))
            continue;
        found.insertAt = i + 1;
        const qsizetype eq = trimmed.indexOf('=');
        if (eq >= 0 && sameName(trimmed.first(eq).trimmed(), key)) {
            found.keyLine = i;
            return found;
        }
    }
    return found;
}

std::optional<QByteArray> IniFile::rawValue(QStringView section, QStringView key) const
{
    const Found found = find(section, key);
    if (found.keyLine < 0)
        return std::nullopt;
    const QByteArray &text = lines_[found.keyLine].text;
    return QByteArrayView(text).sliced(text.indexOf('=') + 1).trimmed().toByteArray();
}

QString IniFile::readString(QStringView section, QStringView key, const QString &fallback) const
{
    const auto raw = rawValue(section, key);
    return raw ? QString::fromUtf8(*raw) : fallback;
}

int IniFile::readInteger(QStringView section, QStringView key, int fallback) const
{
    const auto raw = rawValue(section, key);
    return raw ? StrToIntDef(QString::fromUtf8(*raw), fallback) : fallback;
}

bool IniFile::readBool(QStringView section, QStringView key, bool fallback) const
{
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

QByteArray IniFile::newline() const
{
    for (const Line &line : lines_)
        if (!line.ending.isEmpty())
            return line.ending;
    return QByteArrayLiteral("\n");
}

void IniFile::writeString(QStringView section, QStringView key, const QString &value)
{
    const QByteArray bytes = oneLine(value);
    const Found found = find(section, key);
    if (found.keyLine >= 0) {
        QByteArray &text = lines_[found.keyLine].text;
        const qsizetype eq = text.indexOf('=');
        // A value the program did not change keeps its bytes, even where they are no UTF-8 (a
        // folder named in another encoding reads as U+FFFD and must not be saved as that).
        if (QString::fromUtf8(QByteArrayView(text).sliced(eq + 1).trimmed()) == value)
            return;
        text.truncate(eq + 1);
        text.append(bytes);
        return;
    }
    const QByteArray nl = newline();
    const QByteArray keyLine = key.toUtf8() + '=' + bytes;
    const qsizetype at = found.sectionLine >= 0 ? found.insertAt : qsizetype(lines_.size());
    // An unterminated last line gets a terminator only when something is added after it.
    if (at == qsizetype(lines_.size()) && !lines_.empty() && lines_.back().ending.isEmpty())
        lines_.back().ending = nl;
    if (found.sectionLine >= 0) {
        lines_.insert(lines_.begin() + at, Line{keyLine, nl});
        return;
    }
    lines_.push_back(Line{'[' + section.toUtf8() + ']', nl});
    lines_.push_back(Line{keyLine, nl});
}

void IniFile::writeInteger(QStringView section, QStringView key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(QStringView section, QStringView key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QByteArray IniFile::toBytes() const
{
    QByteArray out;
    if (bom_)
        out += kBom;
    for (const Line &line : lines_) {
        out += line.text;
        out += line.ending;
    }
    return out;
}

std::optional<QString> IniFile::save(const QString &path) const
{
    QSaveFile file(path);
    // Rename over the target only; never fall back to writing it in place.
    file.setDirectWriteFallback(false);
    // Unbuffered: a buffered write that fails only inside commit() goes unseen there, and the
    // empty temporary file would be renamed over the settings.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return QStringLiteral("%1: %2").arg(path, file.errorString());
    const QByteArray bytes = toBytes();
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit())
        return QStringLiteral("%1: %2").arg(path, file.errorString());
    return std::nullopt;
}

} // namespace morvane
