/*
 * Keeps an ini file in memory as a list of parsed lines, read from a Linux path derived from the
 * Windows-form name and written back whole. LoadFromDisk fills lines_ through Parse and records a
 * Stamp of the file. ChangedOnDisk compares a fresh stamp with that one, and TIniFile's
 * BeforeAccess uses it to re-read the file before each access. Each change edits lines_ and sets
 * dirty_, and UpdateFile serializes the lines, replaces the file and takes a new stamp. readError_
 * is set by loading and checked by every change, so an existing file that could not be read is
 * never replaced.
 */
#include "platform/core/ini_file.h"

#include "platform/core/drive_map.h"
#include "platform/core/error_text.h"
#include "platform/core/exceptions.h"
#include "platform/core/file_utils.h"
#include "platform/core/safe_file.h"
#include "platform/core/sys_utils.h"
#include "platform/core/win1252.h"
#include "platform/core/win_path.h"

#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <unistd.h>

namespace {

// Names match ignoring case, so "Setup" and "SETUP" are one section.
bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool HasLineBreak(const QString& s)
{
    return s.contains(u'\r') || s.contains(u'\n') || s.contains(QChar(0));
}

// When set through SetIniFileClockForTests, this replaces the coarse clock in CoarseNowNs.
int64_t (*g_uhr)() = nullptr;

// The kernel's file times come from its coarse clock.
int64_t CoarseNowNs()
{
    if (g_uhr)
        return g_uhr();
    struct timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    // Nanoseconds since the epoch, the same scale as the stamp's mtimeNs and ctimeNs, so the two
    // compare directly.
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

void SetIniFileClockForTests(int64_t (*now)()) { g_uhr = now; }

TMemIniFile::TMemIniFile(const QString& fileName) : fileName_(fileName)
{
    // With no backslash, slash or colon the name is bare and lives in the Windows folder. A failed
    // WinToLinux leaves linuxPath_ empty, which reads as a missing file and makes UpdateFile
    // throw.
    if (!fileName.contains(u'\\') && !fileName.contains(u'/') && !fileName.contains(u':'))
        linuxPath_ = WindowsFolderLinuxPath() + u'/' + fileName;
    else
        linuxPath_ = WinToLinux(fileName).value_or(QString());
    LoadFromDisk();
}

TMemIniFile::Stamp TMemIniFile::CurrentStamp() const
{
    Stamp s;
    struct stat st;
    // An empty path gives a default stamp: not existing, no error, not racy.
    if (linuxPath_.isEmpty())
        return s;
    // File times come from the kernel's coarse clock: a change made in the
    // tick read here could be followed by another in the same tick that
    // keeps every figure of the stamp. Such a stamp is marked racy.
    const int64_t nowNs = CoarseNowNs();
    if (::stat(QFile::encodeName(linuxPath_).constData(), &st) != 0) {
        // ENOENT and ENOTDIR mean the file is simply not there, giving exists false with no error.
        // Any other errno is kept so LoadFromDisk reports it.
        if (errno != ENOENT && errno != ENOTDIR)
            s.error = errno;
        return s;
    }
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctimeNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    const int64_t latest = std::max(s.mtimeNs, s.ctimeNs);
    // Whole-second times (FAT, old ext4 inodes) say nothing within their
    // second and up to two seconds on FAT.
    const bool wholeSeconds = st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0;
    // Example: with whole-second times, latest at 100 s and now at 101.5 s, 102 s > 101.5 s, so
    // the stamp is racy. With nanosecond times it is racy only when latest is at or after now,
    // meaning a change in the current tick.
    s.racy = wholeSeconds ? latest + 2000000000 > nowNs : latest >= nowNs;
    return s;
}

bool TMemIniFile::ChangedOnDisk() const
{
    // A racy stamp always counts as changed, so the file is read again until its last change is
    // old enough to tell apart. A read error also counts, so an unreadable file is tried again.
    return !readError_.isEmpty() || stamp_.racy || !CurrentStamp().SameFile(stamp_);
}

// How often a file that another program's write is replacing is looked at
// again while its name is missing, a millisecond apart.
constexpr int kMissingLooks = 5000;

void TMemIniFile::LoadFromDisk()
{
    // Every exit below leaves lines_ empty or freshly parsed and dirty_ false: unsaved changes are
    // dropped.
    lines_.clear();
    dirty_ = false;
    readError_.clear();
    // A missing file is looked at again while a write of it is under way:
    // on a file system that renames in steps (ntfs-3g) the name is missing
    // for a moment while another copy puts its new file in place, and a
    // file read as empty then would be written back without its settings.
    for (int look = 0;; ++look) {
        // On the last look a missing name or an ENOENT on open is final, and the file reads as
        // empty.
        const bool lastLook = look + 1 >= kMissingLooks;
        stamp_ = CurrentStamp();
        // A stat failure other than "not there" leaves the file empty in memory, with readError_
        // blocking every change.
        if (stamp_.error != 0) {
            readError_ = FileErrorText(stamp_.error);
            return;
        }
        if (!stamp_.exists) {
            if (linuxPath_.isEmpty() || lastLook)
                return;
            // A write that ended since the look has put its file in place.
            const bool underway = SafeWriteUnderway(linuxPath_);
            // With no write under way, one more stat catches a write that finished between the
            // first look and the folder scan. Only when that stat also misses is the file taken as
            // missing.
            if (!underway && !CurrentStamp().exists)
                return;
            // The loop waits only while a write is under way; a file that has appeared is read at
            // once on the next look.
            if (underway)
                ::usleep(1000);
            continue;
        }
        QFile file(linuxPath_);
        errno = 0;
        if (!file.open(QIODevice::ReadOnly)) {
            // The name passed stat but vanished before open, so it is treated like a missing name
            // and looked at again.
            if (errno == ENOENT && !lastLook)
                continue;  // gone between the looks: replaced meanwhile
            readError_ = FileErrorText(file, errno);
            return;
        }
        errno = 0;
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            readError_ = FileErrorText(file, errno);
            return;
        }
        Parse(bytes);
        return;
    }
}

void TMemIniFile::CheckReadable()
{
    if (readError_.isEmpty())
        return;
    // A dirty object keeps its error and throws, because re-reading would drop its unsaved
    // changes. A clean one tries one more read first.
    if (!dirty_)
        LoadFromDisk();
    if (!readError_.isEmpty())
        throw EIniFileException(QStringLiteral("Die Datei \"%1\" lässt sich nicht lesen (%2); "
                                               "sie wird nicht überschrieben")
                                    .arg(fileName_, readError_));
}

void TMemIniFile::Reload()
{
    LoadFromDisk();
}

void TMemIniFile::Parse(const QByteArray& bytes)
{
    const QString text = DecodeTextFile(bytes);
    QStringList raw = text.split(u'\n');
    // Splitting "a\nb\n" gives "a", "b", "". The trailing empty piece is dropped so no extra blank
    // line appears.
    if (!raw.isEmpty() && raw.last().isEmpty())
        raw.removeLast();  // the final line end
    // Lines before the first header stay kind 0, even when they look like key=value.
    bool inSection = false;
    for (QString t : raw) {
        if (t.endsWith(u'\r'))
            t.chop(1);
        Line line;
        line.text = t;
        const QString trimmed = t.trimmed();
        if (trimmed.startsWith(u'[')) {
            qsizetype close = trimmed.indexOf(u']');
            line.kind = 1;
            // "[Main" without ']' still names the section "Main", and "[ A ] x" names it "A".
            line.name = (close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1)).trimmed();
            inSection = true;
        } else if (inSection && !trimmed.startsWith(u';')) {
            qsizetype eq = t.indexOf(u'=');
            // A line with an empty key, or a ';' comment, stays kind 0. Example: "Path = C:\x ;
            // note" gives name "Path" and value "C:\x ; note".
            if (eq >= 0 && !t.left(eq).trimmed().isEmpty()) {
                line.kind = 2;
                line.name = t.left(eq).trimmed();
                line.value = t.mid(eq + 1).trimmed();
            }
        }
        lines_ << line;
    }
}

QByteArray TMemIniFile::Serialize() const
{
    QString text;
    // Every line, including the last, ends with CR LF, whatever line ends the file had when read.
    for (const Line& l : lines_)
        text += l.text + QStringLiteral("\r\n");
    return Win1252EncodeOrThrow(text);
}

int TMemIniFile::FindSection(const QString& section) const
{
    const QString name = section.trimmed();
    // The first header of a name wins, so keys under a later duplicate header are never read.
    for (int i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == 1 && SameName(lines_[i].name, name))
            return i;
    return -1;
}

int TMemIniFile::FindKey(int sectionLine, const QString& ident) const
{
    const QString name = ident.trimmed();
    // The scan stops at the next header, so a key is only looked for in the one section.
    for (int i = sectionLine + 1; i < lines_.size() && lines_[i].kind != 1; ++i)
        if (lines_[i].kind == 2 && SameName(lines_[i].name, name))
            return i;
    return -1;
}

QList<int> TMemIniFile::KeyLines(const QString& section) const
{
    QList<int> result;
    const int s = FindSection(section);
    if (s < 0)
        return result;
    QStringList seen;
    // Only the first line of each duplicate key is listed, matching what FindKey returns.
    for (int i = s + 1; i < lines_.size() && lines_[i].kind != 1; ++i)
        if (lines_[i].kind == 2 && !seen.contains(lines_[i].name, Qt::CaseInsensitive)) {
            seen << lines_[i].name;
            result << i;
        }
    return result;
}

int TMemIniFile::SectionEnd(int sectionLine) const
{
    int end = sectionLine + 1;
    while (end < lines_.size() && lines_[end].kind != 1)
        ++end;
    // New keys go after the last non-blank line of the section.
    while (end > sectionLine + 1 && lines_[end - 1].kind == 0 && lines_[end - 1].text.trimmed().isEmpty())
        --end;
    return end;
}

QString TMemIniFile::ReadString(const QString& section, const QString& ident, const QString& def) const
{
    BeforeAccess();
    int s = FindSection(section);
    if (s < 0)
        return def;
    int k = FindKey(s, ident);
    return k < 0 ? def : lines_[k].value;
}

int TMemIniFile::ReadInteger(const QString& section, const QString& ident, int def) const
{
    // A missing key reads as an empty string and is left to StrToIntDef, so missing and unparsable
    // values are handled alike.
    return StrToIntDef(ReadString(section, ident, QString()), def);
}

bool TMemIniFile::ReadBool(const QString& section, const QString& ident, bool def) const
{
    // def is passed as 1 or 0 so a missing key gives it back. Any non-zero integer, such as "2",
    // reads as true.
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

double TMemIniFile::ReadFloat(const QString& section, const QString& ident, double def) const
{
    const QString s = ReadString(section, ident, QString());
    double v;
    if (TryStrToFloat(s, v))
        return v;
    // A second try with '.' as the separator accepts "1.5" under a comma-separator setting.
    TFormatSettings dot = FormatSettings();
    dot.DecimalSeparator = u'.';
    return TryStrToFloat(s, v, dot) ? v : def;
}

bool TMemIniFile::SectionExists(const QString& section) const
{
    BeforeAccess();
    return FindSection(section) >= 0;
}

bool TMemIniFile::ValueExists(const QString& section, const QString& ident) const
{
    BeforeAccess();
    int s = FindSection(section);
    return s >= 0 && FindKey(s, ident) >= 0;
}

void TMemIniFile::ReadSection(const QString& section, TStringList& keys) const
{
    BeforeAccess();
    keys.BeginUpdate();
    keys.Clear();
    for (int i : KeyLines(section))
        keys.Add(lines_[i].name);
    keys.EndUpdate();
}

void TMemIniFile::ReadSections(TStringList& sections) const
{
    BeforeAccess();
    sections.BeginUpdate();
    sections.Clear();
    QStringList seen;
    for (const Line& l : lines_)
        if (l.kind == 1 && !seen.contains(l.name, Qt::CaseInsensitive)) {
            seen << l.name;
            sections.Add(l.name);
        }
    sections.EndUpdate();
}

void TMemIniFile::ReadSectionValues(const QString& section, TStringList& values) const
{
    BeforeAccess();
    values.BeginUpdate();
    values.Clear();
    for (int i : KeyLines(section))
        values.Add(lines_[i].name + u'=' + lines_[i].value);
    values.EndUpdate();
}

void TMemIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    const QString& sec = section;
    const QString& key = ident;
    // Names are refused, not trimmed: " Main" throws. A ']' would end the header early when the
    // file is parsed again.
    if (sec.isEmpty() || sec != sec.trimmed() || sec.contains(u']') || HasLineBreak(sec))
        throw EIniFileException(QStringLiteral("Ungültiger Abschnittsname \"%1\" für %2")
                                    .arg(section, fileName_));
    // A leading '[' or ';' would read back as a header or a comment, and '=' would split the key
    // differently.
    if (key.isEmpty() || key != key.trimmed() || key.contains(u'=') || key.startsWith(u'[')
        || key.startsWith(u';') || HasLineBreak(key))
        throw EIniFileException(QStringLiteral("Ungültiger Schlüssel \"%1\" für %2").arg(ident, fileName_));
    if (HasLineBreak(value))
        throw EIniFileException(QStringLiteral("Der Wert für \"%1\" enthält einen Zeilenumbruch (%2)")
                                    .arg(ident, fileName_));
    // Encoding is checked before anything changes, so text that cannot be encoded leaves lines_
    // untouched.
    for (const QString* t : {&sec, &key, &value})
        Win1252EncodeOrThrow(*t);
    // BeforeAccess comes first so the edit lands on the current file. CheckReadable then throws
    // before anything changes in an unreadable file.
    BeforeAccess();
    CheckReadable();
    Line kv;
    kv.kind = 2;
    kv.name = key;
    // text keeps the untrimmed value while value is trimmed, just as Parse would yield for that
    // line.
    kv.value = value.trimmed();
    kv.text = key + u'=' + value;
    int s = FindSection(sec);
    if (s < 0) {
        // A blank line separates the new section unless the file is empty or already ends blank.
        if (!lines_.isEmpty() && !lines_.last().text.trimmed().isEmpty())
            lines_ << Line{};
        Line header;
        header.kind = 1;
        header.name = sec;
        header.text = u'[' + sec + u']';
        lines_ << header << kv;
    } else {
        int k = FindKey(s, key);
        if (k >= 0) {
            kv.name = lines_[k].name;  // keep the key's spelling
            kv.text = kv.name + u'=' + value;
            // An unchanged line returns before Modified and AfterChange, so TIniFile does not
            // rewrite the file.
            if (lines_[k].text == kv.text)
                return;  // unchanged: no write
            lines_[k] = kv;
        } else {
            lines_.insert(SectionEnd(s), kv);
        }
    }
    Modified();
    AfterChange();
}

void TMemIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    WriteString(section, ident, IntToStr(value));
}

void TMemIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TMemIniFile::WriteFloat(const QString& section, const QString& ident, double value)
{
    WriteString(section, ident, FloatToStr(value));
}

void TMemIniFile::EraseSection(const QString& section)
{
    BeforeAccess();
    CheckReadable();
    bool changed = false;
    // Every header of the name is removed, duplicates too, with trailing blank lines and comments.
    // The search runs again after each removal because indexes shift.
    for (int s = FindSection(section); s >= 0; s = FindSection(section)) {
        int end = s + 1;
        while (end < lines_.size() && lines_[end].kind != 1)
            ++end;
        lines_.remove(s, end - s);
        changed = true;
    }
    if (changed) {
        Modified();
        AfterChange();
    }
}

void TMemIniFile::DeleteKey(const QString& section, const QString& ident)
{
    BeforeAccess();
    CheckReadable();
    int s = FindSection(section);
    if (s < 0)
        return;
    bool changed = false;
    // Every duplicate of the key is removed, but only within the first section of that name.
    for (int k = FindKey(s, ident); k >= 0; k = FindKey(s, ident)) {
        lines_.removeAt(k);
        changed = true;
    }
    if (changed) {
        Modified();
        AfterChange();
    }
}

void TMemIniFile::Modified()
{
    dirty_ = true;
}

void TMemIniFile::UpdateFile()
{
    // With nothing changed, no write happens and a missing file is not created.
    if (!dirty_)
        return;
    CheckReadable();  // changes made over an unreadable file never replace it
    if (linuxPath_.isEmpty())
        throw EIniFileException(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: "
                                               "Laufwerk nicht vorhanden").arg(fileName_));
    try {
        // A failure leaves dirty_ set, so a later UpdateFile tries the write again.
        WriteFileAtomic(linuxPath_, Serialize());
    } catch (const Exception& e) {
        throw EIniFileException(e.Message);
    }
    dirty_ = false;
    // Taking the stamp after the write means this object's own write is not seen as an outside
    // change. A racy stamp still causes a re-read on the next access.
    stamp_ = CurrentStamp();
}

TIniFile::TIniFile(const QString& fileName) : TMemIniFile(fileName) {}

TIniFile::~TIniFile()
{
    try {
        UpdateFile();
    } catch (...) {
        // A destructor must not throw; EndUpdate reports failures.
    }
}

// A clean object re-reads whenever ChangedOnDisk says the file may differ. A dirty one is only
// dirty inside an update bracket, and its pending writes are kept.
void TIniFile::BeforeAccess() const
{
    // Unsaved writes of an open update are not thrown away; a file that
    // could not be read is tried again.
    if (!dirty_ && ChangedOnDisk())
        const_cast<TIniFile*>(this)->LoadFromDisk();
}

void TIniFile::AfterChange()
{
    // Inside an update bracket a change only stays dirty, and the outermost EndUpdate writes it.
    if (updateCount_ > 0)
        return;
    try {
        UpdateFile();
    } catch (...) {
        // A failed write drops the change from memory by reloading the file, then the error goes
        // on to the caller.
        LoadFromDisk();  // keep memory equal to the file
        throw;
    }
}

void TIniFile::EndUpdate()
{
    // An EndUpdate without an open bracket does nothing. Only the one that brings the count to
    // zero writes the file.
    if (updateCount_ > 0 && --updateCount_ == 0)
        AfterChange();
}
