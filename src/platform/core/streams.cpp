/*
 * Implements byte streams with one interface: TStream builds whole-buffer reads and writes,
 * copying and read-to-end on each class's Read, Write, Seek and Size, and turns a short transfer
 * into an exception. TMemoryStream keeps its bytes in a QByteArray with its own position.
 * TFileStream opens a Windows-style name through WinToLinux and works on a QFile. A process-wide
 * fault hook lets tests fail a file read at a chosen name and position.
 */
#include "platform/core/streams.h"

#include "platform/core/error_text.h"
#include "platform/core/exceptions.h"
#include "platform/core/file_utils.h"
#include "platform/core/win_path.h"

#include <cerrno>
#include <cstring>

void TStream::ReadBuffer(void* buffer, int64_t count)
{
    // A zero count never calls Read; any shorter result, end of data included, throws.
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError(QStringLiteral("Stream-Lesefehler"));
}

void TStream::WriteBuffer(const void* buffer, int64_t count)
{
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError(QStringLiteral("Stream-Schreibfehler"));
}

// Count 0 means the whole source: it is rewound first, so its position is ignored. Copying goes in
// 64 KiB pieces through a stack buffer, e.g. 150000 bytes as 65536, 65536 and 18928; a short piece
// throws from ReadBuffer or WriteBuffer, and what was written before stays written.
int64_t TStream::CopyFrom(TStream& source, int64_t count)
{
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    int64_t done = 0;
    char buf[1 << 16];
    while (done < count) {
        int64_t n = std::min<int64_t>(count - done, sizeof buf);
        source.ReadBuffer(buf, n);
        WriteBuffer(buf, n);
        done += n;
    }
    return done;
}

QByteArray TStream::ReadAll()
{
    int64_t n = Size() - Position();
    QByteArray out;
    if (n <= 0)
        return out;
    // Sized for the expected bytes, then cut to what Read actually delivered.
    out.resize(n);
    out.resize(Read(out.data(), n));
    return out;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
    // Clamped to what lies between position and end: size 10, position 7, count 5 gives 3; a
    // position past the end, which Seek allows, gives 0 and stays where it is.
    int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, data_.size() - pos_));
    if (n > 0)
        std::memcpy(buffer, data_.constData() + pos_, n);
    pos_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    // Writing past the end grows the buffer up to the last byte written.
    if (pos_ + count > data_.size())
        data_.resize(pos_ + count);
    std::memcpy(data_.data() + pos_, buffer, count);
    pos_ += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t base = origin == soFromBeginning ? 0 : origin == soFromCurrent ? pos_ : data_.size();
    // Negative targets clamp to 0; positions beyond the end are kept.
    pos_ = std::max<int64_t>(0, base + offset);
    return pos_;
}

void TMemoryStream::SetSize(int64_t size)
{
    data_.resize(std::max<int64_t>(0, size));
    // Shrinking below the position pulls the position back to the new end.
    if (pos_ > data_.size())
        pos_ = data_.size();
}

void TMemoryStream::Clear()
{
    data_.clear();
    pos_ = 0;
}

void TMemoryStream::LoadFromFile(const QString& fileName)
{
    QByteArray bytes;
    if (!ReadFileBytes(fileName, bytes))
        throw EFOpenError(QStringLiteral("Datei \"%1\" kann nicht geöffnet werden").arg(fileName));
    // Assigned only after a successful read, so a failed load keeps the old contents and position.
    data_ = bytes;
    pos_ = 0;
}

void TMemoryStream::SaveToFile(const QString& fileName)
{
    WriteFileAtomic(fileName, data_);
}

void TMemoryStream::LoadFromStream(TStream& s)
{
    s.SetPosition(0);
    data_ = s.ReadAll();
    pos_ = 0;
}

void TMemoryStream::SaveToStream(TStream& s)
{
    // The whole buffer is written at the destination's position, whatever pos_ is, and pos_ does
    // not move.
    s.WriteBuffer(data_.constData(), data_.size());
}

TFileStream::TFileStream(const QString& fileName, int mode) : fileName_(fileName)
{
    const auto linux = WinToLinux(fileName);
    // The high byte selects creation, which truncates an existing file; otherwise the low two bits
    // choose write-only, read-write or read-only, and the first two need the file to exist.
    const bool create = (mode & 0xFF00) == fmCreate;
    QIODevice::OpenMode m;
    if (create)
        m = QIODevice::ReadWrite | QIODevice::Truncate;
    else if ((mode & 3) == fmOpenWrite)
        m = QIODevice::WriteOnly | QIODevice::ExistingOnly;
    else if ((mode & 3) == fmOpenReadWrite)
        m = QIODevice::ReadWrite | QIODevice::ExistingOnly;
    else
        m = QIODevice::ReadOnly;
    if (linux)
        file_.setFileName(*linux);
    // Cleared so FileErrorText sees only the errno this open leaves; a name with no drive mapping
    // fails without touching any file.
    errno = 0;
    if (!linux || !file_.open(m)) {
        const QString why = linux ? FileErrorText(file_, errno) : QStringLiteral("Laufwerk nicht vorhanden");
        if (create)
            throw EFCreateError(QStringLiteral("Datei \"%1\" kann nicht erstellt werden: %2").arg(fileName, why));
        throw EFOpenError(QStringLiteral("Datei \"%1\" kann nicht geöffnet werden: %2").arg(fileName, why));
    }
}

namespace {
// Test seam asked before each file read with the stream's name and position; true makes that read
// fail as an I/O error. Empty by default.
TStreamReadFault gReadFault;
}

void SetStreamReadFault(TStreamReadFault fault)
{
    gReadFault = std::move(fault);
}

int64_t TFileStream::Read(void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    const bool fault = gReadFault && gReadFault(fileName_, file_.pos());
    errno = 0;
    const int64_t n = fault ? -1 : file_.read(static_cast<char*>(buffer), count);
    // Only an error throws; a short read at the end of the file returns the smaller count.
    if (n < 0)
        throw EReadError(QStringLiteral("Fehler beim Lesen von \"%1\": %2")
                             .arg(fileName_, fault ? QStringLiteral("E/A-Fehler") : FileErrorText(file_, errno)));
    return n;
}

int64_t TFileStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    errno = 0;
    const int64_t n = file_.write(static_cast<const char*>(buffer), count);
    // Only -1 throws here; a partial write returns its count, which WriteBuffer turns into an
    // exception.
    if (n < 0)
        throw EWriteError(
            QStringLiteral("Fehler beim Schreiben von \"%1\": %2").arg(fileName_, FileErrorText(file_, errno)));
    return n;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t base = origin == soFromBeginning ? 0 : origin == soFromCurrent ? file_.pos() : file_.size();
    file_.seek(std::max<int64_t>(0, base + offset));
    // Returns the position QFile reports after the attempt, not the requested one.
    return file_.pos();
}

int64_t TFileStream::Size()
{
    return file_.size();
}

void TFileStream::SetSize(int64_t size)
{
    if (!file_.resize(size))
        throw EWriteError(QStringLiteral("Größe von \"%1\" kann nicht geändert werden").arg(fileName_));
}
