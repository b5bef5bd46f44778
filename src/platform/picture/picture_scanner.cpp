/*
 * Scanning runs in a separate helper process per session: the program forks a child that drives
 * one scan device and answers requests over a Unix socket pair, so a backend that hangs takes down
 * only that child. Every message is a 4-byte length plus a QDataStream body, built by Message on
 * both sides. TScanHelper starts the child and waits for each answer under a watchdog.
 * TScanSession starts a helper lazily, replays the options remembered for its source and relays
 * queries, commands and scans. Helpers told to end are kept in g_ending and reaped later, or
 * killed once they outlast the watchdog.
 */
#include "platform/picture/picture_scanner.h"

#include "platform/core/child_start.h"

#include <QByteArray>
#include <QDataStream>
#include <QImage>
#include <QIODevice>

#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <csignal>
#include <map>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/picture/scan_device.h"

namespace {

// Only stored and returned by SetScanChosenSource and ScanChosenSource; nothing here opens it.
QString g_chosenSource;
// Longest silence allowed from a helper: during a Call, and after End before ReapEnding kills it.
// The default is one minute.
std::chrono::milliseconds g_watchdog{60000};
// When set, replaces steady_clock::now in every time measurement made through Now.
std::function<std::chrono::steady_clock::time_point()> g_clock;
// Called with a point name ("read" before each scan piece, "cancel" before cancelling) inside the
// helper, which gets the hook as it was at fork time.
std::function<void(const QString&)> g_fault;
// Options set on each source, in the order set: every new helper sets them
// again, so they stay for the program's later sessions on the source.
std::map<QString, std::vector<std::pair<QString, QString>>> g_options;
// Helpers that were told to end and may not have yet, with the time told.
std::vector<std::pair<pid_t, std::chrono::steady_clock::time_point>> g_ending;

// What the program asks of a helper, and what a helper sends back.
enum TRequest : qint32 { rqSources, rqOpen, rqHasOption, rqWritable, rqOption, rqChoices, rqSetOption, rqFeeder, rqScan, rqCancel, rqEnd, rqOptions, rqButton };
// rpAlive comes only during a scan and only renews the caller's watchdog; rpAnswer ends a Call.
enum TReply : qint32 { rpAnswer, rpAlive };

std::chrono::steady_clock::time_point Now()
{
    return g_clock ? g_clock() : std::chrono::steady_clock::now();
}

// send with MSG_NOSIGNAL makes writing to a vanished peer fail with an error instead of raising
// SIGPIPE; partial writes loop, EINTR retries, and 0 or any other error gives false.
bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// One message: its length (4 bytes) and its bytes.
bool Send(int fd, const QByteArray& message)
{
    // The length goes as raw host-order bytes; both ends are the same program on the same machine,
    // so Receive and Call read it back unchanged. A 10-byte message travels as 4 length bytes,
    // then 10 bytes.
    const quint32 size = quint32(message.size());
    return WriteAll(fd, reinterpret_cast<const char*>(&size), sizeof size) &&
           WriteAll(fd, message.constData(), std::size_t(message.size()));
}

// A read of 0 (end of stream) gives false, which every caller takes as the other side being gone.
bool ReadAll(int fd, char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// Blocks until the whole message is in; false when the connection closes before or inside it.
bool Receive(int fd, QByteArray& message)
{
    quint32 size = 0;
    if (!ReadAll(fd, reinterpret_cast<char*>(&size), sizeof size))
        return false;
    message.resize(qsizetype(size));
    return ReadAll(fd, message.data(), size);
}

// Streams the values in order into one body; Message(qint32(rqSetOption), option, value) gives the
// kind and then two QStrings, which Serve reads back in that order.
template <typename... Values>
QByteArray Message(const Values&... values)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    (out << ... << values);
    return bytes;
}

// Sends width, height, the QImage format number, colour table and resolutions, then every scan
// line raw, padding included, so ReadImage can fill a QImage of the same format line by line.
void WriteImage(QDataStream& out, const TPicImage& pic)
{
    const QImage& img = pic.Pixels;
    out << qint32(img.width()) << qint32(img.height()) << qint32(img.format()) << img.colorTable()
        << pic.ResolutionX << pic.ResolutionY;
    for (int y = 0; y < img.height(); ++y)
        out.writeRawData(reinterpret_cast<const char*>(img.constScanLine(y)), int(img.bytesPerLine()));
}

// Rejects non-positive sizes and format numbers outside 1..NImageFormats-1 (0 is Format_Invalid);
// a short stream makes readRawData return fewer bytes and the read fails.
bool ReadImage(QDataStream& in, TPicImage& pic)
{
    qint32 width = 0, height = 0, format = 0;
    QList<QRgb> colours;
    double dpiX = 0, dpiY = 0;
    in >> width >> height >> format >> colours >> dpiX >> dpiY;
    if (in.status() != QDataStream::Ok || width <= 0 || height <= 0 || format <= 0 || format >= QImage::NImageFormats)
        return false;
    QImage img(width, height, QImage::Format(format));
    if (img.isNull())
        return false;
    img.setColorTable(colours);
    for (int y = 0; y < height; ++y)
        if (in.readRawData(reinterpret_cast<char*>(img.scanLine(y)), int(img.bytesPerLine())) != img.bytesPerLine())
            return false;
    pic = TPicImage::FromQImage(img);
    // Set after FromQImage so the sent resolutions replace whatever it gives.
    pic.ResolutionX = dpiX;
    pic.ResolutionY = dpiY;
    return true;
}

void Fault(const char* point)
{
    if (g_fault)
        g_fault(QString::fromLatin1(point));
}

// The helper's life: answers the program's requests until told to end or
// the program goes away. Never returns.
[[noreturn]] void Serve(int fd)
{
    // One device per helper process, so a hang or crash in it ends only this process.
    TSaneDevice device;
    for (;;) {
        QByteArray request;
        // The program closed its end or died. _exit skips the atexit handlers the fork inherited.
        if (!Receive(fd, request))
            ::_exit(0);
        QDataStream in(request);
        // An empty or unreadable request stays -1, falls to default and ends the helper.
        qint32 kind = -1;
        QString name, value;
        in >> kind;
        TPicError err;
        QByteArray answer;
        QDataStream out(&answer, QIODevice::WriteOnly);
        // Every answer starts with rpAnswer, then the request's own values, then the error pair
        // added below; a scan writes its error itself and never reaches that.
        out << qint32(rpAnswer);
        switch (kind) {
        case rqSources: {
            QList<TScanSource> sources;
            const bool ok = SaneSources(sources, err);
            // The count tells ScanSources how many name/description pairs to read.
            out << ok << qint32(sources.size());
            for (const TScanSource& s : sources)
                out << s.Name << s.Description;
            break;
        }
        case rqOpen:
            in >> name;
            // Source() sends the name actually opened, so a request with an empty name comes back
            // with a real one.
            out << device.Open(name, err) << device.Source();
            break;
        case rqHasOption: in >> name; out << device.HasOption(name); break;
        case rqWritable: in >> name; out << device.OptionWritable(name); break;
        case rqOption: in >> name; out << device.Option(name); break;
        case rqChoices: in >> name; out << device.OptionChoices(name); break;
        case rqSetOption:
            in >> name >> value;
            out << device.SetOption(name, value, err);
            break;
        case rqFeeder: out << device.FeederChoice(); break;
        // The field order must match the reading in TScanSession::Options.
        case rqOptions: {
            const QList<TScanOption> options = device.Options();
            out << qint32(options.size());
            for (const TScanOption& o : options)
                out << o.Name << o.Title << o.Description << o.Kind << o.Unit << o.Active << o.Settable << o.HasRange
                    << o.Min << o.Max << o.Quant << o.Choices << o.Value;
            break;
        }
        case rqButton:
            in >> name;
            out << device.PressButton(name, err);
            break;
        case rqScan: {
            // Between the pieces: the program hears that the helper lives,
            // and a cancel it sent meanwhile is taken.
            auto cancelled = [fd] {
                Fault("read");
                // The heartbeat renews the program's watchdog between pieces; a failed send means
                // the program is gone.
                if (!Send(fd, Message(qint32(rpAlive))))
                    ::_exit(0);
                pollfd p{fd, POLLIN, 0};
                // A zero timeout only checks for a waiting message, so the scan is never held up.
                if (::poll(&p, 1, 0) <= 0)
                    return false;
                QByteArray next;
                if (!Receive(fd, next))
                    ::_exit(0);
                return true;  // only a cancel comes while a scan runs
            };
            TPicImage pic;
            const TScanSession::TResult r = device.Scan(pic, err, cancelled);
            // A scan answer is result, code and text, then the image only for srPicture, with no
            // trailing error pair; TScanSession::Scan reads it in this order.
            out << qint32(r) << qint32(err.Code) << err.Text;
            if (r == TScanSession::srPicture)
                WriteImage(out, pic);
            if (!Send(fd, answer))
                ::_exit(0);
            // Only a picture keeps the helper for the next request; every other result falls
            // through to cancelling and exiting.
            if (r == TScanSession::srPicture)
                continue;
            // Told first: a backend may hang in its cancel, and this
            // process then ends with it; the session goes on in a new one.
            Fault("cancel");
            device.CancelScan();
            device.Close();
            ::_exit(0);
        }
        // rqEnd and any unknown kind close the device and end the process.
        case rqEnd:
        default:
            device.Close();
            ::_exit(0);
        }
        // The error pair goes last, after the request's values; AnswerError reads it there.
        out << qint32(err.Code) << err.Text;
        if (!Send(fd, answer))
            ::_exit(0);
    }
}

// Reaps the helpers told to end that have; one still there after the
// watchdog's time hangs in its backend and is killed.
void ReapEnding()
{
    // One time taken for all entries.
    const auto now = Now();
    std::erase_if(g_ending, [&](const auto& ending) {
        const auto& [pid, since] = ending;
        // WNOHANG returns the pid only once the child has exited, which removes the entry; a
        // running child gives 0.
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return true;
        // With a 60 s watchdog and End at t=0, a child still running at t=61 s gets SIGKILL, and
        // the blocking waitpid then reaps it so no zombie stays.
        if (now - since <= g_watchdog)
            return false;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return true;
    });
}

// Always peTwain; returns false so callers can write return Failed(...).
bool Failed(TPicError& err, const QString& text)
{
    err.Code = peTwain;
    err.Text = text;
    return false;
}

}  // namespace

// The program's side of one helper process.
class TScanHelper {
public:
    // Ends the helper without waiting for it; only Kill waits.
    ~TScanHelper() { End(); }

    bool Start(TPicError& err)
    {
        // Clears finished helpers first, so g_ending does not grow across sessions.
        ReapEnding();
        int fds[2];
        // SOCK_CLOEXEC keeps other programs the process later executes from inheriting either end.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            return Failed(err, "Die Verbindung zum Scanner kann nicht hergestellt werden.");
        // Ends (reads as closed) once the helper has closed its copies of the
        // program's descriptors: till then no lock call of the program runs.
        int closed[2];
        // The parent's read sees end of stream only when no write end is left open: after the
        // child's close_range closes its copy (or the child exits), and the parent has closed its
        // own.
        if (::pipe2(closed, O_CLOEXEC) != 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return Failed(err, "Die Verbindung zum Scanner kann nicht hergestellt werden.");
        }
        const pid_t parent = ::getpid();
        const lx::TChildStart turn;
        pid_ = ::fork();
        if (pid_ < 0) {
            for (int fd : {fds[0], fds[1], closed[0], closed[1]})
                ::close(fd);
            return Failed(err, "Die Verbindung zum Scanner kann nicht hergestellt werden.");
        }
        if (pid_ == 0) {
            // The helper keeps its end of the connection (as descriptor 3)
            // and nothing else of the program's, and ends with the program.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(0);
            ::close(fds[0]);
            // dup2 puts the connection at 3; close_range then closes every descriptor from 4 up,
            // including the pipe's write end, which frees the parent's read below. Descriptors 0
            // to 2 stay.
            if (::dup2(fds[1], 3) < 0)
                ::_exit(1);
            ::close_range(4, ~0U, 0);
            Serve(3);
        }
        ::close(fds[1]);
        ::close(closed[1]);
        char none;
        // Blocks until end of stream; EINTR retries. A child that dies early also gives end of
        // stream.
        while (::read(closed[0], &none, 1) < 0 && errno == EINTR) {
        }
        ::close(closed[0]);
        fd_ = fds[0];
        return true;
    }

    // Sends `request` and waits for the answer in short steps, asking
    // `cancelled` at each; false (the helper ended) when it stays silent
    // longer than the watchdog allows or goes away.
    bool Call(const QByteArray& request, QByteArray& answer, TPicError& err,
              const std::function<bool()>& cancelled = {})
    {
        // The silence counts from before the request: a helper that goes
        // silent at once must not find its time begun only after it did.
        auto heard = Now();
        // After Kill or Lost, fd_ is -1, so every later call fails at once as a lost connection.
        if (fd_ < 0 || !Send(fd_, request))
            return Lost(err);
        bool cancelSent = false;
        std::vector<char> buffer;
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            // A 20 ms poll means cancelled is asked, and the watchdog checked, at least that
            // often.
            const int ready = ::poll(&p, 1, 20);
            if (ready > 0) {
                char chunk[65536];
                const ssize_t n = ::read(fd_, chunk, sizeof chunk);
                // 0 is end of stream (the helper is gone); EINTR only retries.
                if (n <= 0 && !(n < 0 && errno == EINTR))
                    return Lost(err);
                if (n > 0)
                    buffer.insert(buffer.end(), chunk, chunk + n);
                // Any bytes, even part of a message, count as being heard.
                heard = Now();
                // Whole messages: an answer ends the call.
                while (buffer.size() >= 4) {
                    quint32 size = 0;
                    std::memcpy(&size, buffer.data(), 4);
                    // The message is not complete yet; wait for more bytes.
                    if (buffer.size() < 4 + std::size_t(size))
                        break;
                    QByteArray message(buffer.data() + 4, qsizetype(size));
                    buffer.erase(buffer.begin(), buffer.begin() + 4 + std::ptrdiff_t(size));
                    QDataStream in(message);
                    qint32 kind = -1;
                    in >> kind;
                    // rpAlive heartbeats are dropped here; they only renewed heard.
                    if (kind == rpAnswer) {
                        // mid(4) strips the qint32 kind, so the answer starts at the request's
                        // values.
                        answer = message.mid(4);
                        return true;
                    }
                }
            }
            // Cancel goes at most once; the call still waits for the scan's answer, which the
            // helper sends before ending.
            if (cancelled && !cancelSent && cancelled()) {
                cancelSent = true;
                if (!Send(fd_, Message(qint32(rqCancel))))
                    return Lost(err);
            }
            // With a 60 s watchdog and the last bytes at t=10 s, the check after t=70 s kills the
            // helper; Kill clears pid_, so End later does nothing.
            if (Now() - heard > g_watchdog) {
                Kill();
                return Failed(err, "Der Scanner antwortet nicht mehr; die Verbindung zu ihm wurde beendet.");
            }
        }
    }

    // Tells the helper to end, without waiting for it (it is reaped, or
    // killed when hung, later).
    void End()
    {
        // Nothing to end before Start or after Kill.
        if (pid_ <= 0)
            return;
        // The result is ignored: the helper also ends when it reads end of stream after the close.
        Send(fd_, Message(qint32(rqEnd)));
        ::close(fd_);
        fd_ = -1;
        g_ending.emplace_back(pid_, Now());
        pid_ = -1;
        ReapEnding();
    }

private:
    // Any broken send or read lands here: the helper is killed and reaped before the error is set.
    bool Lost(TPicError& err)
    {
        Kill();
        return Failed(err, "Die Verbindung zum Scanner ist abgebrochen.");
    }
    // Waits for the killed child so none stays a zombie.
    void Kill()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0)
            ::close(fd_);
        pid_ = -1;
        fd_ = -1;
    }

    // The helper's process id, -1 when none runs.
    pid_t pid_ = -1;
    // The program's end of the socket pair, -1 when none.
    int fd_ = -1;
};

void SetScanWatchdog(std::chrono::milliseconds silence)
{
    g_watchdog = silence;
}

void SetScanClock(std::function<std::chrono::steady_clock::time_point()> now)
{
    g_clock = std::move(now);
}

void SetScanHelperFault(std::function<void(const QString& point)> fault)
{
    g_fault = std::move(fault);
}

// Counts only helpers told to end that have not been reaped, not the ones sessions still use.
int RunningScanHelpers()
{
    ReapEnding();
    return int(g_ending.size());
}

QString ScanChosenSource()
{
    return g_chosenSource;
}

void SetScanChosenSource(const QString& name)
{
    g_chosenSource = name;
}

namespace {

// The answer's own error (code and text) after its values.
bool AnswerError(QDataStream& in, TPicError& err)
{
    // A code of 0 leaves err as it was, so an earlier error stays.
    qint32 code = 0;
    QString text;
    in >> code >> text;
    if (code != 0) {
        err.Code = int(code);
        err.Text = text;
    }
    return in.status() == QDataStream::Ok;
}

}  // namespace

// Uses a helper of its own just for the list; its destructor ends it on every return.
bool ScanSources(QList<TScanSource>& sources, TPicError& err)
{
    sources.clear();
    TScanHelper helper;
    QByteArray answer;
    if (!helper.Start(err) || !helper.Call(Message(qint32(rqSources)), answer, err))
        return false;
    QDataStream in(answer);
    bool ok = false;
    qint32 count = 0;
    in >> ok >> count;
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        TScanSource s;
        in >> s.Name >> s.Description;
        sources.push_back(s);
    }
    AnswerError(in, err);
    // The result is the helper's own flag; the sources are those read before any stream error.
    return ok;
}

TScanSession::TScanSession() = default;

TScanSession::~TScanSession()
{
    Close();
}

// Starts a helper when none is kept: on first use, or after a failed call or a finished scan
// dropped it. A new helper opens source_ and gets that source's remembered options again.
bool TScanSession::Ready(TPicError& err) const
{
    if (helper_)
        return true;
    auto helper = std::make_unique<TScanHelper>();
    QByteArray answer;
    if (!helper->Start(err) || !helper->Call(Message(qint32(rqOpen), source_), answer, err))
        return false;
    QDataStream in(answer);
    bool opened = false;
    QString name;
    in >> opened >> name;
    AnswerError(in, err);
    if (!opened)
        return false;
    source_ = name;  // an empty name opened the first source: the session keeps to it
    // Replayed in the order set, errors ignored; g_options[name] makes an empty entry when none
    // exists.
    for (const auto& [option, value] : g_options[name]) {
        TPicError ignored;
        helper->Call(Message(qint32(rqSetOption), option, value), answer, ignored);
    }
    // Kept only after a successful open; otherwise the unique_ptr's destructor ends the helper.
    helper_ = std::move(helper);
    return true;
}

bool TScanSession::Open(const QString& source, TPicError& err)
{
    // The previous helper ends before the new source is set.
    Close();
    source_ = source;
    if (!Ready(err))
        return false;
    open_ = true;
    return true;
}

void TScanSession::Close()
{
    // End queues the helper for reaping before the pointer is dropped.
    if (helper_)
        helper_->End();
    helper_.reset();
    open_ = false;
}

namespace {

// One question to an open session's helper; the answer stream, or none.
template <typename Read>
void Ask(const TScanSession& session, std::unique_ptr<TScanHelper>& helper, const QByteArray& request, Read read)
{
    if (!session.IsOpen() || !helper)
        return;
    QByteArray answer;
    TPicError err;
    if (!helper->Call(request, answer, err)) {
        // A failed call drops the helper; the next question starts a new one through Ready.
        helper.reset();
        return;
    }
    QDataStream in(answer);
    read(in);
}

}  // namespace

// On any failure this returns false, like a device without the option; the getters after it return
// empty values the same way.
bool TScanSession::HasOption(const QString& name) const
{
    TPicError err;
    bool has = false;
    if (open_ && Ready(err))
        Ask(*this, helper_, Message(qint32(rqHasOption), name), [&](QDataStream& in) { in >> has; });
    return has;
}

bool TScanSession::OptionWritable(const QString& name) const
{
    TPicError err;
    bool writable = false;
    if (open_ && Ready(err))
        Ask(*this, helper_, Message(qint32(rqWritable), name), [&](QDataStream& in) { in >> writable; });
    return writable;
}

QString TScanSession::Option(const QString& name) const
{
    TPicError err;
    QString value;
    if (open_ && Ready(err))
        Ask(*this, helper_, Message(qint32(rqOption), name), [&](QDataStream& in) { in >> value; });
    return value;
}

QStringList TScanSession::OptionChoices(const QString& name) const
{
    TPicError err;
    QStringList choices;
    if (open_ && Ready(err))
        Ask(*this, helper_, Message(qint32(rqChoices), name), [&](QDataStream& in) { in >> choices; });
    return choices;
}

QString TScanSession::FeederChoice() const
{
    TPicError err;
    QString feeder;
    if (open_ && Ready(err))
        Ask(*this, helper_, Message(qint32(rqFeeder)), [&](QDataStream& in) { in >> feeder; });
    return feeder;
}

QList<TScanOption> TScanSession::Options() const
{
    TPicError err;
    QList<TScanOption> options;
    if (open_ && Ready(err))
        Ask(*this, helper_, Message(qint32(rqOptions)), [&](QDataStream& in) {
            qint32 n = 0;
            in >> n;
            for (qint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
                TScanOption o;
                in >> o.Name >> o.Title >> o.Description >> o.Kind >> o.Unit >> o.Active >> o.Settable >> o.HasRange
                    >> o.Min >> o.Max >> o.Quant >> o.Choices >> o.Value;
                options << o;
            }
        });
    return options;
}

// The answer is one bool, then the error pair.
bool TScanSession::Command(const QByteArray& request, TPicError& err)
{
    if (!open_)
        return Failed(err, "Kein Scanner geöffnet.");
    if (!Ready(err))
        return false;
    QByteArray answer;
    if (!helper_->Call(request, answer, err)) {
        helper_.reset();
        return false;
    }
    QDataStream in(answer);
    bool done = false;
    in >> done;
    AnswerError(in, err);
    return done;
}

bool TScanSession::PressButton(const QString& name, TPicError& err)
{
    return Command(Message(qint32(rqButton), name), err);
}

bool TScanSession::SetOption(const QString& name, const QString& value, TPicError& err)
{
    const bool set = Command(Message(qint32(rqSetOption), name, value), err);
    if (set) {
        auto& options = g_options[source_];
        // The old entry of the same name is removed, so the newest value goes last. mode=Color,
        // resolution=300, mode=Gray leaves resolution=300 then mode=Gray, replayed in that order.
        std::erase_if(options, [&](const auto& o) { return o.first == name; });
        options.emplace_back(name, value);
    }
    return set;
}

TScanSession::TResult TScanSession::Scan(TPicImage& out, TPicError& err, const std::function<bool()>& cancelled)
{
    // Cleared first, so every failure leaves a null picture.
    out = TPicImage();
    if (!open_) {
        Failed(err, "Kein Scanner geöffnet.");
        return srFailed;
    }
    if (!Ready(err))
        return srFailed;
    QByteArray answer;
    if (!helper_->Call(Message(qint32(rqScan)), answer, err, cancelled)) {
        helper_.reset();
        return srFailed;
    }
    QDataStream in(answer);
    qint32 result = srFailed, code = 0;
    QString text;
    in >> result >> code >> text;
    if (result == srPicture) {
        if (ReadImage(in, out))
            return srPicture;
        // The stream is out of step, so the helper is dropped and the next call starts a new one.
        Failed(err, "Das Bild des Scanners ist unvollständig angekommen.");
        helper_.reset();
        return srFailed;
    }
    // The helper cancels the scan and ends; the next call starts a new one.
    helper_->End();
    helper_.reset();
    err.Code = int(code);
    err.Text = text;
    // srNoDocuments passes through; any other result is reported as srFailed.
    return result == srNoDocuments ? srNoDocuments : srFailed;
}
