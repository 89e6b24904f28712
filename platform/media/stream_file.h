#pragma once

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace morvane {

// An address fetched into a file on a thread of its own, for a player that opens files only.
// The player opens snapshots, copies of what arrived so far: the file being written stays the
// writer's alone, so no sharing rule of the system keeps either from its file.
class StreamFile
{
public:
    // Starts the transfer at once; `folder` holds the files, which go with this object.
    StreamFile(const QString &url, const QString &folder);
    ~StreamFile();
    StreamFile(const StreamFile &) = delete;
    StreamFile &operator=(const StreamFile &) = delete;

    // Waits until `bytes` arrived or the transfer ended, at most `ms`; the bytes held then.
    std::uint64_t waitFor(std::uint64_t bytes, int ms);
    // A new file with the bytes held now (the last one made is replaced); empty on failure.
    QString snapshot();
    std::uint64_t snapshotBytes() const { return snapshotBytes_; }

    std::uint64_t received() const;
    std::uint64_t total() const; // 0 while unknown
    bool finished() const;       // ended, whether whole or not
    QString error() const;       // why it ended short; empty otherwise

private:
    void run(const QString &url);

    QString path_;
    QString snapshotPath_[2];
    int snapshotIndex_ = 0;
    std::uint64_t snapshotBytes_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t received_ = 0;
    std::uint64_t total_ = 0;
    bool finished_ = false;
    bool stop_ = false;
    QString error_;
    std::thread thread_;
};

} // namespace morvane
