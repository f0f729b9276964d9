// A power cut for SQLite, loaded into a service under test with LD_PRELOAD. It registers
// itself as the default file system of SQLite and holds every write and truncation in
// memory, as a disk's cache does, until the file is synced; reads see those held writes, as
// they would see the operating system's cache. At the chosen write, the power goes: what was
// not synced is lost (mode "drop"), or a random part of it reaches the disk, the last of
// those writes torn after a random sector (mode "torn"), and the process ends at once.
//
// Environment:
//   QUELMOR_POWERCUT_AT      the write (1 = the first since the process started) at which the
//                            power goes; unset or 0: never
//   QUELMOR_POWERCUT_MODE    "drop" (the default) or "torn"
//   QUELMOR_POWERCUT_SEED    the seed of the random choices of "torn"
//   QUELMOR_POWERCUT_REPORT  a file that receives the number of writes when the process
//                            ends normally (to choose cut points within a run's length)
//
// Memory maps are not offered (they would read around the held writes), so SQLite reads
// through xRead; shared memory (the WAL index) goes to the real file system, which a power
// cut loses with the process.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int SectorSize = 512;
constexpr int CutExitCode = 137; // as a process killed by SIGKILL reports

// One write or truncation not yet synced.
struct THeldChange
{
    bool truncate = false;
    sqlite3_int64 offset = 0; // a truncation's new size
    std::string bytes;
};

// What a disk's cache holds for one file, shared by every handle of that path.
struct THeldFile
{
    std::vector<THeldChange> changes;
};

struct TCutFile
{
    sqlite3_file base;
    sqlite3_file *real; // the real file system's handle, allocated right after this struct
    std::string path;
};

std::mutex lock;
std::map<std::string, THeldFile> held;
sqlite3_vfs *realVfs = nullptr;
sqlite3_vfs cutVfs;
long long writes = 0;
long long cutAt = 0;
bool tornMode = false;
std::mt19937_64 chance;

sqlite3_file *realOf(sqlite3_file *file)
{
    return reinterpret_cast<TCutFile *>(file)->real;
}

THeldFile &heldOf(sqlite3_file *file)
{
    return held[reinterpret_cast<TCutFile *>(file)->path];
}

// The file's size with the held changes, from the real size.
sqlite3_int64 heldSize(const THeldFile &file, sqlite3_int64 size)
{
    for (const THeldChange &change : file.changes)
        size =
            change.truncate
                ? change.offset
                : std::max<sqlite3_int64>(size, change.offset + sqlite3_int64(change.bytes.size()));
    return size;
}

int applyChange(sqlite3_file *real, const THeldChange &change)
{
    if (change.truncate)
        return real->pMethods->xTruncate(real, change.offset);
    return real->pMethods->xWrite(real, change.bytes.data(), int(change.bytes.size()),
                                  change.offset);
}

int flush(sqlite3_file *file)
{
    THeldFile &pending = heldOf(file);
    for (const THeldChange &change : pending.changes)
        if (const int rc = applyChange(realOf(file), change); rc != SQLITE_OK)
            return rc;
    pending.changes.clear();
    return SQLITE_OK;
}

// The power goes: each file keeps what was synced, and in "torn" mode a random part of the
// rest, the last part written torn after a random sector (the sectors after it keep what
// they held).
[[noreturn]] void cutPower()
{
    for (auto &[path, file] : held) {
        if (!tornMode || file.changes.empty() || path.empty() || path[0] == '\0')
            continue;
        std::vector<const THeldChange *> reaching;
        for (const THeldChange &change : file.changes)
            if (chance() % 2)
                reaching.push_back(&change);
        FILE *out = std::fopen(path.c_str(), "r+b");
        if (!out)
            continue;
        for (const THeldChange *change : reaching) {
            if (change->truncate) {
                if (std::fflush(out) != 0 || ftruncate(fileno(out), change->offset) != 0)
                    break;
                continue;
            }
            size_t length = change->bytes.size();
            if (change == reaching.back() && length > SectorSize)
                length = SectorSize * (chance() % (length / SectorSize));
            std::fseek(out, long(change->offset), SEEK_SET);
            std::fwrite(change->bytes.data(), 1, length, out);
        }
        std::fclose(out);
    }
    _exit(CutExitCode);
}

int cutClose(sqlite3_file *file)
{
    const std::lock_guard guard(lock);
    auto *cut = reinterpret_cast<TCutFile *>(file);
    // a handle closing does not sync: what it wrote stays held for the path
    const int rc = cut->real->pMethods ? cut->real->pMethods->xClose(cut->real) : SQLITE_OK;
    if (cut->path[0] == '\0')
        held.erase(cut->path); // a nameless file goes with its handle
    std::destroy_at(&cut->path);
    return rc;
}

int cutRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    const std::lock_guard guard(lock);
    sqlite3_file *real = realOf(file);
    int rc = real->pMethods->xRead(real, buffer, amount, offset);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
        return rc;
    sqlite3_int64 realSize = 0;
    real->pMethods->xFileSize(real, &realSize);
    const THeldFile &pending = heldOf(file);
    auto *bytes = static_cast<char *>(buffer);
    const sqlite3_int64 end = offset + amount;
    for (const THeldChange &change : pending.changes) {
        if (change.truncate) {
            if (change.offset < end)
                std::memset(bytes + std::max<sqlite3_int64>(0, change.offset - offset), 0,
                            size_t(end - std::max(offset, change.offset)));
            continue;
        }
        const sqlite3_int64 from = std::max(offset, change.offset);
        const sqlite3_int64 to = std::min(end, change.offset + sqlite3_int64(change.bytes.size()));
        if (from < to)
            std::memcpy(bytes + (from - offset), change.bytes.data() + (from - change.offset),
                        size_t(to - from));
    }
    const sqlite3_int64 size = heldSize(pending, realSize);
    if (size >= end)
        return SQLITE_OK;
    if (size > offset)
        std::memset(bytes + (size - offset), 0, size_t(end - size));
    else
        std::memset(bytes, 0, size_t(amount));
    return SQLITE_IOERR_SHORT_READ;
}

int cutWrite(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset)
{
    const std::lock_guard guard(lock);
    if (++writes == cutAt)
        cutPower();
    heldOf(file).changes.push_back(
        {false, offset, std::string(static_cast<const char *>(buffer), size_t(amount))});
    return SQLITE_OK;
}

int cutTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    const std::lock_guard guard(lock);
    heldOf(file).changes.push_back({true, size, {}});
    return SQLITE_OK;
}

int cutSync(sqlite3_file *file, int flags)
{
    const std::lock_guard guard(lock);
    if (const int rc = flush(file); rc != SQLITE_OK)
        return rc;
    sqlite3_file *real = realOf(file);
    return real->pMethods->xSync(real, flags);
}

int cutFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    const std::lock_guard guard(lock);
    sqlite3_file *real = realOf(file);
    const int rc = real->pMethods->xFileSize(real, size);
    if (rc == SQLITE_OK)
        *size = heldSize(heldOf(file), *size);
    return rc;
}

int cutLock(sqlite3_file *file, int level)
{
    return realOf(file)->pMethods->xLock(realOf(file), level);
}

int cutUnlock(sqlite3_file *file, int level)
{
    return realOf(file)->pMethods->xUnlock(realOf(file), level);
}

int cutCheckReservedLock(sqlite3_file *file, int *out)
{
    return realOf(file)->pMethods->xCheckReservedLock(realOf(file), out);
}

int cutFileControl(sqlite3_file *file, int op, void *arg)
{
    // a size hint would grow the real file ahead of the held writes; nothing needs it
    if (op == SQLITE_FCNTL_SIZE_HINT || op == SQLITE_FCNTL_MMAP_SIZE)
        return SQLITE_NOTFOUND;
    return realOf(file)->pMethods->xFileControl(realOf(file), op, arg);
}

int cutSectorSize(sqlite3_file *file)
{
    return realOf(file)->pMethods->xSectorSize(realOf(file));
}

int cutDeviceCharacteristics(sqlite3_file *file)
{
    // no promise of atomic or ordered writes beyond what a sync gives
    return realOf(file)->pMethods->xDeviceCharacteristics(realOf(file)) &
           ~(SQLITE_IOCAP_POWERSAFE_OVERWRITE | SQLITE_IOCAP_SEQUENTIAL | SQLITE_IOCAP_ATOMIC |
             SQLITE_IOCAP_SAFE_APPEND);
}

int cutShmMap(sqlite3_file *file, int page, int size, int extend, void volatile **out)
{
    return realOf(file)->pMethods->xShmMap(realOf(file), page, size, extend, out);
}

int cutShmLock(sqlite3_file *file, int offset, int n, int flags)
{
    return realOf(file)->pMethods->xShmLock(realOf(file), offset, n, flags);
}

void cutShmBarrier(sqlite3_file *file)
{
    realOf(file)->pMethods->xShmBarrier(realOf(file));
}

int cutShmUnmap(sqlite3_file *file, int deleteFlag)
{
    return realOf(file)->pMethods->xShmUnmap(realOf(file), deleteFlag);
}

const sqlite3_io_methods cutMethods = {
    2, // no memory maps: xFetch would read around the held writes
    cutClose,
    cutRead,
    cutWrite,
    cutTruncate,
    cutSync,
    cutFileSize,
    cutLock,
    cutUnlock,
    cutCheckReservedLock,
    cutFileControl,
    cutSectorSize,
    cutDeviceCharacteristics,
    cutShmMap,
    cutShmLock,
    cutShmBarrier,
    cutShmUnmap,
    nullptr,
    nullptr,
};

int cutOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *cut = reinterpret_cast<TCutFile *>(file);
    cut->real = reinterpret_cast<sqlite3_file *>(cut + 1);
    const int rc = realVfs->xOpen(realVfs, name, cut->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        file->pMethods = nullptr;
        return rc;
    }
    // a nameless (temporary) file is its handle's alone
    new (&cut->path) std::string(name ? std::string(name)
                                      : std::string(1, '\0') +
                                            std::to_string(reinterpret_cast<uintptr_t>(file)));
    file->pMethods = &cutMethods;
    return SQLITE_OK;
}

int cutDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    const std::lock_guard guard(lock);
    held.erase(name);
    return realVfs->xDelete(realVfs, name, syncDir);
}

int cutAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return realVfs->xAccess(realVfs, name, flags, out);
}

int cutFullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    return realVfs->xFullPathname(realVfs, name, size, out);
}

void reportWrites()
{
    if (const char *report = std::getenv("QUELMOR_POWERCUT_REPORT")) {
        if (FILE *out = std::fopen(report, "w")) {
            std::fprintf(out, "%lld\n", writes);
            std::fclose(out);
        }
    }
}

__attribute__((constructor)) void installPowerCut()
{
    if (sqlite3_initialize() != SQLITE_OK || !(realVfs = sqlite3_vfs_find(nullptr)))
        return;
    if (const char *at = std::getenv("QUELMOR_POWERCUT_AT"))
        cutAt = std::atoll(at);
    if (const char *mode = std::getenv("QUELMOR_POWERCUT_MODE"))
        tornMode = std::strcmp(mode, "torn") == 0;
    if (const char *seed = std::getenv("QUELMOR_POWERCUT_SEED"))
        chance.seed(std::strtoull(seed, nullptr, 10));
    cutVfs = *realVfs;
    cutVfs.iVersion = std::min(realVfs->iVersion, 2);
    cutVfs.szOsFile = int(sizeof(TCutFile)) + realVfs->szOsFile;
    cutVfs.zName = "powercut";
    cutVfs.pNext = nullptr;
    cutVfs.xOpen = cutOpen;
    cutVfs.xDelete = cutDelete;
    cutVfs.xAccess = cutAccess;
    cutVfs.xFullPathname = cutFullPathname;
    sqlite3_vfs_register(&cutVfs, 1);
    std::atexit(reportWrites);
}

} // namespace
