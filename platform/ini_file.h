#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <deque>
#include <optional>
#include <vector>

namespace morvane {

// An INI document edited in place: every line it does not write stays byte for byte, section and
// key names match without regard to letter case, and values are UTF-8 (a byte-order mark is
// accepted on reading). Reading never fails; missing files, sections and keys give the caller's
// default. A file that starts with the UTF-16LE byte-order mark is read as UTF-16LE and written
// back so, every line it does not write as it was and the lines it adds ending in CR LF (unless
// the file's own lines end otherwise). A file that is no UTF-8 but code page 949 throughout (the
// ANSI code page of Korean Windows) is read through it and written back in it; should a value
// written have no character there, the file is written as UTF-8 with its byte-order mark.
class IniFile
{
public:
    // Past this size a file is not read (and so never replaced): a settings file is a few
    // hundred bytes, and a huge one would only slow every start and quit.
    static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

    IniFile() = default;
    explicit IniFile(const QByteArray &content);

    // Reads the file at `path`; a missing, unreadable or oversized file, or anything that is no
    // regular file (a pipe, a folder), is an empty document. Never waits on a pipe.
    static IniFile load(const QString &path);
    // As load, but a file that exists and cannot be read, is no regular file or is larger than
    // kMaxFileBytes, is an error naming the path and the reason, so that a writer never
    // replaces what it could not see. `tooLarge` tells the size case apart.
    static std::optional<IniFile> tryLoad(const QString &path, QString &error,
                                          bool *tooLarge = nullptr);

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
    // Views into content_ or into owned_, whose buffers never move or change once made.
    struct Line
    {
        QByteArrayView text;   // without its terminator
        QByteArrayView ending; // "\r\n", "\n", "\r" or empty for an unterminated last line
    };
    // The first section of each name, as found when the document was read, with the keys
    // written into it that it lacked: lookups and writes cost no scan of the file, and nothing
    // read ever moves.
    struct Section
    {
        qsizetype header = -1;   // -1 for a section the document did not have
        qsizetype insertAt = -1; // the line before which its new keys go
        QByteArray name;         // as first written, for a new section's header
        // Its keys in file order, by the hash of their folded name (a flat list: a table of
        // strings costs more to build than a file of many keys takes to read). `line` >= 0 is
        // a line read, < 0 the added line -1 - line.
        struct Key
        {
            quint64 hash;
            qsizetype line;
        };
        std::vector<Key> keys;
        std::vector<QByteArray> added; // whole lines, terminator included
    };

    QByteArrayView own(QByteArray bytes);
    void index();
    const Section *section(QStringView name) const;
    std::optional<QByteArrayView> rawValue(QStringView section, QStringView key) const;
    QByteArrayView lineText(const Section &s, qsizetype line) const;
    std::optional<qsizetype> findKey(const Section &s, QByteArrayView foldedName) const;
    // What the lines this document adds end with: the file's first line ending (from a line
    // without NULs), else CR LF for UTF-16 and LF for UTF-8.
    QByteArrayView newline() const;

    QByteArray content_;
    std::deque<QByteArray> owned_;
    QByteArrayView newline_;
    bool bom_ = false;
    bool utf16_ = false; // read from UTF-16LE: content_ holds it as UTF-8
    bool cp949_ = false; // read from code page 949: content_ holds it as UTF-8
    QByteArray oddByte_; // a UTF-16 file's last byte when its length is odd
    std::vector<Line> lines_;
    QHash<QByteArray, Section> sections_; // by folded name
    std::vector<QByteArray> newSections_; // folded names of sections added, in order
};

} // namespace morvane
