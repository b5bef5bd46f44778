// TQKWAV: the RIFF reader with its six failures, the play calls through the
// sound layer (a fake player logs what it is asked to play), Silence, and
// the wave form.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "platform/os/sound.h"
#include "platform/ui/forms.h"
#include "shared/qk_wav.h"
#include "test_environment.h"

namespace {

// Screenshots go beside the test program in the build folder.
QString BuildFile(const char* name)
{
    // The directory comes from Qt's application path, so the files land next to the test binary
    // wherever the build folder is.
    return QCoreApplication::applicationDirPath() + "/" + name;
}

// Lowest byte first, as RIFF stores numbers: 22050 (0x5622) becomes the bytes 0x22, 0x56, 0, 0;
// each char keeps only the low eight bits of its shift.
std::string Le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string Le16(uint16_t v) { return {char(v), char(v >> 8)}; }
// A chunk; the declared size defaults to the body's, odd bodies get their pad byte.
std::string Chunk(const std::string& id, const std::string& body, int64_t declared = -1)
{
    // A declared size of zero or more replaces the body length, so broken chunks can claim more
    // bytes than they carry.
    std::string c = id + Le32(uint32_t(declared < 0 ? body.size() : declared)) + body;
    // The pad byte is not counted in the declared size: "abc" is declared as 3 but takes 4 bytes,
    // keeping the next chunk on an even offset.
    if (body.size() % 2)
        c += '\0';
    return c;
}
std::string Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t avg)
{
    // Sixteen body bytes: tag, channels, sample rate, average bytes per second, then block align 1
    // and 8 bits per sample.
    return Chunk("fmt ", Le16(tag) + Le16(channels) + Le32(rate) + Le32(avg) + Le16(1) + Le16(8));
}
std::string Riff(const std::string& form, const std::string& content)
{
    // The RIFF size counts the four-byte form type plus the content, but not the eight bytes of
    // "RIFF" and the size itself.
    return "RIFF" + Le32(uint32_t(4 + content.size())) + form + content;
}

// Each test gets its own temporary folder and an ownerless TQKWAV, so nothing is shared between
// tests.
struct WavFixture : ::testing::Test {
    QString Write(const std::string& bytes, const std::string& name = "t.wav")
    {
        // Files written under the same name overwrite each other; the default "t.wav" is reused
        // across the cases of one test.
        lxtest::WriteFile(dir / name, bytes);
        return QString::fromStdString((dir / name).string());
    }
    lxtest::TempDir dir;
    TQKWAV wav{nullptr};
};

TEST_F(WavFixture, ReadsFormatAndPlayTime)
{
    // 22050 bytes a second and 44100 bytes of data: two seconds; a LIST
    // chunk of odd size with its pad byte lies between fmt and data.
    QString f = Write(Riff("WAVE", Fmt(1, 1, 22050, 22050) + Chunk("LIST", "abc") +
                                       Chunk("data", std::string(44100, '\x80'))));
    // PlayTime is data size over average rate: 44100 / 22050 gives 2.0 seconds.
    wav.SetFileName(f);
    EXPECT_EQ(wav.FormatTag(), 1);
    EXPECT_EQ(wav.Channels(), 1);
    EXPECT_EQ(wav.SamplesPerSec(), 22050);
    EXPECT_EQ(wav.DataSize(), 44100);
    EXPECT_FLOAT_EQ(wav.PlayTime(), 2.0f);

    // A name that does not exist clears the values without an error.
    EXPECT_NO_THROW(wav.SetFileName(f + "x"));
    EXPECT_EQ(wav.DataSize(), 0);
    EXPECT_EQ(wav.SamplesPerSec(), 0);
    EXPECT_EQ(wav.PlayTime(), 0.0f);
}

TEST_F(WavFixture, ZeroAverageRateLeavesPlayTimeZero)
{
    // The tag and channel count are still read; with an average rate of 0 the play time stays 0
    // instead of being divided by zero.
    wav.SetFileName(Write(Riff("WAVE", Fmt(85, 2, 44100, 0) + Chunk("data", "xyzw"))));
    EXPECT_EQ(wav.FormatTag(), 85);
    EXPECT_EQ(wav.Channels(), 2);
    EXPECT_EQ(wav.DataSize(), 4);
    EXPECT_EQ(wav.PlayTime(), 0.0f);
}

TEST_F(WavFixture, ReadsAFileWrittenByPythonsWaveModule)
{
    auto out = dir / "py.wav";
    // Two channels of two-byte samples at 8000 Hz make 32000 bytes a second; the test needs
    // python3 on the path and fails at the assert without it.
    std::string cmd = "python3 -c \"import wave; w = wave.open('" + out.string() +
                      "', 'wb'); w.setnchannels(2); w.setsampwidth(2); w.setframerate(8000); "
                      "w.writeframes(bytes(64000)); w.close()\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    wav.SetFileName(QString::fromStdString(out.string()));
    EXPECT_EQ(wav.FormatTag(), 1);
    EXPECT_EQ(wav.Channels(), 2);
    EXPECT_EQ(wav.SamplesPerSec(), 8000);
    EXPECT_EQ(wav.DataSize(), 64000);
    EXPECT_FLOAT_EQ(wav.PlayTime(), 2.0f);  // 32000 bytes a second
}

struct BrokenCase {
    const char* what;
    std::string bytes;
    const char* error;
};

TEST_F(WavFixture, BrokenFilesRaiseTheLibraryTextsAndLeaveAllValuesZero)
{
    // Shared by the cases below; the fmt and data pieces are valid alone, so each case breaks only
    // one thing.
    const std::string fmt = Fmt(1, 1, 11025, 11025);
    const std::string data = Chunk("data", "abcd");
    const BrokenCase cases[] = {
        {"too short for a RIFF header", "RIF", "This is not a WAVE file."},
        {"big-endian RIFX", "RIFX" + Le32(16) + "WAVE" + fmt, "This is not a WAVE file."},
        {"other form type", Riff("AVI ", fmt + data), "This is not a WAVE file."},
        {"text file", std::string("Hallo Welt, kein Klang hier."), "This is not a WAVE file."},
        {"no fmt chunk", Riff("WAVE", data), R"(WAVE file has no \"fmt\" chunk)"},
        {"fmt cut off by the file end", Riff("WAVE", "fmt " + Le32(16) + "\x01\x00\x01\x00"),
         "Failed to read format chunk."},
        {"fmt chunk too small for its fields", Riff("WAVE", Chunk("fmt ", "\x01\x00\x01\x00") + data),
         "Failed to read format chunk."},
        {"no data chunk", Riff("WAVE", fmt + Chunk("LIST", "info")), "WAVE file has no data chunk."},
        {"data only before fmt", Riff("WAVE", data + fmt), "WAVE file has no data chunk."},
        {"data chunk past the RIFF size", Riff("WAVE", fmt) + data, "WAVE file has no data chunk."},
        {"empty data chunk", Riff("WAVE", fmt + Chunk("data", "")), "The data chunk contains no data."},
    };
    // A good file first, so each case shows the values are reset.
    QString good = Write(Riff("WAVE", fmt + data), "good.wav");
    // Loading a good file first and asserting its size of 4 proves that the zeros after the error
    // were reset, not left from before.
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        wav.SetFileName(good);
        ASSERT_EQ(wav.DataSize(), 4);
        QString f = Write(c.bytes);
        try {
            wav.SetFileName(f);
            // A non-fatal failure, so a case that does not throw is reported and the loop still
            // checks the rest.
            ADD_FAILURE() << "no error";
        } catch (const EWaveError& e) {
            EXPECT_EQ(e.Message, QString::fromLatin1(c.error));
        }
        // The failed name is kept even though every read value is cleared.
        EXPECT_EQ(wav.FileName(), f);
        EXPECT_EQ(wav.FormatTag(), 0);
        EXPECT_EQ(wav.Channels(), 0);
        EXPECT_EQ(wav.SamplesPerSec(), 0);
        EXPECT_EQ(wav.DataSize(), 0);
        EXPECT_EQ(wav.PlayTime(), 0.0f);
    }
}

TEST_F(WavFixture, UnreadableFileRaisesFailedToOpen)
{
    QString f;
    // Removing all permissions only blocks non-root users; root reads such a file anyway, so a
    // sysfs file that cannot be opened for reading is used instead, or the test is skipped.
    if (geteuid() != 0) {
        f = Write(Riff("WAVE", Fmt(1, 1, 8000, 8000) + Chunk("data", "ab")));
        std::filesystem::permissions(f.toStdString(), std::filesystem::perms::none);
    } else if (QFile::exists("/sys/bus/pci/rescan") && !QFile("/sys/bus/pci/rescan").open(QIODevice::ReadOnly)) {
        f = "/sys/bus/pci/rescan";  // write-only even for root
    } else {
        GTEST_SKIP() << "no file here that cannot be read";
    }
    try {
        wav.SetFileName(f);
        ADD_FAILURE() << "no error";
    } catch (const EWaveError& e) {
        EXPECT_EQ(e.Message, "Failed to open file.");
    }
    EXPECT_EQ(wav.DataSize(), 0);
}

TEST(QKWavFlags, FlagSetsMapToTheSystemFlags)
{
    struct {
        TwFlags flags;
        unsigned expected;
    } cases[] = {
        {{}, 0x00},
        {{SYNC}, 0x00},
        {{ASYNC}, 0x01},
        {{ASYNC, NOSTOP}, 0x11},
        {{ASYNC, NODEFAULT, LOOP}, 0x0B},
        {{SYNC, ASYNC, NODEFAULT, LOOP, NOSTOP}, 0x1B},
    };
    // Flags combine by OR: SYNC adds nothing, ASYNC gives 0x01, NOSTOP 0x10, and NODEFAULT with
    // LOOP 0x0A, as the five-flag case 0x1B confirms.
    for (const auto& c : cases)
        EXPECT_EQ(TQKWAV::SoundFlags(c.flags), c.expected);
    TQKWAV wav(nullptr);
    EXPECT_EQ(wav.SNDFlags(), TwFlags{ASYNC});
    EXPECT_EQ(wav.About_Quillkit(), "15.11.96");
    EXPECT_EQ(wav.Width(), 25);
    EXPECT_EQ(wav.Height(), 25);
    EXPECT_EQ(wav.Color(), clBlack);
}

// Plays through a fake player that logs each file and waits the seconds given.
struct WavPlayFixture : WavFixture {
    WavPlayFixture()
    {
        log = QString::fromStdString((dir / "player.log").string());
        sound = Write(Riff("WAVE", Fmt(1, 1, 8000, 8000) + Chunk("data", "ab")), "Klang.wav");
    }
    ~WavPlayFixture() override
    {
        // An empty name with no flags stops whatever still plays, and clearing the command keeps
        // later tests from using this folder's script.
        PlaySound(QString(), 0);
        SetSoundPlayerCommand({});
    }
    void UsePlayer(const char* seconds)
    {
        auto script = dir / "player.sh";
        // The script logs its first argument, the file to play, then becomes sleep: "0" ends at
        // once, "30" keeps a sound playing until it is stopped.
        lxtest::WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.toStdString() +
                                      "'\nexec sleep " + seconds + "\n");
        // Owner read, write and execute rights make the script runnable.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        SetSoundPlayerCommand({QString::fromStdString(script.string())});
    }
    QStringList Played() const
    {
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // Skipping empty parts drops the entry the trailing newline would add.
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // There is no deadline; each pass runs events for at most 10 ms before reading the log again.
    bool WaitForPlayed(qsizetype n)
    {
        // However long the player takes on a loaded machine.
        while (Played().size() < n)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return Played().size() >= n;
    }
    QString log, sound;
};

TEST_F(WavPlayFixture, SilenceMutesEveryCall)
{
    UsePlayer("0");
    wav.SetFileName(sound);
    wav.SetSilence(true);
    // With Silence every call returns false, StopWav included, and the player is never started.
    EXPECT_FALSE(wav.Play());
    EXPECT_FALSE(wav.PlayWAV(sound, {SYNC}));
    EXPECT_FALSE(wav.StartLoop(sound));
    EXPECT_FALSE(wav.StopWav());
    wav.Beep();
    EXPECT_FALSE(SoundPlaying());
    EXPECT_TRUE(Played().isEmpty());

    wav.SetSilence(false);
    // SYNC waits for the player, so the log holds the entry as soon as the call returns.
    EXPECT_TRUE(wav.PlayWAV(sound, {SYNC}));
    EXPECT_EQ(Played(), QStringList{sound});

    // Beep names no file: the default sound plays, when one is installed.
    if (DefaultSoundFile().isEmpty())
        return;
    wav.Beep();
    ASSERT_TRUE(WaitForPlayed(2));
    EXPECT_EQ(Played().last(), DefaultSoundFile());
}

TEST_F(WavPlayFixture, LoopNoStopAndStop)
{
    UsePlayer("30");
    wav.SetFileName(sound);
    ASSERT_TRUE(wav.StartLoop(sound));
    ASSERT_TRUE(WaitForPlayed(1));
    EXPECT_TRUE(SoundPlaying());
    // [ASYNC, NOSTOP] does not break into the sound that plays.
    wav.SetSNDFlags({ASYNC, NOSTOP});
    // With NOSTOP a new sound does not interrupt the looping one, so Play fails until StopWav ends
    // it.
    EXPECT_FALSE(wav.Play());
    EXPECT_TRUE(wav.StopWav());
    EXPECT_FALSE(SoundPlaying());
    EXPECT_TRUE(wav.Play());
    EXPECT_TRUE(SoundPlaying());
    EXPECT_TRUE(wav.PlayWAV(QString(), {ASYNC}));  // an empty name stops
    EXPECT_FALSE(SoundPlaying());
}

TEST_F(WavPlayFixture, MissingFilePlaysTheDefaultSoundUnlessNoDefault)
{
    UsePlayer("0");
    // NODEFAULT with a missing file gives false and starts no player at all.
    EXPECT_FALSE(wav.PlayWAV(sound + ".fehlt", {SYNC, NODEFAULT}));
    EXPECT_TRUE(Played().isEmpty());
    QString fallback = DefaultSoundFile();
    // Without NODEFAULT the outcome depends on the machine: true only when a default sound file
    // exists.
    EXPECT_EQ(wav.PlayWAV(sound + ".fehlt", {SYNC}), !fallback.isEmpty());
}

TEST_F(WavFixture, DrawsTheWaveForm)
{
    // 8-bit samples after a 44-byte header: a square wave of 0 and 255.
    std::string samples;
    // The value flips every 200 samples: 0 for samples 0 to 199, 255 for 200 to 399, so 4000
    // samples make 20 flat stretches.
    for (int i = 0; i < 4000; ++i)
        samples += (i / 200) % 2 ? '\xFF' : '\x00';
    QString f = Write(Riff("WAVE", Fmt(1, 1, 8000, 8000) + Chunk("data", samples)));
    TForm form(nullptr);
    form.SetClientWidth(220);
    form.SetClientHeight(120);
    auto* w = new TQKWAV(&form);
    w->SetParent(&form);
    // 200 by 100 at (10, 10) fits inside the 220 by 120 client area.
    w->SetBounds(10, 10, 200, 100);
    w->SetFileName(f);
    form.Show();
    // Events are processed so the control has painted before it is grabbed.
    Application->ProcessMessages();
    QImage shot = w->Handle()->grab().toImage();
    shot.save(BuildFile("qk_wav_waveform.png"));
    ASSERT_EQ(shot.size(), QSize(200, 100));
    // Red and green are counted by exact colour; the green rows also track how far the wave
    // reaches up and down.
    int red = 0, green = 0, top = 100, bottom = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            QRgb p = shot.pixel(x, y);
            if (p == qRgb(255, 0, 0))
                ++red;
            if (p == qRgb(0, 255, 0)) {
                ++green;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(green, 100);
    // Samples 0 and 255 reach from middle - height/2 to middle + 127*100/256.
    EXPECT_LE(top, 1);
    // With a middle of 50, sample 0 reaches row 0 and 127 * 100 / 256 is 49 in integer division,
    // so the lowest row is about 99; 1 and 98 leave a pixel of slack.
    EXPECT_GE(bottom, 98);
    // The corner is outside the curve, so it shows the control's Color, which defaults to clBlack.
    EXPECT_EQ(shot.pixel(199, 99), qRgb(0, 0, 0));  // background in Color
}

}  // namespace
