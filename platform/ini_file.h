#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace morvane {

// An INI document edited in place: every line it does not write stays byte for byte, section and
// key names match without regard to letter case, and values are UTF-8 (a byte-order mark is
// accepted on reading). Reading never fails; missing files, sections and keys give the caller's
// default.
class IniFile
{
public:
    IniFile() = default;
    explicit IniFile(const QByteArray &content);

    // Reads the file at `path`; a missing or unreadable file is an empty document.
    static IniFile load(const QString &path);
    // As load, but a file that exists and cannot be read is an error naming the path and the
    // reason, so that a writer never replaces what it could not see.
    static std::optional<IniFile> tryLoad(const QString &path, QString &error);

    QString readString(QStringView section, QStringView key, const QString &fallback) const;
    int readInteger(QStringView section, QStringView key, int fallback) const;
    bool readBool(QStringView section, QStringView key, bool fallback) const;

    void writeString(QStringView section, QStringView key, const QString &value);
    void writeInteger(QStringView section, QStringView key, int value);
    void writeBool(QStringView section, QStringView key, bool value);

    QByteArray toBytes() const;

    // Replaces the file atomically (a temporary file in the same folder, then a rename).
    // Returns an error text naming the path and the reason, or nothing on success; on failure
    // the old file is untouched.
    std::optional<QString> save(const QString &path) const;

private:
    struct Line
    {
        QByteArray text;   // without its terminator
        QByteArray ending; // "\r\n", "\n", "\r" or empty for an unterminated last line
    };
    struct Found
    {
        qsizetype sectionLine = -1; // index of the header, -1 when missing
        qsizetype keyLine = -1;     // index of the key line, -1 when missing
        qsizetype insertAt = -1;    // where a new key of that section goes
    };

    Found find(QStringView section, QStringView key) const;
    std::optional<QByteArray> rawValue(QStringView section, QStringView key) const;
    QByteArray newline() const;

    bool bom_ = false;
    std::vector<Line> lines_;
};

} // namespace morvane
