// Guards the album table dataset: browsing, editing, links, two datasets,
// indexes and ranges.
#include "bridge_fixture.h"

#include "platform/core/win_path.h"
#include "platform/dbf/engine_lock.h"
#include "storage/table_types.h"

#include <QFileInfo>

#include <filesystem>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Records the notifications a control's link receives.
class TLoggingLink : public TDataLink {
public:
    // Each notification the link receives is appended here as a short string, in arrival order, so
    // a test can compare the whole sequence at once.
    std::vector<std::string> Log;

protected:
    // Active() is read inside the notification, so opening the table logs "active" and closing it
    // logs "inactive".
    void ActiveChanged() override { Log.push_back(Active() ? "active" : "inactive"); }
    void DataSetChanged() override { Log.push_back("changed"); }
    // The distance is the number of rows the link's window moved: a move that stays inside the
    // window logs 0, and a move two rows past the bottom logs 2.
    void DataSetScrolled(int distance) override { Log.push_back("scrolled " + std::to_string(distance)); }
    void EditingChanged() override { Log.push_back(Editing() ? "editing" : "browsing"); }
    // A null field stands for a change of the whole record; otherwise the changed field's name is
    // logged.
    void RecordChanged(TField* field) override
    {
        Log.push_back(field ? "field " + field->FieldName.toStdString() : "record");
    }
    void UpdateData() override { Log.push_back("update"); }
};

class TableTest : public BridgeTest {
protected:
    // The album is built only when BILDER.DBF does not exist yet, so count is ignored for a file a
    // test made first. For example, MakeAlbum with 5 rows followed by OpenAlbum(t) still gives 5
    // rows, not 40.
    void OpenAlbum(TTable& t, int count = 40)
    {
        if (!QFileInfo::exists(Dir() + "BILDER.DBF"))
            MakeAlbum("BILDER.DBF", count);
        // The database is given in Windows form, as the program does.
        t.SetDatabaseName(*LinuxToWin(QString::fromStdString(dir.str())));
        t.SetTableName("BILDER.DBF");
        // The driver-name test maps ttDXFOX to "DXFOX", the engine's FoxPro driver.
        t.SetTableType(ttDXFOX);
        t.Open();
    }
    // Sets each buffered row of the link active in turn and reads the dataset's RecNo there. The
    // result is the record numbers in window order. The link's active row is restored afterwards,
    // so the grid's cursor ends where it started.
    std::vector<int> Rows(TTable& t, TDataLink& link)
    {
        std::vector<int> rows;
        const int saved = link.ActiveRecord();
        for (int r = 0; r < link.RecordCount(); ++r) {
            link.SetActiveRecord(r);
            rows.push_back(t.RecNo());
        }
        link.SetActiveRecord(saved);
        return rows;
    }
};

TEST_F(TableTest, AlbumTableBrowsesEditsInsertsDeletesAndCancels)
{
    TTable t;
    OpenAlbum(t);
    ASSERT_EQ(t.FieldCount(), 8);
    // Record n is named "Bild (10000 - n)": record 1 is "Bild 9999", and the index test finds
    // "Bild 9980" at record 20.
    EXPECT_EQ(t.FieldByName("NAME")->AsString(), "Bild 9999");
    EXPECT_EQ(t.FieldByName("DATUM")->AsString(), "31.01.2024");
    EXPECT_EQ(t.FieldByName("NUM")->DataType(), ftSmallint);
    EXPECT_EQ(t.FieldByName("GROESSE")->AsFloat(), 1000.0);
    EXPECT_TRUE(t.FieldByName("MARKIERT")->AsBoolean());
    EXPECT_EQ(t.RecordCount(), 40);
    int n = 0;
    // Counting by First/Next/Eof checks that the walk visits each of the 40 records once, matching
    // RecordCount.
    for (t.First(); !t.Eof(); t.Next())
        ++n;
    EXPECT_EQ(n, 40);

    t.First();
    t.Next();
    // The bookmark of record 2 lets the test come back to it after the insert and append have
    // moved the cursor.
    const TBookmark second = t.GetBookmark();
    t.Edit();
    t.FieldByName("NAME")->SetAsString("Straße in Köln");
    t.FieldByName("PREIS")->SetAsFloat(12.5);
    t.FieldByName("NOTIZ")->SetAsString("Notiz über Ärger");
    t.Post();
    // RawField reads the file bytes of record 2 from offset 1 (offset 0 holds the deletion mark)
    // for 20 bytes. The text is stored one byte per character and blank padded to the field width.
    EXPECT_EQ(RawField("BILDER.DBF", 2, 1, 20), std::string("Stra\xdf" "e in K\xf6ln      "));
    // PREIS occupies 8 bytes at offset 95 with two decimals, right aligned: 12.5 is stored as "
    // 12.50".
    EXPECT_EQ(RawField("BILDER.DBF", 2, 95, 8), "   12.50");

    t.Edit();
    t.FieldByName("NAME")->SetAsString("verworfen");
    // Cancel drops the unposted change, so the field shows the value posted before it.
    t.Cancel();
    EXPECT_EQ(t.FieldByName("NAME")->AsString(), "Straße in Köln");

    t.Last();
    // Insert after Last still adds the record at the end of the file, as RecNo 41 and the raw
    // count show.
    t.Insert();
    t.FieldByName("NAME")->SetAsString("Neues Bild");
    t.FieldByName("DATUM")->SetAsString("24.12.2024");
    t.Post();
    EXPECT_EQ(RawRecordCount("BILDER.DBF"), 41u);
    // A date entered as "dd.mm.yyyy" is stored as yyyymmdd: "24.12.2024" becomes "20241224".
    EXPECT_EQ(RawField("BILDER.DBF", 41, 103, 8), "20241224");
    EXPECT_EQ(t.RecNo(), 41);

    t.Append();
    t.FieldByName("NAME")->SetAsString("nie gespeichert");
    t.Cancel();
    EXPECT_EQ(RawRecordCount("BILDER.DBF"), 41u);  // a cancelled append leaves nothing

    t.GotoBookmark(second);
    EXPECT_EQ(t.FieldByName("NOTIZ")->AsString(), "Notiz über Ärger");
    // Delete only marks the record: byte 0 of record 2 becomes '*' and the record stays in the
    // file.
    t.Delete();
    EXPECT_EQ(RawField("BILDER.DBF", 2, 0, 1), "*");
    t.Close();
}

TEST_F(TableTest, LinkNotificationsArriveInOrderWithTheirDistances)
{
    TTable t;
    TDataSource ds(&t);
    TLoggingLink grid;
    // The link is attached before Open, so the open is the first thing logged.
    grid.SetDataSource(&ds);
    OpenAlbum(t);
    grid.SetBufferCount(10);
    // The window holds records 1 to 10. Moving to record 4 stays inside it and logs "scrolled 0".
    t.MoveBy(3);
    // The move reaches record 12, so the window becomes records 3 to 12 and logs "scrolled 2".
    t.MoveBy(8);   // two rows past the bottom
    // From record 12 the move asks for one row before record 1 and stops at record 1, two rows
    // above the window top of 3, which logs "scrolled -2".
    t.MoveBy(-12);  // back to the top and one further than the window
    t.Edit();
    t.FieldByName("PFAD")->SetAsString("C:\\x.jpg");
    t.Post();
    t.Close();
    // Between "editing" and "browsing", the whole-record and field notifications come before
    // Post's "update". The final "changed" precedes the close's "inactive".
    const std::vector<std::string> expected = {"active",      "scrolled 0", "scrolled 2",
                                               "scrolled -2", "editing",    "record",     "field PFAD",
                                               "update",     "browsing",   "changed",    "inactive"};
    EXPECT_EQ(grid.Log, expected);
}

TEST_F(TableTest, TwoDatasetsSeeEachOthersPostsAfterRefresh)
{
    TTable a, b;
    OpenAlbum(a);
    OpenAlbum(b);
    a.MoveBy(4);
    b.MoveBy(4);
    b.Edit();
    b.FieldByName("NAME")->SetAsString("von B");
    b.Post();
    // Record 5 is "Bild 9995". Dataset a keeps its buffered copy until it reads the record again.
    EXPECT_EQ(a.FieldByName("NAME")->AsString(), "Bild 9995");  // still its buffer
    a.Refresh();
    EXPECT_EQ(a.FieldByName("NAME")->AsString(), "von B");
    a.Append();
    a.FieldByName("NAME")->SetAsString("von A");
    a.Post();
    b.Refresh();
    // Dataset b sees a's appended record, giving 41 rows, once it refreshes.
    EXPECT_EQ(b.RecordCount(), 41);
    b.Last();
    EXPECT_EQ(b.FieldByName("NAME")->AsString(), "von A");
}

TEST_F(TableTest, GridWindowOfTwentyRowsAtBothEnds)
{
    TTable t;
    TDataSource ds(&t);
    TLoggingLink grid;
    grid.SetDataSource(&ds);
    // There are 50 records with a 20-row window, so the window at the top is records 1 to 20 and
    // at the bottom is records 31 to 50.
    OpenAlbum(t, 50);
    grid.SetBufferCount(20);
    std::vector<int> top;
    for (int i = 1; i <= 20; ++i)
        top.push_back(i);
    EXPECT_EQ(Rows(t, grid), top);
    t.Last();
    std::vector<int> bottom;
    for (int i = 31; i <= 50; ++i)
        bottom.push_back(i);
    EXPECT_EQ(Rows(t, grid), bottom);
    // Last puts the cursor on the window's final slot, index 19 of 20.
    EXPECT_EQ(grid.ActiveRecord(), 19);
    // Next past the last record sets Eof without moving the window.
    t.Next();
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(Rows(t, grid), bottom);
    // From record 50, the move lands on record 30, one row above the window top of 31. The window
    // therefore scrolls by -1 and starts at 30.
    t.MoveBy(-20);
    EXPECT_EQ(grid.Log.back(), "scrolled -1");
    EXPECT_EQ(Rows(t, grid).front(), 30);
    t.First();
    EXPECT_EQ(Rows(t, grid), top);
    // Prior on the first record sets Bof and leaves the cursor on record 1.
    t.Prior();
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.RecNo(), 1);
}

// The grid's first row gets a key that sorts it last: after the post the
// rows are the order's, each once, the edited one at the bottom.
TEST_F(TableTest, AFirstRowWhoseKeyMovesItLastShowsTheOrderOnce)
{
    MakeAlbum("BILDER.DBF", 5);
    {
        // The tag is built through the engine on an exclusive open. Its error text is read before
        // dbe_Close so that a failure reports the tag build's message.
        const uint16_t area = dbe_Use(File("BILDER.DBF").c_str(), "TAGS", DBE_EXCLUSIVE, DBE_TYPE_FOX);
        ASSERT_NE(area, 0);
        const bool made = dbe_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr) != 0;
        const std::string why = dbe_LastError();
        dbe_Close();
        ASSERT_TRUE(made) << why;
    }
    TTable t;
    TDataSource ds(&t);
    TLoggingLink grid;
    grid.SetDataSource(&ds);
    // The index is chosen before Open, so the window starts in NAME order.
    t.SetIndexName("NAME");
    OpenAlbum(t);
    grid.SetBufferCount(10);
    const std::vector<int> before = Rows(t, grid);
    ASSERT_EQ(before.size(), 5u);
    ASSERT_EQ(grid.ActiveRecord(), 0);
    const int first = t.RecNo();
    t.Edit();
    // "Zzz zuletzt" sorts after every "Bild ..." name, which moves the first row to the end of the
    // order.
    t.FieldByName("NAME")->SetAsString("Zzz zuletzt");
    t.Post();
    // The expected order is the old rows without the first one, followed by the edited record.
    std::vector<int> expected(before.begin() + 1, before.end());
    expected.push_back(first);
    EXPECT_EQ(Rows(t, grid), expected);
    EXPECT_EQ(t.RecNo(), first);
    t.Close();
}

TEST_F(TableTest, IndexesKeysAndRanges)
{
    MakeAlbum("BILDER.DBF", 30);
    {
        const uint16_t area = dbe_Use(File("BILDER.DBF").c_str(), "TAGS", DBE_EXCLUSIVE, DBE_TYPE_FOX);
        ASSERT_NE(area, 0);
        const bool made = dbe_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr) != 0 &&
                          dbe_IndexTag(nullptr, "NUM", "NUM", 0, 0, nullptr) != 0;
        const std::string why = dbe_LastError();
        dbe_Close();
        ASSERT_TRUE(made) << why;
    }
    TTable t;
    t.SetIndexName("NAME");
    OpenAlbum(t);
    // In NAME order the smallest name, "Bild 9970" (record 30), comes first.
    EXPECT_EQ(t.FieldByName("NAME")->AsString(), "Bild 9970");
    EXPECT_EQ(t.IndexDefs().Count(), 2);
    EXPECT_EQ(t.IndexDefs().Items(0).Name, "NAME");
    EXPECT_TRUE(t.FindKey({"Bild 9980"}));
    EXPECT_EQ(t.RecNo(), 20);
    // A failed FindKey leaves the cursor on record 20, where the previous search put it.
    EXPECT_FALSE(t.FindKey({"Bild 1"}));
    EXPECT_EQ(t.RecNo(), 20);
    // "Bild 9985x" sorts between "Bild 9985" and "Bild 9986", so the nearest key is that of record
    // 14.
    t.FindNearest({"Bild 9985x"});
    EXPECT_EQ(t.FieldByName("NAME")->AsString(), "Bild 9986");
    // The range includes both bounds. In ascending name order "Bild 9975" to "Bild 9977" are
    // records 25, 24 and 23.
    t.SetRange({"Bild 9975"}, {"Bild 9977"});
    std::vector<int> recs;
    for (t.First(); !t.Eof(); t.Next())
        recs.push_back(t.RecNo());
    EXPECT_EQ(recs, (std::vector<int>{25, 24, 23}));
    t.CancelRange();
    EXPECT_EQ(t.RecordCount(), 30);
    // Choosing the index by field name clears IndexName. In this album NUM equals the record
    // number, so key 12 finds record 12.
    t.SetIndexFieldNames("NUM");
    EXPECT_EQ(t.IndexName(), "");
    EXPECT_EQ(t.IndexFields(0)->FieldName, "NUM");
    t.First();
    EXPECT_EQ(t.RecNo(), 1);
    EXPECT_TRUE(t.FindKey({12}));  // numeric keys go through STR()
    EXPECT_EQ(t.RecNo(), 12);
    // Setting a range moves the cursor to the first record in it, and Last stops at the range's
    // upper bound.
    t.SetRange({5}, {7});
    EXPECT_EQ(t.RecNo(), 5);
    t.Last();
    EXPECT_EQ(t.RecNo(), 7);
    t.CancelRange();
    // An unknown tag name raises EDatabaseError carrying the tag's name.
    try {
        t.SetIndexName("FEHLT");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, "Index existiert nicht. Index: FEHLT");
    }
}

TEST_F(TableTest, ExpressionTagsAndMasterDetail)
{
    MakeAlbum("BILDER.DBF", 6);
    {
        const uint16_t area = dbe_Use(File("BILDER.DBF").c_str(), "TAGS", DBE_EXCLUSIVE, DBE_TYPE_FOX);
        ASSERT_NE(area, 0);
        const bool made = dbe_IndexTag(nullptr, "UNAME", "UPPER(NAME)", 0, 0, nullptr) != 0 &&
                          dbe_IndexTag(nullptr, "DATUM", "DATUM", 0, 0, nullptr) != 0 &&
                          dbe_IndexTag(nullptr, "NUM", "NUM", 0, 0, nullptr) != 0;
        const std::string why = dbe_LastError();
        dbe_Close();
        ASSERT_TRUE(made) << why;
    }
    // Details: two rows for record 2, one for record 5, by NUM.
    const uint16_t area = dbe_CreateNew(File("DETAIL.DBF").c_str(), "XXXXXXXXXX", DBE_TYPE_FOX, 2);
    ASSERT_NE(area, 0);
    dbe_CreateField("NUM", 'N', 4, 0);
    dbe_CreateField("TEXT", 'C', 10, 0);
    ASSERT_EQ(dbe_CreateExec(), 1);
    for (int32_t owner : {2, 5, 2}) {
        dbe_AppendBlank();
        dbe_Replace("NUM", DBE_REPL_LONG, &owner);
        dbe_Replace("TEXT", DBE_REPL_TEXT, "x");
    }
    dbe_IndexTag(nullptr, "NUM", "NUM", 0, 0, nullptr);
    dbe_Close();

    TTable master;
    OpenAlbum(master);
    // The tags are listed in the order they were created: UNAME, DATUM, NUM.
    ASSERT_EQ(master.IndexDefs().Count(), 3);
    const TIndexDef& upper = master.IndexDefs().Items(0);
    EXPECT_EQ(upper.Name, "UNAME");
    EXPECT_TRUE(upper.Options & ixExpression);
    EXPECT_EQ(upper.Expression, "UPPER(NAME)");
    EXPECT_EQ(upper.Fields, "");
    EXPECT_EQ(master.IndexDefs().Items(1).Fields, "DATUM");
    // The lower-case "uname" selects the UNAME tag.
    master.SetIndexName("uname");
    EXPECT_EQ(master.IndexFieldCount(), 0);  // an expression tag has no key fields
    master.First();
    // Under UPPER(NAME), the smallest of the 6 names is "BILD 9994", which is record 6.
    EXPECT_EQ(master.RecNo(), 6);  // "BILD 9994" first
    master.SetIndexName("DATUM");  // date keys search as "yyyymmdd"
    EXPECT_TRUE(master.FindKey({"31.01.2024"}));
    EXPECT_FALSE(master.FindKey({"01.02.2024"}));

    TDataSource ms(&master);
    TTable detail;
    detail.SetDatabaseName(Dir());
    detail.SetTableName("DETAIL.DBF");
    // The detail is ordered by NUM and tied to the master's NUM, so its rows are limited to those
    // matching the current master record.
    detail.SetIndexFieldNames("NUM");
    detail.SetMasterSource(&ms);
    detail.SetMasterFields("NUM");
    detail.Open();
    // Clearing the index returns the master to natural order, so First gives record 1.
    master.SetIndexName("");
    master.First();
    EXPECT_EQ(detail.RecordCount(), 0);  // the count follows the range:
    int rows = 0;
    for (detail.First(); !detail.Eof(); detail.Next())
        ++rows;
    EXPECT_EQ(rows, 0);  // nothing for record 1
    master.Next();
    rows = 0;
    for (detail.First(); !detail.Eof(); detail.Next()) {
        EXPECT_EQ(detail.FieldByName("NUM")->AsInteger(), 2);
        ++rows;
    }
    EXPECT_EQ(rows, 2);
    // Record 2 moves to record 5, whose only detail row is detail record 2.
    master.MoveBy(3);
    detail.First();
    EXPECT_EQ(detail.RecNo(), 2);
    detail.Next();
    EXPECT_TRUE(detail.Eof());
}

TEST_F(TableTest, ExclusiveTablesKeepOthersOut)
{
    TTable first, second;
    first.SetExclusive(true);
    OpenAlbum(first);
    try {
        OpenAlbum(second);
        FAIL() << "second open of an exclusive table";
    } catch (const EDatabaseError& e) {
        // The message names the table's path after "Tabelle: ", so only its start and its ending
        // are checked.
        EXPECT_TRUE(e.Message.startsWith("File Open Error.\nTabelle: "));
        EXPECT_TRUE(e.Message.endsWith("BILDER.DBF"));
    }
    // A failed open leaves the dataset inactive.
    EXPECT_FALSE(second.Active());
    // Exclusive may change only while the table is closed.
    EXPECT_THROW(first.SetExclusive(false), EDatabaseError);  // only while closed
    first.Close();
    OpenAlbum(second);
    EXPECT_TRUE(second.Active());
}

TEST(TableTypes, DriverNamesAndIndexNames)
{
    TEngineTableTypes rules;
    // ttDefault picks the driver by extension: .DBF gives DXFOX, .txt gives ASCIIDRV and .DB gives
    // PARADOX. An explicit type takes precedence over the extension, and a false last argument
    // gives an empty name.
    EXPECT_EQ(rules.DriverName(ttDefault, "BILDER.DBF", true), "DXFOX");
    EXPECT_EQ(rules.DriverName(ttDefault, "liste.txt", true), "ASCIIDRV");
    EXPECT_EQ(rules.DriverName(ttDefault, "X.DB", true), "PARADOX");
    EXPECT_EQ(rules.DriverName(ttRXNTX, "X.DBF", true), "RXNTX");
    EXPECT_EQ(rules.DriverName(ttDXFOX, "X.DBF", false), "");
    // A .dbf file counts as dBASE even under ttParadox, while ttDBase makes any file a dBASE
    // table.
    EXPECT_TRUE(rules.IsDBaseTable(ttParadox, "x.dbf"));
    EXPECT_FALSE(rules.IsDBaseTable(ttParadox, "x.db"));
    EXPECT_TRUE(rules.IsDBaseTable(ttDBase, "x.db"));

    TTable table;
    TIndexDefs defs(&table);
    defs.Add(TIndexDef{"Pfad", "C:\\Alben\\BILDER.CDX", "PFAD", "", 0});
    defs.Updated = true;
    QString file, tag;
    // A name with an extension is taken as a file name and used as both file and tag.
    rules.DecodeIndexName(ttDXFOX, "BILDER.DBF", "PFAD.IDX", defs, file, tag);
    EXPECT_EQ(file, "PFAD.IDX");
    EXPECT_EQ(tag, "PFAD.IDX");
    // A name found among the definitions yields that definition's index file and the name as the
    // tag.
    rules.DecodeIndexName(ttDXFOX, "BILDER.DBF", "Pfad", defs, file, tag);
    EXPECT_EQ(file, "C:\\Alben\\BILDER.CDX");
    EXPECT_EQ(tag, "Pfad");
    rules.DecodeIndexName(ttDBase, "BILDER.DBF", "PFAD.NDX", defs, file, tag);
    EXPECT_EQ(file, "PFAD.NDX");
    try {
        // Under ttDXFOX, a name without an extension that matches no definition raises
        // EDatabaseError.
        rules.DecodeIndexName(ttDXFOX, "BILDER.DBF", "Datum", defs, file, tag);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, "Index existiert nicht. Index: Datum");
    }
    // The own index file is the table's base name with .cdx, compared without case and regardless
    // of folder. An NDX file does not count under ttDBase.
    EXPECT_TRUE(rules.IsOwnIndexFile(ttDXFOX, "BILDER.DBF", "C:\\x\\bilder.cdx"));
    EXPECT_FALSE(rules.IsOwnIndexFile(ttDBase, "BILDER.DBF", "BILDER.NDX"));
}

// A record saved by Post is in the table file when Post returns: a process
// killed (SIGKILL) right after its Post, while it keeps the album open,
// loses neither the record nor its memo. Opened exclusively and shared,
// with the album's production index (whose keys may wait; the index is
// rebuilt at the next open).
TEST_F(TableTest, APostedRecordSurvivesTheProcessKilledRightAfter)
{
    // Each pass starts from an empty folder with a 3-record album and its NAME tag, and differs
    // only in exclusive or shared opening.
    for (const bool exclusive : {true, false}) {
        SCOPED_TRACE(exclusive ? "exclusive" : "shared");
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        MakeAlbum("BILDER.DBF", 3);
        ASSERT_NE(dbe_Use(File("BILDER.DBF").c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        ASSERT_NE(dbe_IndexTag("", "NAME", "NAME", 0, 0, ""), 0) << dbe_LastError();
        dbe_CloseAll();

        // The child writes one byte after Post returns. The parent blocks on reading that byte, so
        // the kill can only come after the Post.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            TTable t;
            t.SetExclusive(exclusive);
            OpenAlbum(t);
            t.Append();
            t.FieldByName("NAME")->SetAsString("Gesichert");
            t.FieldByName("NOTIZ")->SetAsString("Notiz über das Gesicherte");
            t.Post();
            // Goes on browsing: locks kept across calls stay kept (the
            // engine lock keeps its background thread from giving them back).
            const dbf::EngineLock browsing;
            const char c = 'p';
            if (::write(ready[1], &c, 1) != 1) std::_Exit(2);
            // The child waits until it is killed and never reaches Close or exit, so nothing
            // written after Post can help the record survive.
            for (;;) ::pause();
        }
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        // SIGKILL cannot be caught, so no handler or destructor in the child runs.
        ASSERT_EQ(::kill(writer, SIGKILL), 0);
        int status = 0;
        // Reaping the child ensures its process is gone and its open files are closed before the
        // parent reads the table.
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);

        // From the file's bytes: the record and the header count.
        EXPECT_EQ(RawRecordCount("BILDER.DBF"), 4u);
        // The new record is record 4, its name blank padded to the 20-byte field.
        EXPECT_EQ(RawField("BILDER.DBF", 4, 1, 20), "Gesichert" + std::string(11, ' '));
        TTable t;
        OpenAlbum(t);
        // The lookup goes through the NAME tag after a fresh open, so it finds the record whether
        // or not its key was written before the kill.
        t.SetIndexName("NAME");
        ASSERT_TRUE(t.FindKey({QVariant("Gesichert")}));
        EXPECT_EQ(t.FieldByName("NOTIZ")->AsString(), "Notiz über das Gesicherte");
        t.Close();
    }
}

TEST_F(TableTest, ReadOnlyTableIsOpenedReadOnlyAndRefusesEdits)
{
    MakeAlbum("BILDER.DBF", 3);
    // Only the owner's read bit is left on the file.
    std::filesystem::permissions(dir / "BILDER.DBF", std::filesystem::perms::owner_read);
    TTable t;
    OpenAlbum(t);  // opens after the read-only retry
    EXPECT_TRUE(t.Active());
    // A process that can still write the file, as a privileged user can, skips the read-only
    // checks.
    if (::access(File("BILDER.DBF").c_str(), W_OK) != 0) {
        EXPECT_FALSE(t.CanModify());
        EXPECT_THROW(t.Edit(), EDatabaseError);
    }
    t.Close();
    // Full owner permissions are restored after the test.
    std::filesystem::permissions(dir / "BILDER.DBF", std::filesystem::perms::owner_all);
}

}  // namespace
