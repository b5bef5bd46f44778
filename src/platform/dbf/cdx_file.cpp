#include "platform/dbf/cdx_file.h"
#include "platform/core/child_start.h"

#include "platform/dbf/cdx_bytes.h"
#include "platform/dbf/cdx_internal.h"
#include "platform/dbf/cdx_lease.h"
#include "platform/dbf/engine_lock.h"
#include "platform/dbf/file_io.h"
#include "platform/dbf/lock_wait.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace dbfcdx {

using namespace internal;

// ---------------------------------------------------------------------------
// CdxFile

namespace {
std::atomic<bool> earlierEngine{false};

// Runs `f` (giving bool): damage it meets gives `onDamage`; busy and a read
// that failed (which may succeed when tried again) are raised.
template <typename F>
bool OrOnDamage(F&& f, bool onDamage)
{
    try {
        return f();
    } catch (const CdxBusy&) {
        throw;
    } catch (const CdxReadFailed&) {
        throw;
    } catch (const CdxError&) {
        return onDamage;
    }
}
}  // namespace

bool internal::EarlierEngine() { return earlierEngine.load(std::memory_order_relaxed); }

void CdxFile::SetEarlierEngineForTests(bool on) { earlierEngine = on; }

std::uint64_t CdxEntryHash(std::string_view key, std::uint32_t recno)
{
    // Eight bytes at a time, each step one to one in the word it takes; the
    // record number and the key's length go in first.
    constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = (std::uint64_t{recno} << 16 ^ key.size()) * k + 0x6A09E667F3BCC909ull;
    std::size_t i = 0;
    for (; i + 8 <= key.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, key.data() + i, 8);
        h = (h ^ w) * k;
        h ^= h >> 29;
    }
    if (i < key.size()) {
        std::uint64_t w = 0;
        std::memcpy(&w, key.data() + i, key.size() - i);
        h = (h ^ w) * k;
        h ^= h >> 29;
    }
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return h;
}

void CdxEntrySum::Add(std::string_view key, std::uint32_t recno)
{
    const std::uint64_t h = CdxEntryHash(key, recno);
    ++count;
    sum += h;
    if (perEntry)
        entries.emplace_back(recno, h);
}

namespace {
// The numbers ChangesSeen gives: never the same twice in a process.
std::uint64_t NextChangesSeen()
{
    static std::atomic<std::uint64_t> next{0};
    return ++next;
}
}  // namespace

CdxFile::CdxFile(int fd, bool ownsFd, bool readOnly, const CdxCollation& collation)
    : fd_(fd), ownsFd_(ownsFd), readOnly_(readOnly), collation_(collation), changesSeen_(NextChangesSeen())
{
}

CdxFile::~CdxFile()
{
    try {
        Close();
    } catch (...) {
    }
}

std::unique_ptr<CdxFile> CdxFile::Open(const std::string& path, bool readOnly, const CdxCollation& collation,
                                       bool shared)
{
    const int fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        throw CdxError("Indexdatei " + dbf::FileText(path) + " lässt sich nicht öffnen: " + dbf::ErrnoText());
    std::unique_ptr<CdxFile> file(new CdxFile(fd, true, readOnly, collation));
    file->path_ = path;
    file->shared_ = shared;
    file->session_ = dbf::CacheSessionOf(fd);
    file->ShowSession();
    // Shared: read under the lock, so no half-done change of another
    // process is seen.
    file->ReadAccess([&] {
        file->Load();
        file->seenVersion_ = file->directory_->version_;
        return 0;
    });
    return file;
}

namespace {

// The index lock: one byte far beyond any page. A process that waits for
// it holds a read lock on one of the two bytes after it (the waiting mark:
// the first for a wait to change the file, the second for a wait to read
// it), so the process holding the index lock knows to give it back, and
// after which turn.
constexpr off_t kIndexLock = off_t(1) << 40;
constexpr off_t kIndexWaiting = kIndexLock + 1;
constexpr off_t kIndexReaderWaiting = kIndexLock + 2;
// How long a process that gave the lock to a waiting one lets it go first.
constexpr auto kHandOverGrace = std::chrono::milliseconds(5);
// After an offer went untaken, no offer for this long, doubled with each
// further one up to the most (see OfferDue).
constexpr auto kFirstOfferPause = std::chrono::milliseconds(10);
constexpr auto kLongestOfferPause = std::chrono::seconds(1);
// A lock given back this long ago or less (on the wait's clock) is still
// this process's turn to hand over (see AcquireIndexLock).
constexpr auto kRecentRelease = std::chrono::milliseconds(50);
// How often a wait for the index lock tells its observer (see
// AcquireIndexLock).
constexpr auto kTellEvery = std::chrono::milliseconds(25);
// How often a holder past its turn looks for the waiting mark (a system call)
// between accesses: a run of changes does not pay for a look each time.
constexpr auto kWaiterLookEvery = std::chrono::microseconds(250);
// A holder whose beat (see LeaseRegistry::BeatStarts) stood this long is
// taken for stopped: a running one moves it every kBeatEvery, but a loaded
// machine may keep its watch thread waiting for a while.
constexpr auto kBeatPatience = std::chrono::milliseconds(250);
// How often a look that waits for the beat to move reads it.
constexpr auto kBeatLookEvery = std::chrono::milliseconds(2);

bool IndexLock(int fd, short type) { return dbf::LockByte(fd, type, kIndexLock); }

// The session byte of a session of the page cache: every process that has
// the file open holds a read lock on the byte of its session (see
// CdxFile::ShowSession), far from the index lock's bytes.
constexpr off_t kSessionBytes = off_t(1) << 41;
constexpr std::uint64_t kSessionByteMask = (std::uint64_t(1) << 40) - 1;
off_t SessionByte(std::uint64_t session) { return kSessionBytes + off_t(session & kSessionByteMask); }

}  // namespace

void CdxFile::ShowSession()
{
    // (A medium without locks: nobody can prove the session, and a mark of
    // another one is taken as cut short, as without a holder.)
    if (session_ != 0 && fd_ >= 0)
        (void)dbf::LockByte(fd_, F_RDLCK, std::uint64_t(SessionByte(session_)));
}

bool CdxFile::SessionHeldElsewhere(std::uint64_t session) const
{
    std::uint64_t at = 0;
    return session != 0 && fd_ >= 0 && dbf::LockHeldByOtherAt(fd_, std::uint64_t(SessionByte(session)), 1, at);
}

void CdxFile::SetShared(bool shared)
{
    const dbf::EngineLock lock;
    if (shared == shared_)
        return;
    if (shared)
        Flush();  // what exclusive use kept in memory
    else
        ReleaseLease();
    shared_ = shared;
    seenVersion_ = directory_ ? directory_->version_ : 0;
}

void CdxFile::BeginAccess(bool write)
{
    if (accessDepth_ > 0) {
        // A change inside an access that only reads: the read lock becomes
        // the write lock when no other process reads now (waiting here for
        // the others while holding the read lock could wait in a circle).
        if (write && lockMode_ == LockMode::Read && !readOnly_) {
            if (!IndexLock(fd_, F_WRLCK))
                throw CdxBusy(path_, dbf::IndexBusyCause::OthersReading);
            lockMode_ = LockMode::Write;
        }
        ++accessDepth_;
        return;
    }
    dbf::EngineMutex().lock();  // until the access ends
    bool begun = false;
    try {
        bool handedOver = false;
        if (held_) {
            // Another process waits: after a turn of this one, it gets the
            // lock with what this process changed written. (Only between
            // the engine's accesses: within one, every file it uses stays.)
            // The turn runs to the end of the last access (the clock is read
            // there): between accesses this process does not use the file,
            // and one that pauses has its lock handed over by the lease
            // watcher.
            const auto now = lastUse_;
            const bool handOver = LeaseRegistry::ActiveAccesses() == 0 && now - heldSince_ >= kMinTurn &&
                                  OfferDue() && WaiterSeen(now, now - heldSince_);
            const bool upgrade = write && lockMode_ == LockMode::Read;
            if (!handOver) {
                // A held read lock becomes the write lock in place when no
                // other process reads: nothing can have changed meanwhile.
                if (upgrade && IndexLock(fd_, F_WRLCK))
                    lockMode_ = LockMode::Write;
                if (!write || lockMode_ == LockMode::Write) {
                    ++accessDepth_;
                    LeaseRegistry::AccessBegins();
                    begun = true;
                    if (write)
                        TakeOverCutShortChange();
                    return;
                }
            }
            // Else the read lock goes back and this process waits as others.
            ReleaseLease();
            handedOver = handOver;
        }
        AcquireIndexLock(handedOver, write);
        ++accessDepth_;
        LeaseRegistry::AccessBegins();
        begun = true;
        if (directory_) {
            try {
                if (mustRefresh_ || DiskVersion() != seenVersion_)
                    Refresh();
            } catch (const CdxBusy&) {
                throw;
            } catch (const std::exception& error) {
                // (EndAccess then gives the lock back: no lease is kept.)
                throw DropView(error);
            }
        }
        // A change cut short that a reader found is taken over by the
        // first access that may write.
        if (write)
            TakeOverCutShortChange();
    } catch (...) {
        // (Once the access had begun, EndAccess gives the engine lock back.)
        if (begun)
            EndAccess();
        else
            dbf::EngineMutex().unlock();
        throw;
    }
}

// A waiting mark set for as long as it lives (see AcquireIndexLock). The
// writer's mark stays when the file keeps it standing (see RememberBusy).
struct CdxFile::WaitingMark {
    CdxFile& file;
    off_t mark;
    WaitingMark(CdxFile& f, off_t m) : file(f), mark(m) { dbf::LockByte(file.fd_, F_RDLCK, mark); }
    ~WaitingMark()
    {
        if (!(mark == kIndexWaiting && file.busyMarked_))
            dbf::LockByte(file.fd_, F_UNLCK, mark);
    }
    WaitingMark(const WaitingMark&) = delete;
    WaitingMark& operator=(const WaitingMark&) = delete;
};

void CdxFile::AcquireIndexLock(bool handedOver, bool write)
{
    // (A read-only opener can only take a read lock; it keeps writers out
    // all the same.)
    const short type = readOnly_ || !write ? F_RDLCK : F_WRLCK;
    const LockMode mode = type == F_WRLCK ? LockMode::Write : LockMode::Read;
    ++lockTurns_;
    // A lock this process gave back a moment ago (a commit that ends its
    // hold, a lease the watcher gave back) goes to a process that waits for
    // it first, as a lock handed over does: taken again at once, the waiter
    // (which tries only every so often) would never get its turn beside a
    // process that saves again and again.
    const auto sinceRelease = dbf::LockWaitNow() - releasedAt_;
    if (!handedOver && released_ && sinceRelease >= std::chrono::steady_clock::duration::zero() &&
        sinceRelease < kRecentRelease) {
        if (WaiterPresent(kWriterTurn))
            handedOver = OfferDue();
        else
            untakenOffers_ = 0;  // whoever left offers untaken waits no more
    }
    if (!handedOver) {
        if (IndexLock(fd_, type)) {
            lockMode_ = mode;
            LeaseRegistry::BeatStarts(*this);
            ForgetBusy();
            return;
        }
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            throw CdxError(std::string("Die Indexdatei lässt sich nicht sperren: ") + dbf::ErrnoText());
        // A wait ran out (or was stopped) a short while ago. While the
        // holder made no progress since (its beat stands: it is stopped),
        // busy at once, without waiting again. A holder that runs again
        // (the standing waiting mark asks it to hand over) is waited for as
        // by any wait: one access of the holder may last longer than any
        // turn (a commit on a slow medium), and the wait stays the user's
        // to stop.
        if (BusyRemembered() && !HolderProgressed()) {
            // (Within the user action whose wait it was, the message tells
            // that wait.)
            const bool eigeneWarte = busyAction_ != 0 && busyAction_ == dbf::CurrentUserAction();
            throw CdxBusy(path_, busyStopped_ ? (eigeneWarte ? dbf::IndexBusyCause::WaitStopped
                                                             : dbf::IndexBusyCause::StillAfterStop)
                                              : (eigeneWarte ? dbf::IndexBusyCause::WaitRanOut
                                                             : dbf::IndexBusyCause::StillAfterWait));
        }
        ForgetBusy();
    }
    // Whoever holds it may wait for a lock this process holds: those go
    // back first. Then the waiting mark tells the holder to give it back.
    ReleaseIdleLeases();
    const WaitingMark marked(*this, type == F_WRLCK ? kIndexWaiting : kIndexReaderWaiting);
    if (handedOver) {
        // The process this one gave the lock to goes first (it tries in
        // short steps): wait until it has it, for a short while at most.
        const auto start = dbf::LockWaitNow();
        while (!dbf::LockedByOther(fd_, F_WRLCK, kIndexLock) && dbf::LockWaitNow() - start < kHandOverGrace)
            dbf::LockWaitPause(std::chrono::microseconds(20));
        NoteOffer(dbf::LockedByOther(fd_, F_WRLCK, kIndexLock));
    }
    // A process that dies gives its lock back at once, a busy one after
    // its turn. The holder keeps the file sound (a stopped process keeps it
    // as it is): a wait that lasts too long only makes the file busy, never
    // damaged.
    const auto limit = dbf::IndexLockWait();
    struct Told {
        const std::string& path;
        bool told = false;
        ~Told()
        {
            if (told)
                dbf::TellLockWait({path, {}, true});
        }
    } told{path_};
    bool stopped = false;
    // The observer (the program: its events, Esc) is told every few
    // milliseconds, not at every try: letting events through can take
    // longer than the short grace of a holder that hands the lock over, and
    // a waiter that keeps missing it never gets its turn beside a holder
    // that saves again and again.
    std::chrono::milliseconds toldAt{0};
    // The holder's trace as the wait began: a beat that stood all the wait
    // long needs no further look to be taken for stopped.
    HolderTrace atStart;
    std::chrono::steady_clock::time_point startedAt{};
    const bool got = RetryIndexLock(type, [&](std::chrono::milliseconds waited) {
        if (!told.told) {
            atStart = TraceOfHolder();
            startedAt = std::chrono::steady_clock::now();
        }
        if (waited >= limit)
            return false;
        if (told.told && waited - toldAt < kTellEvery)
            return true;
        told.told = true;
        toldAt = waited;
        stopped = !dbf::TellLockWait({path_, waited, false});
        return !stopped;
    });
    if (got) {
        lockMode_ = mode;
        LeaseRegistry::BeatStarts(*this);
        return;
    }
    RememberBusy(stopped, atStart, startedAt);
    throw CdxBusy(path_, stopped ? dbf::IndexBusyCause::WaitStopped : dbf::IndexBusyCause::WaitRanOut);
}

template <typename GoOn>
bool CdxFile::RetryIndexLock(short type, GoOn&& goOn)
{
    // Tried again in short steps that grow, on the wait's clock.
    const auto start = dbf::LockWaitNow();
    auto step = std::chrono::microseconds(20);
    for (;;) {
        if (IndexLock(fd_, type))
            return true;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            throw CdxError(std::string("Die Indexdatei lässt sich nicht sperren: ") + dbf::ErrnoText());
        if (!goOn(std::chrono::duration_cast<std::chrono::milliseconds>(dbf::LockWaitNow() - start)))
            return false;
        dbf::LockWaitPause(step);
        step = std::min(step * 2, std::chrono::microseconds(1000));
    }
}

bool CdxFile::BusyRemembered() const
{
    // (Without the standing mark a holder would never be asked to hand
    // over: then every access waits as usual.)
    if (!busyKnown_ || !busyMarked_)
        return false;
    const auto since = dbf::LockWaitNow() - busySince_;
    return since >= std::chrono::steady_clock::duration::zero() && since < dbf::IndexLockWait();
}

void CdxFile::RememberBusy(bool stopped, const HolderTrace& atStart, std::chrono::steady_clock::time_point startedAt)
{
    busyKnown_ = true;
    busyStopped_ = stopped;
    busyAction_ = dbf::CurrentUserAction();
    busySince_ = dbf::LockWaitNow();
    busyTrace_ = TraceOfHolder();
    busyTraceSince_ = busyTrace_.known && atStart.known && !Moved(atStart, busyTrace_)
                          ? startedAt
                          : std::chrono::steady_clock::now();
    // The writer's waiting mark stays while busy is remembered: a holder
    // that goes on hands the lock over after its turn, as to a waiting
    // process, and what it wrote meanwhile shows as its progress.
    if (!busyMarked_ && dbf::LockByte(fd_, F_RDLCK, kIndexWaiting)) {
        busyMarked_ = true;
        busyMarkUntil_ = dbf::LockWaitNow() + dbf::IndexLockWait();
        LeaseRegistry::Marked(*this);
    }
}

void CdxFile::ForgetBusy()
{
    busyKnown_ = false;
    if (!busyMarked_)
        return;
    busyMarked_ = false;
    LeaseRegistry::Unmarked(*this);
    if (fd_ >= 0)
        dbf::LockByte(fd_, F_UNLCK, kIndexWaiting);
}

CdxFile::HolderTrace CdxFile::TraceOfHolder()
{
    // Read without the lock: a change counter read half-written only counts
    // as progress, which costs one turn's wait.
    HolderTrace trace;
    trace.beating = dbf::LockHeldByOtherAt(fd_, kIndexBeat, kBeatSpan, trace.beat);
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return trace;
    trace.size = static_cast<std::uint64_t>(st.st_size);
    try {
        trace.version = DiskVersion();
    } catch (const CdxError&) {
        return trace;
    }
    trace.known = true;
    return trace;
}

bool CdxFile::Moved(const HolderTrace& before, const HolderTrace& now)
{
    return !now.known || !before.known || now.version != before.version || now.size != before.size ||
           now.beating != before.beating || (now.beating && now.beat != before.beat);
}

bool CdxFile::HolderProgressed()
{
    // Progress of the holder shows in its beat, which a running process
    // moves every few milliseconds, however long one access of its lasts (a
    // commit whose syncs are slow), and in what it leaves in the file: each
    // hand-over of a writer counts the change counter up (as it writes what
    // it kept), a tag build grows the file. A stopped holder leaves all of
    // them as they are; a new holder has a beat of its own. (Which process
    // holds the lock cannot be told: open-file-description locks name no
    // owner.)
    HolderTrace now = TraceOfHolder();
    // A beat that stood only a short while may yet move: looked at again
    // until it stood long enough.
    while (!Moved(busyTrace_, now) && now.beating &&
           std::chrono::steady_clock::now() - busyTraceSince_ < kBeatPatience) {
        std::this_thread::sleep_for(kBeatLookEvery);
        now = TraceOfHolder();
    }
    if (Moved(busyTrace_, now)) {
        busyTrace_ = now;
        busyTraceSince_ = std::chrono::steady_clock::now();
        return true;
    }
    // Readers of a program without a beat leave no trace at all: they
    // always get their turn.
    return !now.beating && !dbf::LockedByOther(fd_, F_RDLCK, kIndexLock);
}

CdxRefreshFailed CdxFile::DropView(const std::exception& why)
{
    mustRefresh_ = true;
    ClearCache();
    dirtyPages_.clear();
    trimmedSize_ = 0;
    pendingFree_.clear();
    changesSeen_ = NextChangesSeen();
    for (auto& tag : tags_) {
        tag->countKnown_ = false;
        tag->proven_ = false;
        tag->finger_.clear();
        ++tag->stamp_;
    }
    if (directory_) {
        directory_->finger_.clear();
        ++directory_->stamp_;
    }
    return CdxRefreshFailed(std::string("Die Indexdatei ließ sich nicht neu einlesen: ") + why.what());
}

bool CdxFile::WaiterPresent(std::chrono::steady_clock::duration turn) const
{
    // Past a writer's turn any waiting mark counts, before it only a reader's.
    if (turn >= kWriterTurn)
        return dbf::LockedByOther(fd_, F_WRLCK, kIndexWaiting, 2);
    return dbf::LockedByOther(fd_, F_WRLCK, kIndexReaderWaiting);
}

bool CdxFile::OfferDue() const
{
    // (A time further ahead than any pause was read on another clock: a
    // test's clock replaced since.)
    const auto ahead = offersResume_ - dbf::LockWaitNow();
    return ahead <= std::chrono::steady_clock::duration::zero() || ahead > kLongestOfferPause;
}

void CdxFile::NoteOffer(bool taken)
{
    if (taken) {
        untakenOffers_ = 0;
        return;
    }
    // The waiting mark stands, the lock stayed free: its process does not
    // try (stopped inside its wait, or it remembers busy and makes no
    // access). Offered again only a while later, so it costs the grace now
    // and then rather than after every release; a waiter that only missed
    // the offer gets the next one soon.
    const auto pause = std::min<std::chrono::steady_clock::duration>(
        kFirstOfferPause * (1 << std::min(untakenOffers_, 10)), kLongestOfferPause);
    offersResume_ = dbf::LockWaitNow() + pause;
    ++untakenOffers_;
}

bool CdxFile::WaiterSeen(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::duration turn)
{
    if (now - waiterLookedAt_ < kWaiterLookEvery)
        return false;
    waiterLookedAt_ = now;
    return WaiterPresent(turn);
}

void CdxFile::EndAccess()
{
    if (--accessDepth_ > 0)
        return;
    LeaseRegistry::AccessEnds();
    // Kept after reading too: the next access then needs no lock round and
    // no version read while no other process asks for the lock.
    if (KeepsLockAfterAccess()) {
        const auto now = std::chrono::steady_clock::now();
        if (!held_) {
            held_ = true;
            heldSince_ = now;
            LeaseRegistry::Held(*this);
        }
        lastUse_ = now;
        LeaseRegistry::NoteUse(now);
    } else {
        if (held_) {
            held_ = false;
            LeaseRegistry::Released(*this);
        }
        GiveLockBack();
    }
    dbf::EngineMutex().unlock();
}

void CdxFile::ReleaseLease()
{
    const dbf::EngineLock lock;
    if (!held_ || accessDepth_ > 0)
        return;
    // Within an access of its own: what the owner settles goes in under
    // the lock still held, and nested accesses neither lock nor hand over.
    ++accessDepth_;
    LeaseRegistry::AccessBegins();
    struct Done {
        CdxFile& file;
        ~Done()
        {
            --file.accessDepth_;
            LeaseRegistry::AccessEnds();
            file.held_ = false;
            LeaseRegistry::Released(file);
            file.GiveLockBack();
        }
    } done{*this};
    if (leaseOwner_)
        leaseOwner_->SettleBeforeRelease();
    try {
        FlushShared();
    } catch (const std::exception& error) {
        // The dirty mark stays on disk: every process rebuilds the file.
        if (brokenReason_.empty())
            brokenReason_ = error.what();
        throw;
    }
}

void CdxFile::GiveLockBack()
{
    if (fd_ >= 0)
        IndexLock(fd_, F_UNLCK);
    LeaseRegistry::BeatEnds(*this);
    lockMode_ = LockMode::None;
    released_ = true;
    releasedAt_ = dbf::LockWaitNow();
}

void CdxFile::ForgetLeaseAfterFork()
{
    held_ = false;
    lockMode_ = LockMode::None;
    // The lock belongs to the open file description shared with the
    // parent: giving it back here would take it from the parent.
    for (auto it = cache_.begin(); it != cache_.end();)
        it = it->second.dirty ? cache_.erase(it) : std::next(it);
    recent_.fill({});
    dirtyPages_.clear();
    pendingFree_.clear();
    if (directory_)
        directory_->dirtyOnDisk_ = directory_->headerChanged_ = false;
    directoryMarkSynced_ = false;
    for (auto& tag : tags_)
        tag->dirtyOnDisk_ = tag->headerChanged_ = false;
    seenVersion_ = 0;  // read everything again at the next access
    if (leaseOwner_)
        leaseOwner_->ForgetPending();
}

std::uint32_t CdxFile::DiskVersion()
{
    std::uint8_t bytes[4];
    ReadAt(8, bytes, sizeof bytes);
    return Le32(bytes);
}

bool CdxFile::OwnLastWriteOnDisk(std::uint32_t& counter)
{
    std::uint8_t bytes[kEngineOwnVersionKnown + 1 - kEngineOwnVersion];
    ReadAt(kEngineOwnVersion, bytes, sizeof bytes);
    counter = Le32(bytes);
    return bytes[kEngineOwnVersionKnown - kEngineOwnVersion] == 1;
}

void CdxFile::CountChange()
{
    const dbf::EngineLock lock;
    if (!shared_ || fd_ < 0 || readOnly_ || !directory_ || !brokenReason_.empty() || lockMode_ != LockMode::Write)
        return;
    ++directory_->version_;
    std::uint8_t bytes[4];
    PutLe32(bytes, directory_->version_);
    // (Not a write that must reach the disk: a commit syncs no more for it.)
    const bool unsynced = unsynced_;
    try {
        WriteAt(8, bytes, sizeof bytes);
        // The counter of this engine's own write is recorded with it, but
        // where another program's write is known and its mark not on disk
        // yet: the record that differs stays its sign until the mark is.
        if (ownVersionKnown_ && !EarlierEngine() && (!otherWriters_ || otherWritersOnDisk_))
            WriteAt(kEngineOwnVersion, bytes, sizeof bytes);
    } catch (const CdxError&) {
        // The directory header carries the count at the next flush, which
        // tells its own failure; until then the file on disk is as it was.
        directory_->headerChanged_ = true;
        return;
    }
    unsynced_ = unsynced;
    seenVersion_ = directory_->version_;
}

bool CdxFile::WriterElsewhere() const
{
    const dbf::EngineLock lock;
    if (!shared_ || fd_ < 0 || lockMode_ != LockMode::None)
        return false;
    // (Only a write lock conflicts with a read lock.)
    return dbf::LockedByOther(fd_, F_RDLCK, kIndexLock);
}

std::uint64_t CdxFile::PeekChangesSeen()
{
    const dbf::EngineLock lock;
    // (A lock this process holds keeps every other process from changing
    // the file.)
    if (!shared_ || fd_ < 0 || !directory_ || lockMode_ != LockMode::None)
        return changesSeen_;
    const std::uint32_t version = DiskVersion();
    if (!mustRefresh_ && version == seenVersion_)
        return changesSeen_;
    if (!peeked_ || version != peekedVersion_) {
        peeked_ = true;
        peekedVersion_ = version;
        peekedSeen_ = NextChangesSeen();
    }
    return peekedSeen_;
}

bool CdxFile::HasUnflushedChanges() const
{
    if (!directory_)
        return false;
    bool changed = !pendingFree_.empty() || !dirtyPages_.empty() || directory_->dirtyOnDisk_ ||
                   directory_->headerChanged_;
    for (const auto& tag : tags_)
        changed = changed || tag->dirtyOnDisk_ || tag->headerChanged_;
    return changed;
}

void CdxFile::FlushShared()
{
    if (readOnly_ || !directory_ || !brokenReason_.empty())
        return;
    // Any change counts up the directory's version: the others' sign to
    // read the file again.
    if (!HasUnflushedChanges())
        return;
    directory_->headerChanged_ = true;
    WritePending();
    seenVersion_ = directory_->version_;
}

void CdxFile::TakeOverCutShortChange()
{
    if (!cutShort_)
        return;
    for (auto& tag : tags_) {
        tag->rebuildReason_ = cutShortReason_;
        tag->staleOnly_ = false;
    }
    // Written only under the write lock: a reader (shared, its read lock)
    // leaves the mark for the next access that may write.
    if (readOnly_ || (shared_ && lockMode_ != LockMode::Write))
        return;
    // The torn trees are not followed and the free list was not trusted:
    // their pages stay in no tree when the tags are rebuilt in place.
    pagesLost_ = true;
    // The tags keep the mark each on their own (they are rebuilt one by
    // one); the file's mark goes.
    // (Not counted as dirty on disk: a flush leaves them marked until each
    // is rebuilt.)
    for (auto& tag : tags_)
        WriteHeader(*tag, true);
    Sync();
    // The tags are rebuilt from the table as it is now: the count they
    // will cover (each stays marked until it is).
    coveredKnown_ = table_ != nullptr;
    if (table_)
        covered_ = table_->SyncTableRecords();
    cutShort_ = false;
    ++directory_->version_;  // other processes read the marked tags again
    WriteHeader(*directory_, false);
    seenVersion_ = directory_->version_;
}

void CdxFile::MarkChanging()
{
    if (readOnly_ || !brokenReason_.empty() || !directory_ || directory_->dirtyOnDisk_)
        return;  // a broken file keeps the marks it has
    // Shared: the mark counts the version up too, so a process that finds
    // the mark left by one that died reads the file again.
    if (shared_)
        ++directory_->version_;
    // (Every process writes a clean mark that vouches in every session only
    // after it synced its pages, and syncs a dirty mark over it before the
    // table changes: over any other header, the disk holds none.)
    const bool overSeal = headerClean_ && headerSession_ == 0;
    WriteHeader(*directory_, true);
    // On disk before the table changes: whatever of the change a crash
    // leaves, the next open finds the mark (once until the next flush).
    // Over a header that vouches only in its session, a cut leaves what an
    // open in the next session rebuilds anyway.
    if (overSeal)
        Sync();
    marksUnsynced_ = false;
    directoryMarkSynced_ = true;
    directory_->dirtyOnDisk_ = true;
    seenVersion_ = directory_->version_;
}

void CdxFile::SetTable(IndexedTable* table)
{
    const dbf::EngineLock lock;
    table_ = table;
    if (!table_ || !directory_ || fd_ < 0)
        return;
    ReadAccess([&] {
        CheckCoverage();
        return 0;
    });
}

void CdxFile::CheckCoverage()
{
    if (!table_ || cutShort_)
        return;
    // A clean mark that vouches only within another session: that session
    // ended and a cut may have kept any part of what it left unsynced,
    // unless a process of that session still has the file open (its writer
    // may be at work on the machine that serves the file). Whoever else
    // holds the table proves nothing: a read-only opener of the new session
    // that opened the table without this index, a process of this one.
    if (otherSession_) {
        otherSession_ = false;
        if (!SessionHeldElsewhere(headerSession_)) {
            cutShort_ = true;
            cutShortReason_ = "Die Indexdatei wurde nach ihrer letzten Änderung nicht geschlossen, und der Rechner "
                              "wurde seither neu gestartet oder ihr Datenträger neu verbunden";
            TakeOverCutShortChange();
            return;
        }
    }
    if (!coveredKnown_)
        return;
    const std::uint32_t count = table_->TableRecordCount();
    if (count == covered_ || ChangedByOtherWriter())
        return;
    cutShort_ = true;
    cutShortReason_ = "Die Indexdatei deckt " + std::to_string(covered_) + " Sätze ab, die Tabelle hat " +
                      std::to_string(count);
    TakeOverCutShortChange();
}

void CdxFile::Refresh()
{
    changesSeen_ = NextChangesSeen();
    // Pages whose bytes are known are kept, to be compared with the file
    // when next used (most pages of a large index are not changed between
    // two accesses); the others go.
    recent_.fill({});
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (it->second.dirty || it->second.image.empty()) {
            it = cache_.erase(it);
        } else {
            it->second.stale = true;
            ++it;
        }
    }
    dirtyPages_.clear();
    trimmedSize_ = 0;
    pendingFree_.clear();
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        throw CdxError(std::string("Indexdatei lässt sich nicht lesen: ") + dbf::ErrnoText());
    fileEnd_ = static_cast<std::uint64_t>(st.st_size);
    ReadTagHeader(*directory_, true);
    ++directory_->stamp_;
    directory_->dirtyOnDisk_ = directory_->headerChanged_ = false;
    directoryMarkSynced_ = false;
    FollowDirectory();
    for (auto& tag : tags_) {
        tag->rebuildReason_.clear();
        tag->staleOnly_ = false;
        tag->dirtyOnDisk_ = tag->headerChanged_ = false;
        tag->countKnown_ = false;
        tag->proven_ = false;
        ++tag->stamp_;
        ReadTagHeader(*tag, false);
    }
    NoteHeaderForms();
    CheckCoverage();
    TakeOverCutShortChange();
    seenVersion_ = directory_->version_;
    mustRefresh_ = false;
}

void CdxFile::FollowDirectory()
{
    std::vector<std::pair<std::uint32_t, std::string>> entries;
    CdxCursor cursor;
    for (bool ok = directory_->First(cursor); ok; ok = directory_->Next(cursor))
        entries.emplace_back(cursor.RecNo(), TrimName(cursor.Key()));
    std::sort(entries.begin(), entries.end());
    bool same = entries.size() == tags_.size();
    for (std::size_t i = 0; same && i < entries.size(); ++i)
        same = tags_[i]->header_ == entries[i].first && tags_[i]->name_ == entries[i].second;
    if (same)
        return;
    std::vector<std::unique_ptr<CdxTag>> list;
    for (const auto& [header, name] : entries) {
        auto known = std::find_if(tags_.begin(), tags_.end(), [&, h = header, n = name](const auto& t) {
            return t && t->header_ == h && t->name_ == n;
        });
        if (known != tags_.end()) {
            list.push_back(std::move(*known));
        } else {
            // (Its header is read with the others' next, in Refresh.)
            list.emplace_back(new CdxTag(*this, header));
            list.back()->name_ = name;
        }
    }
    for (auto& gone : tags_) {
        if (!gone)
            continue;
        gone->rebuildReason_ = "Der Index " + gone->name_ + " wurde von einem anderen Programm gelöscht";
        retiredTags_.push_back(std::move(gone));
    }
    tags_ = std::move(list);
    directory_->count_ = tags_.size();
    directory_->countKnown_ = true;
    ++tagListVersion_;
}

std::unique_ptr<CdxFile> CdxFile::Create(const std::string& path, const CdxCollation& collation)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw CdxError("Indexdatei " + dbf::FileText(path) + " lässt sich nicht anlegen: " + dbf::ErrnoText());
    std::unique_ptr<CdxFile> file(new CdxFile(fd, true, false, collation));
    file->path_ = path;
    file->session_ = dbf::CacheSessionOf(fd);
    file->ShowSession();
    file->InitEmpty();
    return file;
}

std::unique_ptr<CdxFile> CdxFile::OpenFd(int fd, bool readOnly, const CdxCollation& collation)
{
    std::unique_ptr<CdxFile> file(new CdxFile(fd, false, readOnly, collation));
    file->session_ = dbf::CacheSessionOf(fd);
    file->Load();
    return file;
}

void CdxFile::ReopenWritable(const std::string& path)
{
    if (!readOnly_ || fd_ < 0)
        return;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        throw CdxError("Indexdatei " + dbf::FileText(path) + " lässt sich nicht zum Schreiben öffnen: " +
                dbf::ErrnoText());
    // The new description shows this process's session before the old one
    // goes (with its locks: put in place under the turn of child starts,
    // closed at exec).
    if (session_ != 0)
        (void)dbf::LockByte(fd, F_RDLCK, std::uint64_t(SessionByte(session_)));
    const int placed = lx::OfdReplace(fd, fd_);
    lx::OfdClose(fd);
    if (placed < 0)
        throw CdxError("Indexdatei " + dbf::FileText(path) + " lässt sich nicht zum Schreiben öffnen: " +
                dbf::ErrnoText());
    readOnly_ = false;
}

std::unique_ptr<CdxFile> CdxFile::CreateFd(int fd, const CdxCollation& collation)
{
    if (!dbf::TruncateFile(fd, 0))
        throw CdxError(std::string("Indexdatei lässt sich nicht leeren: ") + dbf::ErrnoText());
    std::unique_ptr<CdxFile> file(new CdxFile(fd, false, false, collation));
    file->session_ = dbf::CacheSessionOf(fd);
    file->InitEmpty();
    return file;
}

void CdxFile::InitEmpty()
{
    fileEnd_ = kHeaderSize;
    directory_.reset(new CdxTag(*this, 0));
    CdxTag& dir = *directory_;
    dir.name_ = "";
    dir.options_ = 0x20 | 0x40;
    dir.format_ = {kDirectoryKeyLength, ' ', true};
    dir.pageChecks_ = true;
    dir.ownTree_ = true;
    freeBytes_ = FreeBytes::Exact;
    directoryChecks_ = countsKept_ = freePagesKnown_ = true;
    freePages_ = 0;
    dir.root_ = AppendPages(1);
    CdxNode root;
    root.root = true;
    PutNode(dir, dir.root_, std::move(root));
    dir.countKnown_ = true;
    dir.headerChanged_ = true;
    Flush();
}

void CdxFile::ReadAt(std::uint64_t offset, void* data, std::size_t size)
{
    if (fd_ < 0)
        throw CdxError("Die Indexdatei ist geschlossen");
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = dbf::ReadFaulted(path_) ? -1 : ::pread(fd_, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw CdxReadFailed(std::string("Lesefehler in der Indexdatei: ") + dbf::ErrnoText());
        if (n == 0)
            throw CdxReadFailed("Die Indexdatei ist kürzer als ihre Verweise (abgeschnitten)");
        p += n;
        size -= n;
        offset += n;
    }
}

void CdxFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size)
{
    if (fd_ < 0)
        throw CdxError("Die Indexdatei ist geschlossen");
    // Other processes may read the file now: never written under a read lock.
    if (shared_ && lockMode_ == LockMode::Read)
        throw CdxError("Die Indexdatei ist nur zum Lesen gesperrt");
    unsynced_ = true;
    if (!dbf::WriteAt(fd_, data, size, offset))
        throw CdxError(std::string("Schreibfehler in der Indexdatei: ") + dbf::ErrnoText());
}

void CdxFile::Sync()
{
    if (fd_ >= 0 && !readOnly_ && !dbf::SyncFile(fd_))
        throw CdxError(std::string("Die Indexdatei lässt sich nicht auf die Platte schreiben: ") +
                       dbf::ErrnoText());
    unsynced_ = false;
}

void CdxFile::SyncChanges()
{
    if (unsynced_)
        Sync();
}

void CdxFile::CheckWritable() const
{
    if (!brokenReason_.empty())
        throw CdxError("Die Indexdatei ist nach einem Fehler beim Ändern unbrauchbar: " + brokenReason_);
    if (readOnly_)
        throw CdxError("Die Indexdatei ist nur zum Lesen geöffnet");
}

void CdxFile::ReadTagHeader(CdxTag& tag, bool directory)
{
    if (tag.header_ % kPageSize != 0 || tag.header_ + std::uint64_t{kHeaderSize} > fileEnd_ ||
        (!directory && tag.header_ < kHeaderSize))
        throw CdxError("Das Tag-Verzeichnis der Indexdatei verweist auf eine ungültige Stelle (" +
                       std::to_string(tag.header_) + ")");
    std::uint8_t h[kHeaderSize];
    ReadAt(tag.header_, h, sizeof h);
    const std::string which = directory ? std::string("Kopf der Indexdatei") : "Kopf des Index " + tag.name_;
    const int keyLength = Le16(h + 12);
    if (keyLength < 1 || keyLength > kMaxKeyLength)
        throw CdxError(which + ": ungültige Schlüssellänge " + std::to_string(keyLength));
    tag.options_ = h[14];
    if (!(tag.options_ & 0x20))
        throw CdxError(which + ": kein kompakter Index");
    if (directory && !(tag.options_ & 0x40))
        throw CdxError("Die Datei ist keine Mehrfachindexdatei (CDX)");
    tag.root_ = Le32(h);
    const bool ours = std::memcmp(h + kEngineMark, kEngineMagic, sizeof kEngineMagic) == 0;
    const bool dirty = ours && h[kEngineDirty] != 0;
    // The counts and marks of this engine's form (an engine that does not
    // know them writes zeros there).
    const bool form = ours && h[kEngineForm] == 1 && !EarlierEngine();
    // (A header of an earlier version of the engine has no checksum.)
    if (ours && (h[kEngineCheckKnown] > 1 || (h[kEngineCheckKnown] == 1 && DefinitionChecksum(h) != Le32(h + kEngineCheck))))
        throw CdxError(which + " ist beschädigt: seine Prüfsumme stimmt nicht");
    if (tag.root_ % kPageSize != 0 || tag.root_ < kHeaderSize || tag.root_ + std::uint64_t{kPageSize} > fileEnd_) {
        // A tag that is rebuilt anyway (its own mark, or the directory's)
        // may point to pages a cut kept from the disk: a flush writes the
        // tag headers with the pages, before their sync.
        if (directory || !(dirty || cutShort_))
            throw CdxError(which + ": ungültiger Wurzelverweis " + std::to_string(tag.root_));
        tag.rebuildReason_ = which + ": ungültiger Wurzelverweis " + std::to_string(tag.root_);
        tag.root_ = kNoPage;
    }
    tag.version_ = Le32(h + 8);
    if (directory)
        ownCountUpsFrom_ = tag.version_;
    tag.descending_ = Le16(h + 502) != 0;
    tag.keyExpression_ = PoolText(h + 512, Le16(h + 508), Le16(h + 510));
    tag.forExpression_ = PoolText(h + 512, Le16(h + 504), Le16(h + 506));
    tag.format_.keyLength = keyLength;
    // Another program writes the file: said by any header of it.
    if (form && h[kEngineOtherWriters] == 1)
        otherWriters_ = true;
    // A tag's checks and counts hold while the directory says so too: an
    // engine that knows neither writes the directory header (always) and
    // the pages it changes, but not every tag header (see kEngineCountsKept).
    tag.pageChecks_ = ours && h[kEnginePageChecks] == 1 && (directory || directoryChecks_);
    tag.ownTree_ = ours;
    if (!directory) {
        tag.countKnown_ = form && !dirty && h[kEngineCountsKept] == 1 && countsKept_;
        tag.count_ = Le32(h + kEngineKeyCount);
        tag.pages_ = Le32(h + kEngineTreePages);
        tagForm_ = tagForm_ || form;
    }
    if (ours && ValidKeyType(static_cast<char>(h[kEngineKeyType]))) {
        tag.keyType_ = static_cast<CdxKeyType>(h[kEngineKeyType]);
        tag.ownKeyType_ = true;
    }
    tag.format_.padByte = PadFor(tag.keyType_);
    tag.collationChecksum_ = ours ? Le32(h + kEngineCollation) : 0;
    if (directory) {
        // A change was cut short: the tag list is read (a torn one fails
        // below), every tag needs a rebuild, and the free list is not
        // trusted.
        cutShort_ = dirty;
        if (dirty)
            cutShortReason_ = "Die Indexdatei wurde bei einer Änderung nicht sauber geschlossen";
        headerClean_ = !dirty;
        headerSession_ = ours && !dirty ? std::uint64_t(Le32(h + kEngineSession)) |
                                              std::uint64_t(Le32(h + kEngineSession + 4)) << 32
                                        : 0;
        otherSession_ = headerSession_ != 0 && headerSession_ != session_;
        damageFound_ = ours && h[kEngineDamageFound] == 1;
        coveredKnown_ = ours && h[kEngineCountKnown] == 1;
        covered_ = coveredKnown_ ? Le32(h + kEngineRecordCount) : 0;
        freeHead_ = ours && !dirty ? Le32(h + 4) : kNoPage;  // a foreign free list is not trusted
        pagesLost_ = form && h[kEnginePagesLost] != 0;
        foreignDirectory_ = !ours;
        directoryForm_ = form;
        directoryWithoutChecks_ = ours && !form && h[kEnginePageChecks] == 0;
        otherWritersOnDisk_ = form && h[kEngineOtherWriters] == 1;
        ownVersionKnown_ = form && h[kEngineOwnVersionKnown] == 1;
        othersWroteSince_ = ownVersionKnown_ && Le32(h + kEngineOwnVersion) != tag.version_;
        tagForm_ = false;
        if (freeHead_ == 0)
            freeHead_ = kNoPage;
        directoryChecks_ = tag.pageChecks_;
        countsKept_ = form && !dirty && h[kEngineCountsKept] == 1;
        freePagesKnown_ = countsKept_ || freeHead_ == kNoPage;
        freePages_ = countsKept_ && freeHead_ != kNoPage ? Le32(h + kEngineFreePages) : 0;
        // This engine's leaves state their free bytes exactly; so does a
        // program that writes into its files (else its leaves read as
        // damaged, see NoteFreeBytes).
        if (ours && freeBytes_ == FreeBytes::Unknown)
            freeBytes_ = FreeBytes::Exact;
        // Another program counted the change counter up past this engine's
        // last write: it wrote the file, its pages without checks (the
        // directory's own among them, read next).
        if (othersWroteSince_ && !otherWriters_) {
            otherWritersFound_ = true;
            EnterOtherWriters();
        }
        TrustOf(tag);
        return;
    }
    TrustOf(tag);
    if (dirty && tag.rebuildReason_.empty()) {
        tag.staleOnly_ = h[kEngineDirty] == kDirtyStale;
        tag.rebuildReason_ = tag.staleOnly_ ? "Der Index " + tag.name_ + " hat Änderungen der Tabelle versäumt"
                                            : "Der Index " + tag.name_ + " wurde bei einer Änderung nicht sauber geschlossen";
    }
    tag.ApplyCollation(collation_);
}

void CdxFile::Load()
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        throw CdxError(std::string("Indexdatei lässt sich nicht lesen: ") + dbf::ErrnoText());
    if (st.st_size < static_cast<off_t>(kHeaderSize + kPageSize))
        throw CdxError("Die Indexdatei ist zu kurz (" + std::to_string(st.st_size) + " Bytes)");
    if (static_cast<std::uint64_t>(st.st_size) > 0xFFFFFE00u)
        throw CdxError("Die Indexdatei ist größer als 4 GB");
    // A file cut within a page (a copy or a disk that stopped short) is
    // read as far as it holds whole pages; its tags are rebuilt as after a
    // change cut short (their pages may lie past the cut), and the next
    // page written goes where the cut page began.
    const bool cut = st.st_size % kPageSize != 0;
    fileEnd_ = static_cast<std::uint64_t>(st.st_size) / kPageSize * kPageSize;
    directory_.reset(new CdxTag(*this, 0));
    ReadTagHeader(*directory_, true);
    if (cut) {
        cutShort_ = true;
        cutShortReason_ = "Die Länge der Indexdatei ist kein Vielfaches von 512 (abgeschnitten)";
        freeHead_ = kNoPage;
        freePages_ = 0;
        freePagesKnown_ = true;
    }
    directory_->keyType_ = CdxKeyType::Character;
    directory_->format_.padByte = ' ';
    directory_->collation_ = CdxCollation();
    directory_->collationChecksum_ = 0;

    CdxCursor cursor;
    std::vector<std::uint32_t> headers;
    for (bool ok = directory_->First(cursor); ok; ok = directory_->Next(cursor)) {
        const std::uint32_t header = cursor.RecNo();
        if (std::find(headers.begin(), headers.end(), header) != headers.end())
            throw CdxError("Zwei Indexe der Datei teilen sich einen Kopf");
        headers.push_back(header);
        std::unique_ptr<CdxTag> tag(new CdxTag(*this, header));
        tag->name_ = TrimName(cursor.Key());
        ReadTagHeader(*tag, false);
        tags_.push_back(std::move(tag));
    }
    directory_->count_ = tags_.size();
    directory_->countKnown_ = true;
    std::sort(tags_.begin(), tags_.end(), [](const auto& a, const auto& b) { return a->header_ < b->header_; });
    NoteHeaderForms();
    TakeOverCutShortChange();
    for (auto& tag : tags_) {
        if (tag->NeedsRebuild())
            continue;
        try {
            // A root that does not match its check but decodes is judged
            // by the first read of its tree (which holds it against the
            // table's records, not known yet): another program's write, or
            // damage.
            std::uint8_t bytes[kPageSize];
            if (tag->root_ % kPageSize == 0 && tag->root_ >= kHeaderSize && tag->root_ + std::uint64_t{kPageSize} <= fileEnd_ &&
                (tag->pageChecks_ || (directoryWithoutChecks_ && !otherWriters_ && !EarlierEngine()))) {
                ReadAt(tag->root_, bytes, sizeof bytes);
                const bool holds = CdxPageCheckHolds(bytes, tag->root_, tag->header_, tag->format_.keyLength);
                if (tag->pageChecks_ && !holds) {
                    CdxDecodePage(bytes, tag->format_, tag->root_);
                    continue;
                }
                // (A page of this engine in a file whose directory header
                // says no tree carries checks: see NoteHeaderForms.)
                if (!tag->pageChecks_ && holds) {
                    otherWritersFound_ = true;
                    EnterOtherWriters();
                }
            }
            Node(*tag, tag->root_);
        } catch (const CdxReadFailed&) {
            throw;
        } catch (const CdxError& error) {
            tag->rebuildReason_ = error.what();
        }
    }
}

void CdxFile::NoteHeaderForms()
{
    if (otherWriters_ || EarlierEngine())
        return;
    // An engine that knows neither the counts and marks nor the page checks
    // (an earlier version) wrote the file after this one: tag headers of
    // this engine's form under a directory header of another (it writes
    // the directory header at every change, a tag header where a root
    // moved or, used alone, where the tree changed), or under a directory
    // header that says no tree carries checks, a page that carries its
    // check (the directory's own page: it changes only with the tag list).
    if ((!directoryForm_ && tagForm_) || (directoryWithoutChecks_ && CarriesCheck(*directory_, directory_->root_))) {
        otherWritersFound_ = true;
        EnterOtherWriters();
    }
}

bool CdxFile::ChangedByOtherWriter()
{
    if (otherWriters_)
        return true;
    // (A counter that stands where this engine's last write left it says
    // that no other program wrote since: NoteHeaderForms would have told.)
    if (EarlierEngine() || cutShort_ || ownVersionKnown_)
        return false;
    // Every tree read with its checks: a page another program wrote does
    // not match its check, and its tree is then held against the records
    // (OtherWriteFound). A tree that fails, or none that another program
    // wrote, leaves the count to tell of a change cut short.
    const bool read = OrOnDamage(
        [&] {
            for (auto& tag : tags_)
                if (!tag->NeedsRebuild())
                    CountTreePages(*tag);
            return true;
        },
        false);
    TrimCache();
    return read && otherWriters_;
}

bool CdxFile::CarriesCheck(const CdxTag& tag, std::uint32_t page)
{
    if (page % kPageSize != 0 || page < kHeaderSize || page + std::uint64_t{kPageSize} > fileEnd_)
        return false;
    std::uint8_t bytes[kPageSize];
    ReadAt(page, bytes, sizeof bytes);
    return CdxPageCheckHolds(bytes, page, tag.header_, tag.format_.keyLength);
}

CdxFile::CachedNode* CdxFile::Cached(std::uint32_t page)
{
    RecentPage& recent = recent_[(page / kPageSize) % recent_.size()];
    if (recent.page == page)
        return recent.cached;
    auto it = cache_.find(page);
    if (it == cache_.end())
        return nullptr;
    recent = {page, &it->second};
    return &it->second;
}

void CdxFile::EraseCached(std::uint32_t page)
{
    RecentPage& recent = recent_[(page / kPageSize) % recent_.size()];
    if (recent.page == page)
        recent = {};
    cache_.erase(page);
}

void CdxFile::ClearCache()
{
    recent_.fill({});
    cache_.clear();
}

CdxNode& CdxFile::LookUpNode(const CdxTag& tag, std::uint32_t page)
{
    CachedNode* cached = Cached(page);
    if (cached && cached->stale) {
        std::uint8_t bytes[kPageSize];
        if (cached->owner == tag.header_ && page + std::uint64_t{kPageSize} <= fileEnd_) {
            ReadAt(page, bytes, sizeof bytes);
            if (std::memcmp(bytes, cached->image.data(), kPageSize) == 0) {
                cached->stale = false;
                return cached->node;
            }
            EraseCached(page);
            return Remember(tag, page, bytes);
        }
        EraseCached(page);
        cached = nullptr;
    }
    if (cached) {
        if (cached->owner != tag.header_)
            throw CdxError("Der Index " + tag.name_ + " ist beschädigt: Seite " + std::to_string(page) +
                           " gehört zu einem anderen Index");
        return cached->node;
    }
    if (page % kPageSize != 0 || page < kHeaderSize || page + std::uint64_t{kPageSize} > fileEnd_)
        throw CdxError("Der Index " + tag.name_ + " ist beschädigt: Seitenverweis " + std::to_string(page) +
                       " außerhalb der Datei");
    std::uint8_t bytes[kPageSize];
    ReadAt(page, bytes, sizeof bytes);
    return Remember(tag, page, bytes);
}

void CdxFile::CheckPage(const CdxTag& tag, std::uint32_t page, const std::uint8_t* bytes)
{
    if (!tag.pageChecks_ || CdxPageCheckHolds(bytes, page, tag.header_, tag.format_.keyLength))
        return;
    const std::string what = (tag.header_ == 0 ? std::string("Das Tag-Verzeichnis") : "Der Index " + tag.name_) +
                             " ist beschädigt: Seite " + std::to_string(page) + " passt nicht zu ihrer Prüfsumme";
    // A directory header that records the change counter of this engine's
    // last write tells whether another program wrote since (it counts the
    // counter up and leaves the record as it is): had one, the file would
    // be read as its (NoteHeaderForms). So the page is damaged, however
    // sound its tree reads: one flipped byte must not turn the checks off
    // for good.
    if (ownVersionKnown_)
        throw CdxError(what);
    // Else damage, or a page another program wrote: one that writes its
    // pages without the check and leaves the header saying "checked" as it
    // read it. Its tree then reads as sound with the checks that need none.
    std::string why;
    if (OtherWriteFound(const_cast<CdxTag&>(tag), why))
        return;
    throw CdxError(what + " (" + why + ")");
}

bool CdxFile::OtherWriteFound(CdxTag& tag, std::string& why)
{
    // What EnterOtherWriters changes, put back where the tree is damaged.
    struct Trust {
        CdxTag* tag;
        bool pageChecks, ownTree, countKnown, exact;
    };
    std::vector<Trust> saved;
    auto keep = [&](CdxTag& t) { saved.push_back({&t, t.pageChecks_, t.ownTree_, t.countKnown_, t.format_.exact}); };
    keep(*directory_);
    for (auto& t : tags_)
        keep(*t);
    for (auto& t : retiredTags_)
        keep(*t);
    const bool directoryChecks = directoryChecks_, countsKept = countsKept_;
    const FreeBytes freeBytes = freeBytes_;
    auto restore = [&] {
        otherWriters_ = false;
        directoryChecks_ = directoryChecks;
        countsKept_ = countsKept;
        freeBytes_ = freeBytes;
        for (const Trust& t : saved) {
            t.tag->pageChecks_ = t.pageChecks;
            t.tag->ownTree_ = t.ownTree;
            t.tag->countKnown_ = t.countKnown;
            t.tag->format_.exact = t.exact;
        }
    };
    EnterOtherWriters();
    try {
        // The tree's pages, links, levels and order, without checks; its
        // entries against the records (a tag's: each of a record that
        // makes its key, every record its condition takes in).
        std::vector<std::uint8_t> seen(fileEnd_ / kPageSize, 0);
        CdxEntrySum sum;
        sum.perEntry = tag.Unique();
        const bool directory = &tag == directory_.get();
        VerifyTag(tag, seen, directory ? nullptr : &sum);
        if (!directory && table_)
            table_->HoldAgainstRecords(tag, sum);
    } catch (const CdxBusy&) {
        restore();
        throw;
    } catch (const CdxReadFailed&) {
        restore();
        throw;
    } catch (const CdxError& error) {
        restore();
        why = error.what();
        return false;
    }
    otherWritersFound_ = true;
    tag.proven_ = true;
    return true;
}

void CdxFile::EnterOtherWriters()
{
    otherWriters_ = true;
    directoryChecks_ = countsKept_ = false;
    TrustAll();
}

void CdxFile::TrustAll()
{
    if (directory_)
        TrustOf(*directory_);
    for (auto& tag : tags_)
        TrustOf(*tag);
    for (auto& tag : retiredTags_)
        TrustOf(*tag);
}

void CdxFile::TrustOf(CdxTag& tag)
{
    if (otherWriters_ || EarlierEngine()) {
        tag.pageChecks_ = false;
        tag.ownTree_ = false;
        if (&tag != directory_.get())
            tag.countKnown_ = false;
    }
    tag.format_.exact = tag.ownTree_ || freeBytes_ == FreeBytes::Exact;
}

CdxNode CdxFile::Decode(const CdxTag& tag, std::uint32_t page, const std::uint8_t* bytes)
{
    if (tag.format_.exact || freeBytes_ == FreeBytes::Loose)
        return CdxDecodePage(bytes, tag.format_, page);
    bool exact = true;
    CdxNode node = CdxDecodePage(bytes, tag.format_, page, &exact);
    if (node.leaf) {
        if (exact && ++exactLeaves_ < kExactLeaves)
            return node;
        if (exact) {
            SetFreeBytes(FreeBytes::Exact);
            return node;
        }
        // A leaf whose stated free bytes are not what its entries leave
        // (its key count changed: entries hidden, or read that are none),
        // in a file whose leaves state them exactly, is damaged. Whether
        // they do is told by the leaves read so far, or by its siblings.
        int neighbours = 0, exactNeighbours = 0;
        for (const std::uint32_t sibling : {node.left, node.right}) {
            const int stated = SiblingStatesFreeBytes(tag, sibling);
            neighbours += stated >= 0;
            exactNeighbours += stated == 1;
        }
        if (neighbours > 0 ? exactNeighbours == neighbours : exactLeaves_ > 0) {
            SetFreeBytes(FreeBytes::Exact);
            throw CdxError("Indexseite " + std::to_string(page) +
                           " ist beschädigt: freie Bytes passen nicht zu den Schlüsseln");
        }
        SetFreeBytes(FreeBytes::Loose);
    }
    return node;
}

int CdxFile::SiblingStatesFreeBytes(const CdxTag& tag, std::uint32_t sibling)
{
    if (sibling == kNoPage || sibling % kPageSize != 0 || sibling < kHeaderSize ||
        sibling + std::uint64_t{kPageSize} > fileEnd_)
        return -1;
    std::uint8_t bytes[kPageSize];
    ReadAt(sibling, bytes, sizeof bytes);
    CdxPageFormat format = tag.format_;
    format.exact = false;
    bool exact = true;
    try {
        if (!CdxDecodePage(bytes, format, sibling, &exact).leaf)
            return -1;
    } catch (const CdxError&) {
        return -1;
    }
    return exact ? 1 : 0;
}

void CdxFile::SetFreeBytes(FreeBytes state)
{
    freeBytes_ = state;
    TrustAll();
}

void CdxFile::RecordOtherWriters()
{
    const dbf::EngineLock lock;
    if (fd_ < 0 || readOnly_ || !brokenReason_.empty() || !directory_ || !otherWriters_ || otherWritersOnDisk_ ||
        EarlierEngine())
        return;
    // Written with the next flush (in shared use the next change's: the
    // directory header goes out with every one).
    if (!shared_)
        directory_->headerChanged_ = true;
}

CdxNode& CdxFile::Remember(const CdxTag& tag, std::uint32_t page, const std::uint8_t* bytes)
{
    // Cached only once it matched its check and decoded: a damaged page is
    // read and reported again by every use, never taken for an empty page
    // the next time.
    CheckPage(tag, page, bytes);
    CdxNode node = Decode(tag, page, bytes);
    CachedNode& cached = cache_[page];
    cached.node = std::move(node);
    cached.format = tag.format_;
    cached.owner = tag.header_;
    recent_[(page / kPageSize) % recent_.size()] = {page, &cached};
    return cached.node;
}

CdxTag* CdxFile::TagAt(std::uint32_t header)
{
    if (directory_ && directory_->header_ == header)
        return directory_.get();
    for (auto& tag : tags_)
        if (tag->header_ == header)
            return tag.get();
    return nullptr;
}

void CdxFile::PutNode(const CdxTag& tag, std::uint32_t page, CdxNode node)
{
    CachedNode fresh;
    fresh.node = std::move(node);
    fresh.format = tag.format_;
    fresh.owner = tag.header_;
    fresh.dirty = true;
    cache_[page] = std::move(fresh);
    dirtyPages_.push_back(page);
}

bool CdxFile::InUse(std::uint32_t page)
{
    CachedNode* cached = Cached(page);
    if (cached && cached->stale) {
        // Another process may have freed it since.
        EraseCached(page);
        return false;
    }
    return cached != nullptr;
}

CdxFile::CachedNode& CdxFile::CachedOrFail(std::uint32_t page)
{
    CachedNode* cached = Cached(page);
    if (!cached)
        throw std::out_of_range("CDX page not cached");
    return *cached;
}

void CdxFile::TouchNode(std::uint32_t page)
{
    CachedNode& cached = CachedOrFail(page);
    if (!cached.dirty)
        dirtyPages_.push_back(page);
    cached.dirty = true;
    cached.image.clear();
}

void CdxFile::TouchLeaf(std::uint32_t page, std::size_t index, bool inserted)
{
    CachedNode& cached = CachedOrFail(page);
    if (!cached.dirty)
        dirtyPages_.push_back(page);
    cached.dirty = true;
    if (cached.image.empty())
        return;
    const bool patched = inserted ? CdxPatchLeafInsert(cached.node, cached.format, index, cached.image.data())
                                  : CdxPatchLeafRemove(cached.node, cached.format, index, cached.image.data());
    if (!patched)
        cached.image.clear();
}

void CdxFile::TrimCache()
{
    // Dirty pages stay until the flush; trimming again only once the cache
    // has grown well past what the last trim left keeps this cheap.
    if (cache_.size() <= std::max(kCacheLimit, 2 * trimmedSize_))
        return;
    recent_.fill({});
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (it->second.dirty)
            ++it;
        else
            it = cache_.erase(it);
    }
    trimmedSize_ = cache_.size();
}

std::uint32_t CdxFile::AppendPages(std::uint32_t count)
{
    if (fileEnd_ + std::uint64_t{count} * kPageSize > 0xFFFFFE00u)
        throw CdxError("Die Indexdatei würde größer als 4 GB");
    const auto page = static_cast<std::uint32_t>(fileEnd_);
    fileEnd_ += std::uint64_t{count} * kPageSize;
    return page;
}

std::uint32_t CdxFile::AllocPage()
{
    MarkDirty(*directory_);
    const std::uint32_t page = TakeFreePage();
    return page != kNoPage ? page : AppendPages(1);
}

std::uint32_t CdxFile::TakeFreePage()
{
    if (freeHead_ == kNoPage)
        return kNoPage;
    const std::uint32_t page = freeHead_;
    if (page % kPageSize != 0 || page < kHeaderSize || page + std::uint64_t{kPageSize} > fileEnd_ ||
        InUse(page)) {
        DropFreeList();  // a broken free list is dropped: its pages stay unused
        return kNoPage;
    }
    auto pending = pendingFree_.find(page);
    if (pending != pendingFree_.end()) {
        freeHead_ = pending->second;
        pendingFree_.erase(pending);
    } else {
        // A free page holds its link and zero bytes only (as the flush
        // writes it); a page of a tree never does (its sibling links are
        // -1 or page offsets). A link that leads anywhere else was damaged:
        // the list ends there, its pages stay unused.
        std::uint8_t bytes[kPageSize];
        ReadAt(page, bytes, sizeof bytes);
        if (std::any_of(bytes + 4, bytes + kPageSize, [](std::uint8_t b) { return b != 0; })) {
            DropFreeList();
            return kNoPage;
        }
        freeHead_ = Le32(bytes);
        if (freeHead_ == 0 || freeHead_ == page)
            freeHead_ = kNoPage;
    }
    // (A list that holds other than its count says, longer or shorter,
    // leaves the count unknown: the file is made anew at the next open that
    // has the table alone.)
    if (freePages_ > 0)
        --freePages_;
    else
        freePagesKnown_ = false;
    if (freeHead_ == kNoPage && freePages_ != 0)
        freePagesKnown_ = false;
    return page;
}

std::vector<std::uint32_t> CdxFile::PagesForBuild(std::uint32_t count)
{
    std::vector<std::uint32_t> pages;
    pages.reserve(count);
    if (freeHead_ != kNoPage)
        MarkDirty(*directory_);
    while (pages.size() < count) {
        const std::uint32_t page = TakeFreePage();
        if (page == kNoPage)
            break;
        pages.push_back(page);
    }
    std::sort(pages.begin(), pages.end());
    // (Not cached until written: a list that leads back to a page taken
    // here is damaged; it ends, and each page is used once.)
    if (std::adjacent_find(pages.begin(), pages.end()) != pages.end()) {
        pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
        DropFreeList();
    }
    const auto rest = static_cast<std::uint32_t>(count - pages.size());
    if (rest > 0) {
        const std::uint32_t base = AppendPages(rest);
        for (std::uint32_t i = 0; i < rest; ++i)
            pages.push_back(base + i * kPageSize);
    }
    return pages;
}

void CdxFile::FreePage(std::uint32_t page)
{
    MarkDirty(*directory_);
    EraseCached(page);
    pendingFree_[page] = freeHead_;
    freeHead_ = page;
    ++freePages_;
}

void CdxFile::DropFreeList()
{
    freeHead_ = kNoPage;
    freePages_ = 0;
    freePagesKnown_ = true;  // (empty; its pages are lost)
    LosePages();
}

void CdxFile::TreeGrew(CdxTag& tag)
{
    ++tag.pages_;
    tag.headerChanged_ = true;
}

void CdxFile::TreeShrank(CdxTag& tag)
{
    --tag.pages_;
    tag.headerChanged_ = true;
}

std::uint32_t CdxFile::CountTreePages(CdxTag& tag)
{
    std::uint32_t pages = 0;
    std::vector<std::uint32_t> level{tag.root_};
    for (int depth = 0; !level.empty(); ++depth) {
        if (depth > kMaxDepth)
            throw CdxError("Das Tag-Verzeichnis der Indexdatei ist zu tief verschachtelt");
        pages += static_cast<std::uint32_t>(level.size());
        std::vector<std::uint32_t> next;
        for (const std::uint32_t page : level) {
            const CdxNode& node = Node(tag, page);
            next.insert(next.end(), node.children.begin(), node.children.end());
        }
        level = std::move(next);
    }
    return pages;
}

bool CdxFile::CountsKnown() const
{
    if (!freePagesKnown_)
        return false;
    for (const auto& tag : tags_)
        if (!tag->countKnown_)
            return false;
    return true;
}

bool CdxFile::AllChecked() const
{
    if (!directory_ || !directory_->pageChecks_)
        return false;
    for (const auto& tag : tags_)
        if (!tag->pageChecks_)
            return false;
    return true;
}

bool CdxFile::WantsRemaking()
{
    const dbf::EngineLock lock;
    if (!directory_ || fd_ < 0 || EarlierEngine())
        return false;
    if (pagesLost_ || damageFound_)
        return true;
    return OrOnDamage([&] {
        if (otherWriters_) {
            // Not for lacking checks or counts while the other program
            // wrote the file since this engine last did: it writes it again
            // without them. Once only this engine wrote it since (the
            // counter stands where its last write left it), the file is
            // this engine's again and gets its checks back. Where an engine
            // that does not know the mark of lost pages wrote the directory
            // header, the pages are counted.
            if (otherWritersOnDisk_ && ownVersionKnown_ && !othersWroteSince_)
                return true;
            return !directoryForm_ && ReadAccess([&] { return PagesOutsideTrees(); });
        }
        if (!AllChecked() || !CountsKnown())
            return true;
        // Every page is a header's, a tree's or on the free list.
        std::uint64_t pages = 2 + std::uint64_t{freePages_};
        for (const auto& tag : tags_)
            pages += 2 + std::uint64_t{tag->pages_};
        pages += ReadAccess([&] { return CountTreePages(*directory_); });
        if (pages == fileEnd_ / kPageSize)
            return false;
        // Pages lost whose mark went, or trees another program changed
        // (one that keeps the header bytes as it read them: the counts stay
        // as they were, the pages it wrote do not match their checks). The
        // trees read with their checks tell.
        return ReadAccess([&] { return PagesOutsideTrees(); }) || !otherWriters_;
    }, true);
}

bool CdxFile::PagesOutsideTrees()
{
    std::uint64_t pages = 2 + std::uint64_t{CountTreePages(*directory_)};
    for (const auto& tag : tags_) {
        pages += 2;
        if (!tag->TreeUntrusted())
            pages += CountTreePages(*tag);
    }
    const std::uint64_t total = fileEnd_ / kPageSize;
    for (std::uint32_t page = freeHead_; page != kNoPage && pages <= total; ++pages) {
        if (page % kPageSize != 0 || page < kHeaderSize || page + std::uint64_t{kPageSize} > fileEnd_)
            return true;
        std::uint8_t link[4];
        ReadAt(page, link, sizeof link);
        page = Le32(link);
        if (page == 0)
            page = kNoPage;
    }
    TrimCache();
    return pages != total;
}

void CdxFile::LosePages()
{
    if (pagesLost_)
        return;
    pagesLost_ = true;
    directory_->headerChanged_ = true;
}

void CdxFile::WriteHeader(CdxTag& tag, bool dirty)
{
    const std::string bytes = tag.HeaderBytes(dirty);
    WriteAt(tag.header_, bytes.data(), bytes.size());
    if (&tag == directory_.get()) {
        headerClean_ = !dirty;
        headerSession_ = dirty ? 0 : CleanMarkSession();
        directoryForm_ = !EarlierEngine();
        otherWritersOnDisk_ = otherWriters_ && directoryForm_;
        // (The header carries this write's counter; another program's
        // write found before it, its mark.)
        ownVersionKnown_ = directoryForm_;
        othersWroteSince_ = false;
    }
}

void CdxFile::MarkDirty(CdxTag& tag)
{
    ++changes_;
    if (tag.dirtyOnDisk_)
        return;
    if (shared_ && &tag != directory_.get()) {
        // Shared use flushes within the access: the file's one mark (in the
        // directory header) covers its tags, so a change costs two header
        // writes, not two per tag.
        MarkChanging();
        return;
    }
    WriteHeader(tag, true);
    tag.dirtyOnDisk_ = true;
    marksUnsynced_ = true;  // synced before the pages it covers are written
}

void CdxFile::MarkForRebuild(const std::string& reason)
{
    if (fd_ < 0 || readOnly_ || !directory_)
        return;
    if (brokenReason_.empty()) {
        Flush();
        for (auto& tag : tags_) {
            WriteHeader(*tag, true);
            tag->dirtyOnDisk_ = true;
        }
        Sync();
    }
    brokenReason_ = reason;
}

void CdxFile::NoteDamage()
{
    const dbf::EngineLock lock;
    if (fd_ < 0 || readOnly_ || !brokenReason_.empty() || !directory_)
        return;
    Access([&] {
        if (!damageFound_) {
            damageFound_ = true;
            directory_->headerChanged_ = true;
            Flush();
        }
        return 0;
    });
}

void CdxFile::Flush()
{
    const dbf::EngineLock lock;
    if (!shared_) {
        WritePending();
    } else if (held_ && accessDepth_ == 0) {
        ReleaseLease();
    } else {
        FlushShared();
    }
}

void CdxFile::WritePending()
{
    // After a failed change nothing more is written: the dirty marks already
    // on disk make the next open rebuild.
    if (fd_ < 0 || readOnly_ || !directory_ || !brokenReason_.empty())
        return;
    // The pages made dirty since the last flush (a page dropped from the
    // cache since, or listed twice, is passed over). The list is cleared
    // only when all are written: after a failed write the rest stay listed.
    std::vector<std::uint32_t> pages = dirtyPages_;
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    // The dirty marks go to disk before any page they cover.
    if (marksUnsynced_ && !directoryMarkSynced_ && (!pages.empty() || !pendingFree_.empty())) {
        Sync();
        marksUnsynced_ = false;
    }
    // Pages that follow each other in the file go out in one write.
    std::vector<std::uint8_t> run;
    std::vector<CachedNode*> runNodes;
    std::uint32_t runStart = 0;
    auto writeRun = [&] {
        if (run.empty())
            return;
        WriteAt(runStart, run.data(), run.size());
        for (CachedNode* cached : runNodes)
            cached->dirty = false;
        run.clear();
        runNodes.clear();
    };
    for (std::uint32_t page : pages) {
        CachedNode* found = Cached(page);
        if (!found || !found->dirty)
            continue;
        if (!run.empty() && runStart + run.size() != page)
            writeRun();
        if (run.empty())
            runStart = page;
        CachedNode& cached = *found;
        if (cached.image.empty()) {
            cached.image.resize(kPageSize);
            if (!CdxEncodePage(cached.node, cached.format, cached.image.data())) {
                cached.image.clear();
                throw CdxError("Interner Fehler: Indexseite " + std::to_string(page) + " läuft über");
            }
        }
        // Each page goes out with its check (a patched image too). A page
        // without room for it (a full page of another program's tree, which
        // carries no checks) goes without; were it of a tree with checks,
        // the tree's header says so no more.
        if (!EarlierEngine() && !CdxStampPage(cached.image.data(), page, cached.owner, cached.format.keyLength)) {
            CdxTag* owner = TagAt(cached.owner);
            if (owner && owner->pageChecks_) {
                owner->pageChecks_ = false;
                owner->headerChanged_ = true;
            }
        }
        run.insert(run.end(), cached.image.begin(), cached.image.end());
        runNodes.push_back(&cached);
    }
    writeRun();
    dirtyPages_.clear();
    std::uint8_t bytes[kPageSize];
    for (const auto& [page, next] : pendingFree_) {
        std::memset(bytes, 0, sizeof bytes);
        PutLe32(bytes, next);
        WriteAt(page, bytes, sizeof bytes);
    }
    pendingFree_.clear();
    // Headers last, the directory's at the very end: a clean dirty mark
    // promises that everything before it is on disk, so before a header
    // that was marked dirty on disk is written clean, the table's records
    // and the pages are synced (shared use too: once per lock turn), and
    // the directory records the table's record count the tags now cover.
    //
    // While the directory's dirty mark is on disk and synced (or, unsynced,
    // over a mark that vouches only in its session, which a cut ends), it
    // alone makes the next open after a cut rebuild every tag: the tag
    // headers are written with the pages and synced with them, so the
    // directory header is the one write after the sync, and the clean mark
    // it carries needs no sync of its own (lost, it leaves the dirty mark
    // or the mark of the session).
    // (A seal cleans a mark of a session, with the same syncs.)
    bool cleaning = directory_->dirtyOnDisk_ || (sealing_ && headerClean_ && headerSession_ != 0);
    for (auto& tag : tags_)
        cleaning = cleaning || tag->dirtyOnDisk_;
    const bool directoryCovers =
        cleaning && directory_->dirtyOnDisk_ && (directoryMarkSynced_ || !marksUnsynced_);
    auto writeTagHeaders = [&] {
        for (auto& tag : tags_) {
            if (tag->dirtyOnDisk_ || tag->headerChanged_) {
                ++tag->version_;
                WriteHeader(*tag, false);
                tag->dirtyOnDisk_ = tag->headerChanged_ = false;
            }
        }
    };
    if (directoryCovers)
        writeTagHeaders();
    if (cleaning) {
        coveredKnown_ = table_ != nullptr;
        if (table_)
            covered_ = table_->SyncTableRecords();
        Sync();
        marksUnsynced_ = false;
        directory_->headerChanged_ = true;  // with the count
    }
    writeTagHeaders();
    CdxTag& dir = *directory_;
    if (dir.dirtyOnDisk_ || dir.headerChanged_) {
        ++dir.version_;
        const bool unsynced = unsynced_;
        WriteHeader(dir, false);
        if (directoryCovers)
            unsynced_ = unsynced;
        dir.dirtyOnDisk_ = dir.headerChanged_ = false;
        directoryMarkSynced_ = false;
    }
}

void CdxFile::Seal()
{
    const dbf::EngineLock lock;
    if (fd_ < 0 || readOnly_ || !directory_ || !brokenReason_.empty() || !table_ || accessDepth_ > 0)
        return;
    sealing_ = true;
    struct Done {
        bool& sealing;
        ~Done() { sealing = false; }
    } done{sealing_};
    // Only a mark of this process's own session: one of another session
    // (a process of it still at work proved it) is that process's to seal,
    // and once sealed, no open after a cut would question it.
    if (!shared_) {
        if (headerClean_ && headerSession_ != 0 && headerSession_ == session_)
            directory_->headerChanged_ = true;
        WritePending();
        return;
    }
    if (held_)
        ReleaseLease();
    if (!IndexLock(fd_, F_WRLCK))
        return;
    lockMode_ = LockMode::Write;
    LeaseRegistry::BeatStarts(*this);
    struct Unlock {
        CdxFile& file;
        ~Unlock() { file.GiveLockBack(); }
    } unlock{*this};
    if (mustRefresh_ || DiskVersion() != seenVersion_ || !headerClean_ || headerSession_ == 0 ||
        headerSession_ != session_)
        return;
    directory_->headerChanged_ = true;
    WritePending();
    seenVersion_ = directory_->version_;
}

void CdxFile::Close()
{
    const dbf::EngineLock lock;
    if (fd_ < 0)
        return;
    ForgetBusy();
    // (The beat goes before its descriptor: the watch thread moves it.)
    struct Closing {
        CdxFile& file;
        ~Closing()
        {
            LeaseRegistry::BeatEnds(file);
            if (file.ownsFd_)
                lx::OfdClose(file.fd_);
            file.fd_ = -1;
        }
    } closing{*this};
    Flush();
}

bool CdxFile::RecordedTableCount(const std::string& path, std::uint32_t& count)
{
    const dbf::FileHandle fd(dbf::OpenExisting(path, O_RDONLY));
    std::uint8_t h[kEngineRecordCount + 4];
    if (!fd.valid() || !dbf::ReadAt(fd.get(), h, sizeof h, 0) ||
        std::memcmp(h + kEngineMark, kEngineMagic, sizeof kEngineMagic) != 0 || h[kEngineCountKnown] != 1)
        return false;
    count = Le32(h + kEngineRecordCount);
    return true;
}

}  // namespace dbfcdx
