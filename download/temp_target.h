#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvane {

// The file a download is written into: target + ".part" in the target's own folder, so the
// finished file can be renamed over the target in one step. Until `commit` succeeds the target
// is never touched; destroying an uncommitted file removes it, unless it was kept.
class TempTarget
{
public:
    explicit TempTarget(const QString &targetPath);
    ~TempTarget();
    TempTarget(const TempTarget &) = delete;
    TempTarget &operator=(const TempTarget &) = delete;

    // Creates the temporary file afresh, replacing whatever had its name. False with `error()`
    // set when it cannot.
    bool open();
    // Opens the temporary file an earlier transfer kept, to add to its end. False, with no
    // error, when there is none fit to continue: only a plain file of ours with one name is.
    bool reopen();
    // Empties the open file to start over. False with `error()` set when it cannot.
    bool restart();
    // Appends all of `data`. False with `error()` set on any failure (a full disk, say).
    bool write(const char *data, std::size_t size);
    // Flushes to disk and renames over the target; touches nothing but this object, so it may
    // run on another thread while the window goes on. False with `error()` set; the temporary file
    // is removed then and the target left as it was.
    bool commit();
    // Removes the temporary file, if any.
    void discard();
    // Writes out what is held and closes the file, leaving it for a later transfer to continue.
    // False with `error()` set, and the file removed, when the last bytes cannot be written.
    bool keep();

    // False, with `error()` set, once the open file has no name left (its folder was deleted,
    // say): nothing written after that could ever be renamed into place.
    bool stillLinked();

    // Bytes in the file, with those still held in memory.
    std::uint64_t size() const { return written_ + buffer_.size(); }

    const QString &path() const { return partPath_; }
    const QString &error() const { return error_; }

private:
    bool fail(const QString &what, int err);
    bool writeFailed(int err);
    bool createFailed(int err);
    bool gone();
    void adopt(int fd, std::uint64_t size);
    bool flush();
    // Writes out what is held (synced to disk on request) and closes the file; on failure
    // the file is removed.
    bool closeOut(bool sync);
    bool writeOut(const char *data, std::size_t size);

    // What the platform does; each returns 0 or the system's error code.
    static const int kNotOpen; // the error of a call without an open file
    static int syncFile(int fd);
    static int closeFile(int fd);
    static int truncateFile(int fd);
    static int renameOver(const QString &from, const QString &to);
    static void removeFile(const QString &path);

    // The network hands over small pieces; the disk is written in large ones.
    static constexpr std::size_t kBufferBytes = 1u << 20;
    std::vector<char> buffer_;

    QString targetPath_;
    QString partPath_;
    QString error_;
    std::uint64_t written_ = 0;
    int fd_ = -1;
    bool exists_ = false;
};

} // namespace morvane
