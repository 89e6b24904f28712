#include "platform/ini_file.h"

#include "platform/read_small_file.h"
#include "platform/replace_file.h"
#include "platform/str_to_int.h"
#include "platform/text_codec.h"

#include <QStringDecoder>
#include <algorithm>

namespace morvane {

namespace {

const QByteArray kBom("\xEF\xBB\xBF");
const QByteArray kUtf16Bom("\xFF\xFE");

bool isUtf8(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    [[maybe_unused]] const QString text = utf8(bytes);
    return !utf8.hasError();
}

// UTF-16LE code units as UTF-8, each unpaired surrogate as the three bytes its value would take,
// so that writing the text back gives every code unit as it was.
QByteArray fromUtf16Le(QByteArrayView bytes)
{
    QByteArray out;
    out.reserve(bytes.size() * 3 / 2);
    const auto unit = [&bytes](qsizetype i) {
        return static_cast<char32_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    };
    const qsizetype n = bytes.size() / 2;
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(++i) - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The reverse of fromUtf16Le for its own output and for well-formed UTF-8 (what the writes
// add); a byte that starts no sequence goes out as the code unit of its value.
QByteArray toUtf16Le(QByteArrayView utf8)
{
    QByteArray out;
    out.reserve(utf8.size() * 2);
    const auto put = [&out](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    const qsizetype n = utf8.size();
    for (qsizetype i = 0; i < n;) {
        const auto b = [&utf8](qsizetype at) { return static_cast<unsigned char>(utf8[at]); };
        const unsigned char lead = b(i);
        const int len = lead < 0x80         ? 1
                        : (lead >> 5) == 6  ? 2
                        : (lead >> 4) == 14 ? 3
                        : (lead >> 3) == 30 ? 4
                                            : 0;
        bool whole = len > 0 && i + len <= n;
        for (int k = 1; whole && k < len; ++k)
            whole = (b(i + k) & 0xC0) == 0x80;
        if (!whole) {
            put(lead);
            ++i;
            continue;
        }
        char32_t c = len == 1 ? lead : lead & (0x7F >> len);
        for (int k = 1; k < len; ++k)
            c = c << 6 | (b(i + k) & 0x3F);
        i += len;
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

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

bool isAscii(QByteArrayView bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Names match without regard to letter case: they are compared in their folded form. ASCII,
// which every name of ours is, folds byte by byte; anything else through Unicode case folding.
QByteArray folded(QByteArrayView utf8)
{
    if (isAscii(utf8))
        return utf8.toByteArray().toLower();
    return QString::fromUtf8(utf8).toCaseFolded().toUtf8();
}

QByteArray folded(QStringView name)
{
    return folded(QByteArrayView(name.toUtf8()));
}

// FNV-1a of the folded name; for ASCII without making the folded copy.
quint64 nameHash(QByteArrayView utf8)
{
    quint64 h = 14695981039346656037ull;
    const auto mix = [&h](QByteArrayView bytes, bool lower) {
        for (char c : bytes) {
            h ^= static_cast<unsigned char>(lower && c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
            h *= 1099511628211ull;
        }
    };
    if (isAscii(utf8))
        mix(utf8, true);
    else
        mix(folded(utf8), false);
    return h;
}

// `name` as written in the file against a folded name.
bool sameName(QByteArrayView name, QByteArrayView foldedName)
{
    if (isAscii(name))
        return name.size() == foldedName.size() &&
               qstrnicmp(name.data(), name.size(), foldedName.data(), foldedName.size()) == 0;
    return folded(name) == foldedName;
}

// The key name of a key line (one that holds "=").
QByteArrayView keyName(QByteArrayView text)
{
    const QByteArrayView trimmed = text.trimmed();
    return trimmed.first(trimmed.indexOf('=')).trimmed();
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

IniFile::IniFile(const QByteArray &content) : content_(content)
{
    if (content.startsWith(kUtf16Bom)) {
        // Kept as UTF-8 while it is read and edited, and written back as it came.
        utf16_ = true;
        const QByteArrayView units = QByteArrayView(content).sliced(kUtf16Bom.size());
        if (units.size() % 2)
            oddByte_ = units.last(1).toByteArray();
        content_ = fromUtf16Le(units);
    }
    if (!utf16_ && !content.startsWith(kBom) && !isUtf8(content)) {
        // Korean Windows programs write their INI files in the ANSI code page, 949. Such a file
        // is read through it and written back in it.
        const QString text = DecodeCp949(content);
        if (!text.contains(QChar::ReplacementCharacter)) {
            cp949_ = true;
            content_ = text.toUtf8();
        }
    }
    QByteArrayView rest(content_);
    if (!utf16_ && rest.startsWith(kBom)) {
        bom_ = true;
        rest = rest.sliced(kBom.size());
    }
    while (!rest.isEmpty()) {
        qsizetype i = 0;
        while (i < rest.size() && rest[i] != '\r' && rest[i] != '\n')
            ++i;
        Line line;
        line.text = rest.first(i);
        if (i < rest.size()) {
            const qsizetype len =
                (rest[i] == '\r' && i + 1 < rest.size() && rest[i + 1] == '\n') ? 2 : 1;
            line.ending = rest.sliced(i, len);
            // Not from a line with NULs: that is UTF-16 read as bytes, or no text at all.
            if (newline_.isEmpty() && !line.text.contains('\0'))
                newline_ = line.ending;
            i += len;
        }
        lines_.push_back(line);
        rest = rest.sliced(i);
    }
    index();
}

void IniFile::index()
{
    Section *current = nullptr;
    const qsizetype n = static_cast<qsizetype>(lines_.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QByteArrayView trimmed = lines_[i].text.trimmed();
        if (auto name = sectionName(trimmed)) {
            // A later section of the same name is not looked into.
            const QByteArray key = folded(*name);
            current = nullptr;
            if (!sections_.contains(key)) {
                current = &sections_[key];
                current->header = i;
                current->insertAt = i + 1;
            }
            continue;
        }
        if (!current || trimmed.isEmpty() || isComment(trimmed))
            continue;
        current->insertAt = i + 1;
        const qsizetype eq = trimmed.indexOf('=');
        if (eq < 0)
            continue;
        current->keys.push_back({nameHash(trimmed.first(eq).trimmed()), i});
    }
}

QByteArrayView IniFile::own(QByteArray bytes)
{
    owned_.push_back(std::move(bytes));
    return owned_.back();
}

IniFile IniFile::load(const QString &path)
{
    QString error;
    return tryLoad(path, error).value_or(IniFile());
}

std::optional<IniFile> IniFile::tryLoad(const QString &path, QString &error, bool *tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    const SmallFile file = ReadSmallFile(path, kMaxFileBytes);
    switch (file.status) {
    case SmallFile::Status::Read:
        return IniFile(file.bytes);
    case SmallFile::Status::Missing:
        return IniFile();
    case SmallFile::Status::TooLarge:
        if (tooLarge)
            *tooLarge = true;
        error = QStringLiteral("%1: 파일이 너무 큽니다 (최대 %2 MiB).")
                    .arg(path)
                    .arg(kMaxFileBytes >> 20);
        return std::nullopt;
    case SmallFile::Status::NotRegular:
    case SmallFile::Status::Failed:
        break;
    }
    error = QStringLiteral("%1: %2").arg(path, file.reason());
    return std::nullopt;
}

const IniFile::Section *IniFile::section(QStringView name) const
{
    const auto it = sections_.constFind(folded(name));
    return it == sections_.cend() ? nullptr : &it.value();
}

QByteArrayView IniFile::lineText(const Section &s, qsizetype line) const
{
    if (line >= 0)
        return lines_[line].text;
    QByteArrayView whole = s.added[-1 - line];
    while (whole.endsWith('\n') || whole.endsWith('\r'))
        whole.chop(1);
    return whole;
}

std::optional<qsizetype> IniFile::findKey(const Section &s, QByteArrayView foldedName) const
{
    const quint64 hash = nameHash(foldedName);
    // The first of a repeated key counts.
    for (const Section::Key &key : s.keys)
        if (key.hash == hash && sameName(keyName(lineText(s, key.line)), foldedName))
            return key.line;
    return std::nullopt;
}

std::optional<QByteArrayView> IniFile::rawValue(QStringView sectionName, QStringView key) const
{
    const Section *s = section(sectionName);
    if (!s)
        return std::nullopt;
    const std::optional<qsizetype> line = findKey(*s, folded(key));
    if (!line)
        return std::nullopt;
    const QByteArrayView text = lineText(*s, *line);
    return text.sliced(text.indexOf('=') + 1).trimmed();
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

void IniFile::writeString(QStringView sectionName, QStringView key, const QString &value)
{
    const QByteArray bytes = oneLine(value);
    const QByteArray foldedKey = folded(key);
    const QByteArray sectionKey = folded(sectionName);
    auto found = sections_.find(sectionKey);
    if (found != sections_.end()) {
        Section &s = found.value();
        if (const std::optional<qsizetype> keyLine = findKey(s, foldedKey)) {
            const QByteArrayView text = lineText(s, *keyLine);
            const qsizetype eq = text.indexOf('=');
            // A value the program did not change keeps its bytes, even where they are no UTF-8 (a
            // folder named in another encoding reads as U+FFFD and must not be saved as that).
            if (QString::fromUtf8(text.sliced(eq + 1).trimmed()) == value)
                return;
            QByteArray changed = text.first(eq + 1).toByteArray() + bytes;
            if (*keyLine >= 0) {
                lines_[*keyLine].text = own(std::move(changed));
            } else {
                QByteArray &line = s.added[-1 - *keyLine];
                line = changed + line.sliced(text.size());
            }
            return;
        }
    }
    const QByteArrayView nl = newline();
    const qsizetype end = static_cast<qsizetype>(lines_.size());
    if (found == sections_.end()) {
        found = sections_.insert(sectionKey, Section{});
        found->insertAt = end;
        found->name = sectionName.toUtf8();
        newSections_.push_back(sectionKey);
    }
    // An unterminated last line gets a terminator only when something is added after it.
    if (found->insertAt == end && !lines_.empty() && lines_.back().ending.isEmpty())
        lines_.back().ending = nl;
    Section &s = found.value();
    QByteArray line = key.toUtf8() + '=' + bytes;
    line += nl;
    s.added.push_back(std::move(line));
    s.keys.push_back({nameHash(foldedKey), -static_cast<qsizetype>(s.added.size())});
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
    // Keys added to a section the document had go before the line that follows its last key;
    // new sections, with their keys, go at the end in the order they were made.
    std::vector<std::pair<qsizetype, const Section *>> inserts;
    qsizetype size = bom_ ? kBom.size() : 0;
    for (const Section &s : sections_) {
        for (const QByteArray &line : s.added)
            size += line.size();
        if (s.header >= 0 && !s.added.empty())
            inserts.emplace_back(s.insertAt, &s);
    }
    std::sort(inserts.begin(), inserts.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const Line &line : lines_)
        size += line.text.size() + line.ending.size();
    const QByteArrayView nl = newline();
    for (const QByteArray &name : newSections_)
        size += sections_.constFind(name)->name.size() + 2 + nl.size();

    QByteArray out;
    out.reserve(size);
    if (bom_)
        out += kBom;
    auto next = inserts.cbegin();
    const qsizetype n = static_cast<qsizetype>(lines_.size());
    for (qsizetype i = 0; i <= n; ++i) {
        for (; next != inserts.cend() && next->first == i; ++next)
            for (const QByteArray &line : next->second->added)
                out += line;
        if (i == n)
            break;
        out += lines_[i].text;
        out += lines_[i].ending;
    }
    for (const QByteArray &name : newSections_) {
        const Section &s = *sections_.constFind(name);
        out += '[' + s.name + ']';
        out += nl;
        for (const QByteArray &line : s.added)
            out += line;
    }
    if (utf16_)
        return kUtf16Bom + toUtf16Le(out) + oddByte_;
    if (cp949_) {
        if (const std::optional<QByteArray> ansi = EncodeCp949(QString::fromUtf8(out)))
            return *ansi;
        // A value the code page has no character for: UTF-8, marked so, rather than lose it.
        return kBom + out;
    }
    return out;
}

QByteArrayView IniFile::newline() const
{
    if (!newline_.isEmpty())
        return newline_;
    // A UTF-16 file is one of the other platform's, whose lines end in CR LF.
    return utf16_ ? QByteArrayView("\r\n") : QByteArrayView("\n");
}

std::optional<QString> IniFile::save(const QString &path) const
{
    return ReplaceFile(path, toBytes());
}

} // namespace morvane
