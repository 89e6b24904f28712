#include "download/part_record.h"

#include "platform/read_small_file.h"
#include "platform/replace_file.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#ifdef _WIN32
#include <QDir>
#include <windows.h>
#undef ReplaceFile // windows.h's name for ReplaceFileW, not ours
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace morvane {

namespace {

// Doubles carry every integer up to here exactly.
constexpr double kMaxTotal = 9007199254740992.0;

// A validator read back from a record: printable ASCII only, or nothing.
std::optional<QByteArray> asciiValue(const QJsonValue &v)
{
    // A missing key passes and becomes an empty value below; a number or null in its place spoils
    // the whole record.
    if (!v.isUndefined() && !v.isString())
        return std::nullopt;
    const QString s = v.toString();
    if (s.size() > 512)
        return std::nullopt;
    // The value may go out again in If-Range, where a line break would end the header early.
    for (const QChar c : s) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return std::nullopt;
    }
    return s.toLatin1();
}

} // namespace

bool PartRecord::sameFile(const HttpResponseHead &head) const
{
    // A 206 without the validator may come from a server that ignored If-Range: its bytes
    // could be another version's.
    if (!etag.isEmpty())
        return head.etag == etag;
    return !lastModified.isEmpty() && head.lastModified == lastModified;
}

std::optional<PartRecord> PartRecord::fromHead(const QString &address, const HttpResponseHead &head)
{
    PartRecord r;
    r.address = address;
    if (head.status != 200 || head.contentLength <= 0)
        return std::nullopt;
    r.total = static_cast<std::uint64_t>(head.contentLength);
    // A weak ETag is passed over in favour of Last-Modified, so at most one of the two fields is
    // set.
    if (!head.etag.startsWith("W/") && HttpRange::usable(head.etag))
        r.etag = head.etag;
    else if (HttpRange::usable(head.lastModified))
        r.lastModified = head.lastModified;
    else
        return std::nullopt;
    return r;
}

std::optional<PartRecord> PartRecord::load(const QString &path)
{
    // Not through a link: the name beside the target is ours, and so is what it holds.
    const SmallFile file = ReadSmallFile(path, kMaxFileBytes, FollowLinks::No);
    if (!file.read())
        return std::nullopt;
    return fromJson(file.bytes);
}

std::optional<PartRecord> PartRecord::fromJson(const QByteArray &text)
{
    const QJsonObject o = QJsonDocument::fromJson(text).object();
    PartRecord r;
    r.address = o.value(u"address").toString();
    const double total = o.value(u"total").toDouble(-1);
    const auto etag = asciiValue(o.value(u"etag"));
    const auto lastModified = asciiValue(o.value(u"lastModified"));
    if (r.address.isEmpty() || !(total >= 1 && total <= kMaxTotal) ||
        total != static_cast<double>(static_cast<std::uint64_t>(total)) || !etag || !lastModified)
        return std::nullopt;
    r.total = static_cast<std::uint64_t>(total);
    r.etag = *etag;
    r.lastModified = *lastModified;
    if (r.validator().isEmpty() || r.etag.startsWith("W/"))
        return std::nullopt;
    return r;
}

QByteArray PartRecord::toJson() const
{
    QJsonObject o;
    o.insert(u"address", address);
    if (!etag.isEmpty())
        o.insert(u"etag", QString::fromLatin1(etag));
    if (!lastModified.isEmpty())
        o.insert(u"lastModified", QString::fromLatin1(lastModified));
    o.insert(u"total", static_cast<double>(total));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool PartRecord::save(const QString &path) const
{
    const QByteArray text = toJson();
    // The old record goes first, a link in its place too, so the new one is a file of its own
    // at that name (load does not follow links).
    remove(path);
    // A record load would refuse is no record: better none than a ".part" that never continues.
    if (text.size() > kMaxFileBytes)
        return false;
    return !ReplaceFile(path, text);
}

void PartRecord::remove(const QString &path)
{
    // Only what this program may have left there: a pipe, a device or a folder stays.
#ifdef _WIN32
    const std::wstring wide = QDir::toNativeSeparators(path).toStdWString();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        DeleteFileW(wide.c_str());
#else
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
        ::unlink(native.constData());
#endif
}

} // namespace morvane
