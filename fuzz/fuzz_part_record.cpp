// The download record's reader on arbitrary bytes, and every record it takes saved and loaded
// again through the file.
#include "download/part_record.h"
#include "fuzz/scratch_folder.h"
#include "platform/http_client.h"

#include <QByteArray>
#include <cstdint>

using namespace morvane;

namespace {

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::optional<PartRecord> record = PartRecord::fromJson(bytes);
    if (!record)
        return 0;
    // Only what a continuation can use: an address, a total and a validator If-Range may carry.
    check(!record->address.isEmpty() && record->total > 0 && !record->etag.startsWith("W/"));
    check(HttpRange::usable(record->validator()));

    const QByteArray text = record->toJson();
    check(PartRecord::fromJson(text) == record);
    const QString path = ScratchFolder() + QStringLiteral("/ep.mp3.part.json");
    if (record->save(path)) {
        check(PartRecord::load(path) == record);
    } else {
        // The only refusal: a text that load would not take back.
        check(text.size() > PartRecord::kMaxFileBytes);
        check(!PartRecord::load(path));
    }
    return 0;
}
