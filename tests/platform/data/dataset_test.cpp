// Guards the dataset framework: browsing, editing, value checks, blobs, formats and link notifications.
#include "memory_dbi.h"

#include "platform/core/exceptions.h"
#include "platform/core/streams.h"
#include "platform/data/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Records every notification a link receives, in order.
class TRecordingLink : public TDataLink {
public:
    // Entries in arrival order; the tests compare whole sequences, so one extra or missing
    // notification makes them fail.
    std::vector<std::string> Log;

protected:
    // Active() is read at the moment of the call, so the entry tells which way the link went:
    // "active" on open or on attaching to an open dataset, "inactive" on close or when its source
    // is disabled.
    void ActiveChanged() override { Log.push_back(Active() ? "active" : "inactive"); }
    void DataSetChanged() override { Log.push_back("changed"); }
    // The distance is how far the link's rows moved, so a move that stays inside the window logs
    // "scrolled 0".
    void DataSetScrolled(int distance) override { Log.push_back("scrolled " + std::to_string(distance)); }
    void EditingChanged() override { Log.push_back(Editing() ? "editing" : "not editing"); }
    void LayoutChanged() override { Log.push_back("layout"); }
    // A null field marks a change of the whole record, as Edit gives; a field names the one just
    // set.
    void RecordChanged(TField* field) override
    {
        Log.push_back(field ? "record " + field->FieldName.toStdString() : "record");
    }
    // Logged when a post asks the links to write their controls' values back into the fields.
    void UpdateData() override { Log.push_back("update"); }
};

// Each test starts from fresh members: a 50-record ALBUM table in the in-memory store, a closed
// table over it, and a source bound to that table.
class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDbi(&dbi);
        dbi.AddTable("ALBUM", {"NAME:C:10", "NUM:N:4:0", "PRICE:N:8:2", "OK:L", "DAY:D", "NOTE:M"});
        // Record i has NUM i, PRICE i.50, OK "T" for odd i, day 31.01.2024 and an empty NOTE.
        // Names run from R50 down to R01, so NAME order reverses NUM order: R01 is NUM 50, R17 is
        // NUM 34.
        for (int i = 1; i <= 50; ++i) {
            char name[16];
            // i = 1 gives "R50" and i = 50 gives "R01"; the two digits make text order match
            // numeric order.
            std::snprintf(name, sizeof name, "R%02d", 51 - i);  // names run backwards
            dbi.AddRecord("ALBUM", {name, std::to_string(i), std::to_string(i) + ".50", i % 2 ? "T" : "F", "20240131"});
        }
        table.SetTableName("ALBUM");
        source.SetDataSet(&table);
    }
    // Clears the global store so no later test reaches this fixture's table.
    void TearDown() override { SetDbi(nullptr); }

    // Returns the NUM of each row the link holds, top to bottom, by making each row active in turn
    // and reading the field. The saved active row is restored, so the caller's position is
    // unchanged.
    std::vector<int> Window(TDataLink& link)
    {
        // The rows a grid shows: move the active record over the link's rows.
        std::vector<int> rows;
        const int saved = link.ActiveRecord();
        for (int r = 0; r < link.RecordCount(); ++r) {
            link.SetActiveRecord(r);
            rows.push_back(table.FieldByName("NUM")->AsInteger());
        }
        link.SetActiveRecord(saved);
        return rows;
    }

    TMemoryDbi dbi;
    TTable table;
    TDataSource source;
};

TEST_F(DataSetTest, OpensAndBrowsesWithTypedFields)
{
    table.Open();
    // Field types follow the column specs: C:10 gives a string of size 10, N:4:0 a smallint, N:8:2
    // a float, L a boolean, D a date and M a memo.
    ASSERT_EQ(table.FieldCount(), 6);
    EXPECT_EQ(table.Fields(0)->DataType(), ftString);
    EXPECT_EQ(table.Fields(0)->Size(), 10);
    // The lowercase "num" finds NUM, so lookups ignore case.
    EXPECT_EQ(table.FieldByName("num")->DataType(), ftSmallint);
    EXPECT_EQ(table.FieldByName("PRICE")->DataType(), ftFloat);
    EXPECT_EQ(table.FieldByName("OK")->DataType(), ftBoolean);
    EXPECT_EQ(table.FieldByName("DAY")->DataType(), ftDate);
    EXPECT_EQ(table.FieldByName("NOTE")->DataType(), ftMemo);
    EXPECT_TRUE(table.Bof());
    EXPECT_EQ(table.FieldByName("NAME")->AsString(), "R50");
    EXPECT_EQ(table.FieldByName("NUM")->AsInteger(), 1);
    EXPECT_DOUBLE_EQ(table.FieldByName("PRICE")->AsFloat(), 1.5);
    // Text uses a decimal comma, so 1.5 reads as "1,5".
    EXPECT_EQ(table.FieldByName("PRICE")->AsString(), "1,5");
    EXPECT_TRUE(table.FieldByName("OK")->AsBoolean());
    EXPECT_EQ(table.FieldByName("DAY")->AsString(), "31.01.2024");
    EXPECT_TRUE(table.FieldByName("NOTE")->IsNull());
    EXPECT_EQ(table.RecordCount(), 50);

    int n = 0;
    while (!table.Eof()) {
        ++n;
        // RecNo counts from 1 and follows each Next, reaching 50 before Eof.
        EXPECT_EQ(table.RecNo(), n);
        table.Next();
    }
    EXPECT_EQ(n, 50);
    table.Last();
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.FieldByName("NUM")->AsInteger(), 50);
    table.Prior();
    EXPECT_EQ(table.FieldByName("NUM")->AsInteger(), 49);
    // From record 49, a move of -100 stops at the first record after 48 steps and returns the
    // distance actually moved, -48.
    EXPECT_EQ(table.MoveBy(-100), -48);
    EXPECT_TRUE(table.Bof());
    EXPECT_THROW(table.FieldByName("NOPE"), EDatabaseError);
    try {
        table.FieldByName("NOPE");
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, "Feld 'NOPE' nicht gefunden");
    }
}

TEST_F(DataSetTest, EditPostCancelInsertAppendDelete)
{
    std::vector<std::string> events;
    // The outer lambda returns a handler that holds its name by value and the log by reference, so
    // each event gets its own label.
    auto log = [&](const char* name) { return [&events, name](TDataSet*) { events.push_back(name); }; };
    table.BeforeEdit = log("BeforeEdit");
    table.AfterEdit = log("AfterEdit");
    table.BeforePost = log("BeforePost");
    table.AfterPost = log("AfterPost");
    table.BeforeCancel = log("BeforeCancel");
    table.AfterCancel = log("AfterCancel");
    table.BeforeInsert = log("BeforeInsert");
    table.AfterInsert = log("AfterInsert");
    // OnNewRecord fills in defaults for Insert and Append, which is why NUM reads 999 after
    // Insert.
    table.OnNewRecord = [&](TDataSet* ds) { ds->FieldByName("NUM")->SetAsInteger(999); };
    table.Open();

    // Setting a field outside edit or insert state is refused.
    EXPECT_THROW(table.FieldByName("NAME")->SetAsString("x"), EDatabaseError);  // not editing
    table.Edit();
    EXPECT_EQ(table.State(), dsEdit);
    table.FieldByName("NAME")->SetAsString("Müller €");
    EXPECT_TRUE(table.Modified());
    table.Post();
    EXPECT_EQ(table.State(), dsBrowse);
    // NAME sits at bytes 1 to 10 of the stored record, in Windows-1252 and padded with spaces.
    // "Müller €" has 8 characters: ü becomes 0xFC, € becomes 0x80, and two spaces fill the width.
    EXPECT_EQ(dbi.TableOf("ALBUM").records[0].substr(1, 10), std::string("M\xfcller \x80  "));

    table.Edit();
    table.FieldByName("NAME")->SetAsString("Weg");
    table.Cancel();
    EXPECT_EQ(table.FieldByName("NAME")->AsString(), "Müller €");

    // A character Windows-1252 cannot hold is an error naming the text, not a "?".
    table.Edit();
    try {
        table.FieldByName("NAME")->SetAsString("Ωmega");
        FAIL() << "no error";
    } catch (const EEncodingError& e) {
        EXPECT_TRUE(e.Message.contains("Ωmega"));
    }
    table.Cancel();

    table.Next();
    // The insert starts from record 2. After Post the store has 51 records and the new record
    // reports RecNo 51.
    table.Insert();
    EXPECT_EQ(table.State(), dsInsert);
    EXPECT_EQ(table.FieldByName("NUM")->AsInteger(), 999);
    table.FieldByName("NAME")->SetAsString("NEU");
    table.Post();
    EXPECT_EQ(dbi.TableOf("ALBUM").records.size(), 51u);
    EXPECT_EQ(table.FieldByName("NAME")->AsString(), "NEU");
    EXPECT_EQ(table.RecNo(), 51);

    table.Append();
    table.FieldByName("NAME")->SetAsString("ENDE");
    // Cancelling an append writes nothing, so the count stays 51.
    table.Cancel();
    EXPECT_EQ(dbi.TableOf("ALBUM").records.size(), 51u);

    table.First();
    // Deleting the first record (NUM 1) leaves the cursor on NUM 2. No delete handler is set, so
    // the event list has no entry for it.
    table.Delete();
    EXPECT_EQ(dbi.TableOf("ALBUM").records.size(), 50u);
    EXPECT_EQ(table.FieldByName("NUM")->AsInteger(), 2);

    // Browse mode after a modified edit posts; an unmodified one cancels.
    table.Edit();
    table.FieldByName("NUM")->SetAsInteger(7);
    // Next posts the modified edit by itself, which adds the last BeforePost/AfterPost pair.
    table.Next();
    EXPECT_EQ(table.State(), dsBrowse);
    table.Prior();
    EXPECT_EQ(table.FieldByName("NUM")->AsInteger(), 7);

    // In order: the post of "Müller €", the cancel of "Weg", the cancel after the encoding error,
    // insert and post, append and cancel, and the post made by Next.
    const std::vector<std::string> expected = {"BeforeEdit",   "AfterEdit",   "BeforePost",  "AfterPost",
                                               "BeforeEdit",   "AfterEdit",   "BeforeCancel", "AfterCancel",
                                               "BeforeEdit",   "AfterEdit",   "BeforeCancel", "AfterCancel",
                                               "BeforeInsert", "AfterInsert", "BeforePost",  "AfterPost",
                                               "BeforeInsert", "AfterInsert", "BeforeCancel", "AfterCancel",
                                               "BeforeEdit",   "AfterEdit",   "BeforePost",  "AfterPost"};
    EXPECT_EQ(events, expected);
}

TEST_F(DataSetTest, ValuesThatDoNotFitAreRefused)
{
    table.Open();
    table.Edit();
    // 40000 needs five digits where N:4:0 holds four, and "abc" is no number.
    EXPECT_THROW(table.FieldByName("NUM")->SetAsInteger(40000), EDatabaseError);
    EXPECT_THROW(table.FieldByName("NUM")->SetAsString("abc"), EDatabaseError);
    EXPECT_THROW(table.FieldByName("PRICE")->SetAsFloat(123456789.0), EDatabaseError);  // wider than N(8,2)
    // An empty text clears a date to null instead of failing.
    table.FieldByName("DAY")->SetAsString("");
    EXPECT_TRUE(table.FieldByName("DAY")->IsNull());
    // 2024 is a leap year, so 29 February is accepted while 30 February is refused.
    table.FieldByName("DAY")->SetAsString("29.02.2024");
    EXPECT_EQ(table.FieldByName("DAY")->AsString(), "29.02.2024");
    EXPECT_THROW(table.FieldByName("DAY")->SetAsString("30.02.2024"), EDatabaseError);
    table.Cancel();
}

TEST_F(DataSetTest, BlobsAreBinarySafe)
{
    table.Open();
    // The length argument keeps the embedded zero bytes and 0xFF, which a C string would cut off
    // at the first zero.
    QByteArray bytes("a\0b\xff\x00z", 6);
    table.Edit();
    static_cast<TBlobField*>(table.FieldByName("NOTE"))->SetAsBytes(bytes);
    table.Post();
    // Moving away and back rereads the record from the store, so the comparison checks what was
    // written rather than the edit buffer.
    table.Next();
    table.Prior();
    EXPECT_EQ(static_cast<TBlobField*>(table.FieldByName("NOTE"))->AsBytes(), bytes);
    table.Edit();
    table.FieldByName("NOTE")->SetAsString("Grüße");
    table.Post();
    EXPECT_EQ(table.FieldByName("NOTE")->AsString(), "Grüße");
    // "Grüße" is stored in Windows-1252, with ü as 0xFC and ß as 0xDF. The literal is split so
    // that "\xdf" and "e" are not read as the one hex escape \xdfe.
    EXPECT_EQ(dbi.TableOf("ALBUM").blobs.back(), QByteArray("Gr\xfc\xdf" "e"));

    // Streams carry the bytes unchanged both ways.
    TMemoryStream in;
    in.Write(bytes.constData(), bytes.size());
    // Rewinds the stream so LoadFromStream reads from the first byte.
    in.SetPosition(0);
    auto* note = static_cast<TBlobField*>(table.FieldByName("NOTE"));
    table.Edit();
    note->LoadFromStream(in);
    table.Post();
    TMemoryStream out;
    note->SaveToStream(out);
    EXPECT_EQ(out.Bytes(), bytes);
    EXPECT_EQ(note->BlobSize(), 6);
    // A memo shows a fixed placeholder instead of its content.
    EXPECT_EQ(note->DisplayText(), "(MEMO)");
}

TEST_F(DataSetTest, DisplayAndEditFormats)
{
    table.Open();
    auto* price = static_cast<TFloatField*>(table.FieldByName("PRICE"));
    auto* day = static_cast<TDateField*>(table.FieldByName("DAY"));
    EXPECT_EQ(price->DisplayText(), "1,5");
    // DisplayFormat shapes DisplayText and EditFormat shapes Text, both with German separators:
    // 1.5 shows as "1,50" under "#,##0.00" and as "1,5" under "0.0".
    price->DisplayFormat = "#,##0.00";
    price->EditFormat = "0.0";
    EXPECT_EQ(price->DisplayText(), "1,50");
    EXPECT_EQ(price->Text(), "1,5");
    day->DisplayFormat = "d. mmmm yyyy";
    // "mmmm" gives the German month name.
    EXPECT_EQ(day->DisplayText(), "31. Januar 2024");
    EXPECT_EQ(day->Text(), "31.01.2024");
    EXPECT_EQ(table.FieldByName("OK")->DisplayText(), "True");
    // The texts for true and false are split at ';'. AsString then returns them, and SetAsString
    // accepts them regardless of case, as "falsch" shows.
    static_cast<TBooleanField*>(table.FieldByName("OK"))->SetDisplayValues("Wahr;Falsch");
    EXPECT_EQ(table.FieldByName("OK")->AsString(), "Wahr");
    table.Edit();
    table.FieldByName("OK")->SetAsString("falsch");
    EXPECT_FALSE(table.FieldByName("OK")->AsBoolean());
    EXPECT_THROW(table.FieldByName("OK")->SetAsString("vielleicht"), EDatabaseError);
    // SetText parses the decimal comma: "1234,5" becomes 1234.5.
    table.FieldByName("PRICE")->SetText("1234,5");
    EXPECT_DOUBLE_EQ(price->AsFloat(), 1234.5);
    table.Cancel();
    // The display width comes from the column size; strings align left and numbers align right.
    EXPECT_EQ(table.FieldByName("NAME")->DisplayWidth(), 10);
    EXPECT_EQ(table.FieldByName("NAME")->Alignment(), kFieldAlignLeft);
    EXPECT_EQ(price->Alignment(), kFieldAlignRight);
}

TEST_F(DataSetTest, LinkNotificationsArriveInOrder)
{
    TRecordingLink link;
    link.SetDataSource(&source);
    std::vector<std::string> sourceLog;
    // State() is logged as a number; the sequence 1, 2, 1, 0 follows open, edit, post and close.
    source.OnStateChange = [&](TDataSource* s) { sourceLog.push_back("state " + std::to_string(s->State())); };
    table.Open();
    table.Next();
    table.Edit();
    table.FieldByName("NAME")->SetAsString("X");
    table.Post();
    // The count so far, used to show that nothing arrives while controls are disabled.
    const size_t before = link.Log.size();
    // Disabling nests: two calls need two EnableControls, and only the last one notifies, with a
    // single "changed" for both moves.
    table.DisableControls();
    table.DisableControls();
    table.Next();
    table.Next();
    table.EnableControls();
    EXPECT_EQ(link.Log.size(), before);  // nothing while disabled, until the last enable
    table.EnableControls();
    EXPECT_EQ(link.Log.size(), before + 1);
    table.Close();
    // Open gives "active" and Next "scrolled 1". Edit gives "editing" and a whole-record "record",
    // SetAsString "record NAME". Post gives "update", "not editing" and "changed". The last
    // EnableControls adds "changed" and Close "inactive".
    const std::vector<std::string> expected = {
        "active", "scrolled 1", "editing", "record", "record NAME", "update", "not editing", "changed",
        "changed", "inactive"};
    EXPECT_EQ(link.Log, expected);
    EXPECT_EQ(sourceLog, (std::vector<std::string>{"state 1", "state 2", "state 1", "state 0"}));
}

TEST_F(DataSetTest, FieldDataLinkFollowsItsFieldAndWritesBackBeforePost)
{
    TFieldDataLink edit;
    std::string shown;
    QString typed;
    int changes = 0, editingChanges = 0;
    edit.OnDataChange = [&] {
        ++changes;
        shown = edit.Field() ? edit.Field()->AsString().toStdString() : "";
    };
    edit.OnEditingChange = [&] { ++editingChanges; };
    edit.OnUpdateData = [&] { edit.Field()->SetAsString(typed); };
    // A field link names its field before the dataset is open; Field() stays null until Open
    // resolves the name.
    edit.SetFieldName("NAME");
    edit.SetDataSource(&source);
    EXPECT_EQ(edit.Field(), nullptr);
    table.Open();
    ASSERT_EQ(edit.Field(), table.FieldByName("NAME"));
    EXPECT_EQ(shown, "R50");
    table.Next();
    EXPECT_EQ(shown, "R49");
    const int before = changes;
    table.Edit();
    // Only changes to NAME reach this control; the one OnDataChange call comes from Edit's
    // whole-record change.
    table.FieldByName("NUM")->SetAsInteger(5);  // another field: no refresh of this control
    EXPECT_EQ(changes, before + 1);             // only the record change of Edit
    EXPECT_EQ(editingChanges, 1);
    typed = "getippt";
    // Marks the control modified, so Post calls OnUpdateData and "getippt" goes into the field
    // before the record is stored. records[1] is the second record, where the cursor stands.
    edit.Modified();
    table.Post();  // the control's text reaches the field before the record is written
    EXPECT_EQ(table.FieldByName("NAME")->AsString(), "getippt");
    EXPECT_EQ(dbi.TableOf("ALBUM").records[1].substr(1, 7), "getippt");
    // Two changes: one on entering edit and one on leaving it at Post.
    EXPECT_EQ(editingChanges, 2);

    // AutoEdit: a control's edit puts the dataset in edit state; without it not.
    EXPECT_TRUE(edit.Edit());
    EXPECT_EQ(table.State(), dsEdit);
    table.Cancel();
    source.AutoEdit = false;
    EXPECT_FALSE(edit.Edit());
    EXPECT_EQ(table.State(), dsBrowse);
    // A read-only field makes CanModify false for its control.
    edit.Field()->SetReadOnly(true);
    EXPECT_FALSE(edit.CanModify());
    table.Close();
    // Close drops the link's field pointer.
    EXPECT_EQ(edit.Field(), nullptr);
}

TEST_F(DataSetTest, GridWindowOfTwentyRowsScrollsAtBothEnds)
{
    TRecordingLink grid;
    grid.SetDataSource(&source);
    table.Open();
    // The grid's buffer count becomes the dataset's, so the window holds NUM 1 to 20.
    grid.SetBufferCount(20);
    EXPECT_EQ(table.BufferCount(), 20);
    EXPECT_EQ(grid.RecordCount(), 20);
    EXPECT_EQ(Window(grid).front(), 1);
    EXPECT_EQ(Window(grid).back(), 20);

    grid.Log.clear();
    for (int i = 0; i < 19; ++i)
        table.Next();  // inside the window: no scrolling of rows
    // The 19 moves bring the active record down to the bottom row, index 19, each one logging
    // "scrolled 0".
    EXPECT_EQ(grid.ActiveRecord(), 19);
    EXPECT_EQ(grid.Log.back(), "scrolled 0");
    // One more move past the bottom row shifts the window by one, to rows 2 to 21.
    table.Next();  // past the bottom row: the window moves by one
    EXPECT_EQ(grid.Log.back(), "scrolled 1");
    EXPECT_EQ(grid.ActiveRecord(), 19);
    EXPECT_EQ(Window(grid).front(), 2);
    EXPECT_EQ(Window(grid).back(), 21);
    // From the bottom row, a move of 5 shifts the window by five, to rows 7 to 26.
    table.MoveBy(5);
    EXPECT_EQ(grid.Log.back(), "scrolled 5");
    EXPECT_EQ(Window(grid).back(), 26);

    // A jump to the end refills the window and is logged as "changed", not as a scroll. The rows
    // become 31 to 50, with the last record on the bottom row.
    table.Last();
    EXPECT_EQ(grid.Log.back(), "changed");
    EXPECT_EQ(Window(grid).front(), 31);
    EXPECT_EQ(Window(grid).back(), 50);
    EXPECT_EQ(grid.ActiveRecord(), 19);
    // Next on the last record sets Eof and stays on NUM 50.
    table.Next();
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.FieldByName("NUM")->AsInteger(), 50);
    // Going 19 back from the bottom row reaches the top row, NUM 31. One more Prior scrolls by -1
    // and shows rows 30 to 49.
    table.MoveBy(-19);
    EXPECT_EQ(grid.ActiveRecord(), 0);
    table.Prior();
    EXPECT_EQ(grid.Log.back(), "scrolled -1");
    EXPECT_EQ(Window(grid).front(), 30);

    // First refills rows 1 to 20; a Prior there only sets Bof.
    table.First();
    EXPECT_EQ(Window(grid), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    table.Prior();
    EXPECT_TRUE(table.Bof());
    EXPECT_EQ(grid.ActiveRecord(), 0);

    // A single-row link on the same dataset follows the active record.
    TDataSource second(&table);
    TRecordingLink edit;
    edit.SetDataSource(&second);
    table.MoveBy(25);
    EXPECT_EQ(edit.Log.back(), "scrolled 25");
    EXPECT_EQ(edit.ActiveRecord(), 0);
    EXPECT_EQ(table.FieldByName("NUM")->AsInteger(), 26);
}

TEST_F(DataSetTest, TwoDatasetsSeeEachOthersPostsAfterRefresh)
{
    TTable other;
    other.SetTableName("ALBUM");
    table.Open();
    other.Open();
    other.Edit();
    other.FieldByName("NAME")->SetAsString("ANDERS");
    other.Post();
    // The other dataset's post reaches the store, but this table keeps its buffered R50 until
    // Refresh rereads it.
    EXPECT_EQ(table.FieldByName("NAME")->AsString(), "R50");
    table.Refresh();
    EXPECT_EQ(table.FieldByName("NAME")->AsString(), "ANDERS");
}

TEST_F(DataSetTest, BookmarksAndFilter)
{
    table.Open();
    // From record 1, nine moves reach record 10, whose bookmark here is 10.
    table.MoveBy(9);
    const TBookmark mark = table.GetBookmark();
    EXPECT_EQ(mark, 10u);
    table.Last();
    table.GotoBookmark(mark);
    EXPECT_EQ(table.FieldByName("NUM")->AsInteger(), 10);
    std::vector<uint8_t> raw(table.RecordSize());
    // GetCurrentRecord copies the raw record buffer, which equals stored record index 9, the
    // tenth.
    ASSERT_TRUE(table.GetCurrentRecord(raw.data()));
    EXPECT_EQ(std::string(raw.begin(), raw.end()), dbi.TableOf("ALBUM").records[9]);
    EXPECT_LT(table.CompareBookmarks(3, mark), 0);
    EXPECT_EQ(table.CompareBookmarks(mark, mark), 0);
    EXPECT_TRUE(table.BookmarkValid(mark));
    // There is no record 99 among the 50.
    EXPECT_FALSE(table.BookmarkValid(99));

    // With the filter on, only NUM 10, 20, 30, 40 and 50 are visited, and Prior from 50 skips
    // straight to 40.
    table.OnFilterRecord = [](TDataSet* ds, bool& accept) { accept = ds->FieldByName("NUM")->AsInteger() % 10 == 0; };
    table.SetFiltered(true);
    std::vector<int> seen;
    for (table.First(); !table.Eof(); table.Next())
        seen.push_back(table.FieldByName("NUM")->AsInteger());
    EXPECT_EQ(seen, (std::vector<int>{10, 20, 30, 40, 50}));
    table.Last();
    table.Prior();
    EXPECT_EQ(table.FieldByName("NUM")->AsInteger(), 40);
}

TEST_F(DataSetTest, CalculatedFieldsAndFieldOrder)
{
    auto* calc = new TStringField(20);
    calc->FieldName = "LABEL";
    calc->FieldKind = fkCalculated;
    calc->SetDataSet(&table);
    auto* num = new TSmallintField();
    num->FieldName = "NUM";
    // Fields set up before Open are persistent: the dataset uses them instead of making one per
    // column, so only LABEL and NUM exist.
    num->SetDataSet(&table);
    // OnCalcFields runs for each record read, so LABEL follows NUM: "Nr. 1", then "Nr. 2".
    table.OnCalcFields = [](TDataSet* ds) {
        ds->FieldByName("LABEL")->SetAsString("Nr. " + ds->FieldByName("NUM")->AsString());
    };
    table.Open();
    EXPECT_EQ(table.FieldCount(), 2);  // persistent fields only
    EXPECT_EQ(table.FieldByName("LABEL")->AsString(), "Nr. 1");
    table.Next();
    EXPECT_EQ(table.FieldByName("LABEL")->AsString(), "Nr. 2");
    TDataSource second(&table);
    TRecordingLink grid;
    grid.SetDataSource(&second);
    // Moving NUM to index 0 shifts LABEL to index 1 and tells links "layout"; hiding LABEL sends
    // the second "layout".
    num->SetIndex(0);
    EXPECT_EQ(table.Fields(0), num);
    EXPECT_EQ(calc->Index(), 1);
    calc->SetVisible(false);
    // "active" comes from attaching to a dataset that is already open.
    EXPECT_EQ(grid.Log, (std::vector<std::string>{"active", "layout", "layout"}));
    second.SetEnabled(false);  // a disabled source tells its links the dataset is gone
    EXPECT_EQ(grid.Log.back(), "inactive");
    // While the source is disabled, moves are not passed on, so the last entry stays "inactive".
    table.Next();
    EXPECT_EQ(grid.Log.back(), "inactive");
    second.SetEnabled(true);
    EXPECT_EQ(grid.Log.back(), "active");
    table.Close();
    EXPECT_EQ(table.FieldCount(), 2);  // persistent fields survive closing
}

TEST_F(DataSetTest, DefaultFieldsTellFieldsTheDatasetMadeFromThoseTheProgramDefined)
{
    table.Open();
    // Fields made at Open from the table's columns count as default fields.
    EXPECT_TRUE(table.DefaultFields());
    table.Close();
    auto* num = new TSmallintField();
    num->FieldName = "NUM";
    num->SetDataSet(&table);
    table.Open();
    // Once one field is defined by the program, DefaultFields turns false.
    EXPECT_FALSE(table.DefaultFields());
}

// A field asks the controls that show it for the focus: only links of that
// field are asked, and the first whose control takes the focus ends it.
TEST_F(DataSetTest, FocusControlAsksTheLinksOfTheFieldUntilOneTakesTheFocus)
{
    table.Open();
    std::vector<std::string> asked;
    struct Link {
        TFieldDataLink link;
        bool takes;
    };
    // Only the third link's control takes the focus.
    Link links[] = {{{}, false}, {{}, false}, {{}, true}};
    const char* fields[] = {"NUM", "NAME", "NAME"};
    const char* names[] = {"num", "name cannot", "name takes"};
    for (int i = 0; i < 3; ++i) {
        links[i].link.SetDataSource(&source);
        links[i].link.SetFieldName(fields[i]);
        // Each handler logs its name and returns whether its control takes the focus.
        links[i].link.OnFocusControl = [&asked, &links, &names, i] {
            asked.push_back(names[i]);
            return links[i].takes;
        };
    }
    table.FieldByName("NAME")->FocusControl();
    // The NUM link is not asked. The first NAME link declines, and the second takes the focus and
    // ends the search.
    EXPECT_EQ(asked, (std::vector<std::string>{"name cannot", "name takes"}));
    asked.clear();
    table.FieldByName("PRICE")->FocusControl();  // no control shows it
    EXPECT_TRUE(asked.empty());
    // While controls are disabled, no link is asked.
    table.DisableControls();
    table.FieldByName("NUM")->FocusControl();
    EXPECT_TRUE(asked.empty());
    table.EnableControls();
    for (Link& l : links)
        l.link.SetDataSource(nullptr);
}

TEST_F(DataSetTest, IndexKeysAndRanges)
{
    // Update opens a cursor of its own while the table is closed and closes it again, so no cursor
    // is left open and the table stays inactive.
    table.IndexDefs().Update();  // read through a cursor of its own while closed
    EXPECT_EQ(table.IndexDefs().Count(), 6);
    EXPECT_EQ(dbi.OpenCursors(), 0);
    EXPECT_FALSE(table.Active());
    table.SetIndexName("NAME");
    table.Open();
    // In NAME order the first record is R01, which is NUM 50.
    EXPECT_EQ(table.FieldByName("NAME")->AsString(), "R01");
    EXPECT_EQ(table.IndexFieldCount(), 1);
    EXPECT_EQ(table.IndexFields(0)->FieldName, "NAME");
    EXPECT_TRUE(table.FindKey({"R17"}));
    EXPECT_EQ(table.FieldByName("NUM")->AsInteger(), 34);
    // A failed FindKey for R99 leaves the cursor where it was, on NUM 34 (R17).
    EXPECT_FALSE(table.FindKey({"R99"}));
    EXPECT_EQ(table.FieldByName("NUM")->AsInteger(), 34);  // stays on its record
    // FindNearest goes to the first key not less than "R2", which in text order is "R20".
    table.FindNearest({"R2"});
    EXPECT_EQ(table.FieldByName("NAME")->AsString(), "R20");

    table.SetKey();
    EXPECT_EQ(table.State(), dsSetKey);
    // SetKey puts the dataset into key state. Setting NAME to R05 and calling GotoKey lands on NUM
    // 46 and returns to browse.
    table.FieldByName("NAME")->SetAsString("R05");
    EXPECT_TRUE(table.GotoKey());
    EXPECT_EQ(table.State(), dsBrowse);
    EXPECT_EQ(table.FieldByName("NUM")->AsInteger(), 46);

    // Both range bounds are inclusive: R10 to R12 gives three records, and CancelRange restores
    // all 50.
    table.SetRange({"R10"}, {"R12"});
    std::vector<std::string> names;
    for (table.First(); !table.Eof(); table.Next())
        names.push_back(table.FieldByName("NAME")->AsString().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"R10", "R11", "R12"}));
    table.CancelRange();
    EXPECT_EQ(table.RecordCount(), 50);

    // IndexName and IndexFieldNames exclude each other: setting one clears the other.
    table.SetIndexFieldNames("NUM");
    EXPECT_EQ(table.IndexName(), "");
    EXPECT_EQ(table.IndexFieldNames(), "NUM");
    table.SetIndexName("");
    EXPECT_EQ(table.IndexFieldNames(), "");
    EXPECT_EQ(table.IndexDefs().Count(), 6);
    // IndexOf ignores case; the definition at position 2 covers PRICE.
    EXPECT_EQ(table.IndexDefs().IndexOf("price"), 2);
    EXPECT_EQ(table.IndexDefs().Items(2).Fields, "PRICE");
}

TEST_F(DataSetTest, MasterDetailAndCircularLinks)
{
    dbi.AddTable("DETAIL", {"OWNER:C:10", "TEXT:C:10"});
    // R50 owns two detail rows and R49 owns one.
    for (const char* owner : {"R50", "R49", "R50"})
        dbi.AddRecord("DETAIL", {owner, "x"});
    TTable detail;
    detail.SetTableName("DETAIL");
    detail.SetIndexName("OWNER");
    // The detail follows the master's NAME through its OWNER index: 2 rows at R50, then 1 row
    // after Next reaches R49.
    detail.SetMasterSource(&source);
    detail.SetMasterFields("NAME");
    table.Open();
    detail.Open();
    EXPECT_EQ(detail.RecordCount(), 2);
    table.Next();
    EXPECT_EQ(detail.RecordCount(), 1);
    EXPECT_EQ(detail.FieldByName("OWNER")->AsString(), "R49");

    TDataSource detailSource(&detail);
    try {
        // Using the table's own detail as its master would close a loop, so the call is refused.
        table.SetMasterSource(&detailSource);
        FAIL() << "circular link accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, "Zirkuläre Datenverbindungen sind nicht erlaubt");
    }
}

TEST_F(DataSetTest, OpenErrors)
{
    TTable t;
    try {
        t.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, "Eigenschaft TableName fehlt");
    }
    t.SetTableName("FEHLT");
    // Opening a missing table fails, leaves the table inactive and leaves no cursor open.
    EXPECT_THROW(t.Open(), EDatabaseError);
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(dbi.OpenCursors(), 0);

    table.SetReadOnly(true);
    table.Open();
    EXPECT_FALSE(table.CanModify());
    EXPECT_THROW(table.Edit(), EDatabaseError);
    // ReadOnly can be changed only while the table is closed.
    EXPECT_THROW(table.SetReadOnly(false), EDatabaseError);  // only while closed
    table.Close();

    // A table that opens only read-only is opened so on the second try.
    table.SetReadOnly(false);
    // The store refuses a writable open of this table. Open then retries read-only, making two
    // DbiOpenTable calls, and the table refuses changes.
    dbi.TableOf("ALBUM").readOnlyFile = true;
    dbi.Calls.clear();
    table.Open();
    EXPECT_EQ(std::count(dbi.Calls.begin(), dbi.Calls.end(), "DbiOpenTable"), 2);
    EXPECT_FALSE(table.CanModify());
    EXPECT_THROW(table.Insert(), EDatabaseError);
}

TEST_F(DataSetTest, EmptyTableAndLockFailure)
{
    dbi.AddTable("LEER", {"A:C:5"});
    TTable empty;
    empty.SetTableName("LEER");
    empty.Open();
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.Bof());
    EXPECT_TRUE(empty.Eof());
    // An empty dataset is at both Bof and Eof, with RecNo -1.
    EXPECT_EQ(empty.RecNo(), -1);
    EXPECT_THROW(empty.Delete(), EDatabaseError);
    empty.Edit();  // an empty dataset inserts instead
    EXPECT_EQ(empty.State(), dsInsert);
    empty.FieldByName("A")->SetAsString("eins");
    empty.Post();
    EXPECT_FALSE(empty.IsEmpty());
    EXPECT_EQ(empty.RecordCount(), 1);

    // With record 1 locked in the store, Edit fails on the record Open lands on, and the state
    // stays browse.
    dbi.TableOf("ALBUM").lockedRecord = 1;
    table.Open();
    EXPECT_THROW(table.Edit(), EDatabaseError);
    EXPECT_EQ(table.State(), dsBrowse);
}

// The window a grid shows: its rows, the active row, the position flags.
struct TStand {
    std::vector<int> rows;
    int active = -1;
    bool bof = false, eof = false;
    // The defaulted comparison (C++20) compares all four members, so one EXPECT_EQ checks the
    // rows, the active row and both flags together.
    bool operator==(const TStand&) const = default;
};

// GoogleTest finds PrintTo by argument-dependent lookup in this namespace and uses it to show a
// TStand in a failure message.
void PrintTo(const TStand& s, std::ostream* os)
{
    *os << "active " << s.active << (s.bof ? " bof" : "") << (s.eof ? " eof" : "") << " rows";
    for (int r : s.rows)
        *os << ' ' << r;
}

// A read that fills the window anew or moves it past its rows (a refresh, a
// move to a bookmark, to the first or the last record, a page forward or
// back, to a key, the last rows above an appended record) whose first,
// middle or last move fails: the dataset raises once, stays in browse, and
// its window, active row and position flags stay what they were, its links
// told nothing; once the reads work again, a refresh gives the same window
// and the read gives what it gives without a fault.
TEST_F(DataSetTest, AReadThatFailsPartWayKeepsTheWindow)
{
    TRecordingLink grid;
    grid.SetDataSource(&source);
    // A snapshot of what a grid shows, compared before and after each read.
    const auto stand = [&] { return TStand{Window(grid), grid.ActiveRecord(), table.Bof(), table.Eof()}; };
    struct Fall {
        const char* name;
        std::function<void()> start;
        std::function<void()> lesen;
    };
    // Most cases start 25 records in, so the window sits away from both ends of the table.
    const auto mitte = [&] { table.MoveBy(25); };
    const Fall faelle[] = {
        {"Refresh", mitte, [&] { table.Refresh(); }},
        {"Lesezeichen", mitte, [&] { table.GotoBookmark(table.GetBookmark()); }},
        {"First", mitte, [&] { table.First(); }},
        {"Last", mitte, [&] { table.Last(); }},
        {"Seite vor", [&] { table.MoveBy(19); }, [&] { table.MoveBy(20); }},
        {"Seite zurück",
         [&] {
             // "Seite zurück": Last and 19 back put the active record on the top row at the
             // table's end, and -20 is one page back.
             table.Last();
             table.MoveBy(-19);
         },
         [&] { table.MoveBy(-20); }},
        {"FindKey", mitte, [&] { table.FindKey({"R10"}); }},
        {"FindNearest", mitte, [&] { table.FindNearest({"R1"}); }},
        {"Append", mitte, [&] { table.Append(); }},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // Each run reopens the table in NAME order, sets the 20-row window and takes the start
        // position. It then clears the log and the store's move counter, so every run begins alike
        // and counts only the read's own moves.
        const auto vorbereiten = [&] {
            table.Close();
            table.SetIndexName("NAME");  // in the order of a tag, as the program shows its albums
            table.Open();
            grid.SetBufferCount(20);
            f.start();
            grid.Log.clear();
            dbi.Moves = 0;
        };
        vorbereiten();
        const TStand vorher = stand();
        f.lesen();
        // A fault-free run first counts the read's moves and records its result for comparison.
        const int zuege = dbi.Moves;
        const TStand gelesen = stand();
        // At least three moves keep the first, middle and last failures distinct.
        ASSERT_GE(zuege, 3);

        // Example: 20 moves give failures at moves 1, 10 and 20; 3 moves give failures at 1, 2 and
        // 3.
        for (const int scheitern : {1, (zuege + 1) / 2, zuege}) {
            SCOPED_TRACE("fehlschlagender Zug " + std::to_string(scheitern) + " von " + std::to_string(zuege));
            vorbereiten();
            // The chosen move number is set only around this read and cleared right after it, so
            // the refresh below runs without the fault.
            dbi.FailMove = scheitern;
            int ausnahmen = 0;
            try {
                f.lesen();
            } catch (const EDatabaseError&) {
                ++ausnahmen;
            }
            dbi.FailMove = 0;
            EXPECT_EQ(ausnahmen, 1);
            EXPECT_EQ(table.State(), dsBrowse);
            EXPECT_EQ(stand(), vorher);
            EXPECT_EQ(grid.Log, std::vector<std::string>());

            // After the fault, a refresh shows the window as it was before the read, and repeating
            // the read gives the fault-free result.
            table.Refresh();
            EXPECT_EQ(stand(), vorher);
            f.lesen();
            EXPECT_EQ(stand(), gelesen);
        }
    }
}

// A window made larger (a grid made taller) whose read of the rows that
// fill it, below the rows or above them at the table's end, fails at its
// first, middle or last move: the dataset raises once, its window, active
// row and position flags stay what they were, its links told nothing; the
// next refresh fills the larger window as the read does without a fault.
TEST_F(DataSetTest, AWindowMadeLargerWhoseReadFailsPartWayKeepsItsRows)
{
    TRecordingLink grid;
    grid.SetDataSource(&source);
    const auto stand = [&] { return TStand{Window(grid), grid.ActiveRecord(), table.Bof(), table.Eof()}; };
    struct Fall {
        const char* name;
        std::function<void()> start;
    };
    const Fall faelle[] = {
        {"in der Mitte: Zeilen darunter", [&] { table.MoveBy(25); }},
        {"am Ende: Zeilen darüber",
         [&] {
             // Three records from the end there are too few rows below, so the extra rows come
             // from above.
             table.Last();
             table.MoveBy(-3);
         }},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto vorbereiten = [&] {
            table.Close();
            table.SetIndexName("NAME");
            table.Open();
            // A 10-row window first, so that raising it to 20 must read ten more rows.
            grid.SetBufferCount(10);
            f.start();
            grid.Log.clear();
            dbi.Moves = 0;
        };
        vorbereiten();
        const TStand vorher = stand();
        grid.SetBufferCount(20);
        // Moves of the fault-free growth; it must show 20 rows.
        const int zuege = dbi.Moves;
        const TStand gelesen = stand();
        ASSERT_GE(zuege, 3);
        ASSERT_EQ(gelesen.rows.size(), 20u);

        for (const int scheitern : {1, (zuege + 1) / 2, zuege}) {
            SCOPED_TRACE("fehlschlagender Zug " + std::to_string(scheitern) + " von " + std::to_string(zuege));
            vorbereiten();
            dbi.FailMove = scheitern;
            int ausnahmen = 0;
            try {
                grid.SetBufferCount(20);
            } catch (const EDatabaseError&) {
                ++ausnahmen;
            }
            dbi.FailMove = 0;
            EXPECT_EQ(ausnahmen, 1);
            EXPECT_EQ(stand(), vorher);
            EXPECT_EQ(grid.Log, std::vector<std::string>());

            // Refresh yields the 20-row result, so the larger count stays set even though its read
            // failed.
            table.Refresh();
            EXPECT_EQ(stand(), gelesen);
        }
    }
}

}  // namespace
