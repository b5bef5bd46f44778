// The end of the controls guard: the controls are enabled again and told to
// show the table anew; when that refresh cannot read the table (another
// program holds it), the failure goes to the database error handler once
// and never out of the guard's destructor, and the dataset works on once
// the table can be read again.
#include "memory_dbi.h"

#include "platform/data/table.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

const QString kBelegt = QStringLiteral("Das Album ALBUM wird gerade von einem anderen Programm benutzt.");

// Reads fail while Belegt is set, as those of an album whose index another
// program keeps locked.
class TBelegteDbi : public TMemoryDbi {
public:
    bool Belegt = false;

    DBIResult DbiGetRecordCount(hDBICur cursor, uint32_t& count) override
    {
        return Belegt ? DBIResult(DBIERR_LOCKED) : TMemoryDbi::DbiGetRecordCount(cursor, count);
    }
    DBIResult DbiGetNextRecord(hDBICur cursor, DBILockType lock, uint8_t* buffer, RECProps* props) override
    {
        return Belegt ? DBIResult(DBIERR_LOCKED) : TMemoryDbi::DbiGetNextRecord(cursor, lock, buffer, props);
    }
    DBIResult DbiGetPriorRecord(hDBICur cursor, DBILockType lock, uint8_t* buffer, RECProps* props) override
    {
        return Belegt ? DBIResult(DBIERR_LOCKED) : TMemoryDbi::DbiGetPriorRecord(cursor, lock, buffer, props);
    }
    DBIResult DbiGetRecord(hDBICur cursor, DBILockType lock, uint8_t* buffer, RECProps* props) override
    {
        return Belegt ? DBIResult(DBIERR_LOCKED) : TMemoryDbi::DbiGetRecord(cursor, lock, buffer, props);
    }
    DBIResult DbiGetErrorString(DBIResult code, QString& text) override
    {
        if (code != DBIERR_LOCKED)
            return TMemoryDbi::DbiGetErrorString(code, text);
        text = kBelegt;
        return 0;
    }
};

// Notes what a grid would: the changes it is told of.
class TGitterLink : public TDataLink {
public:
    std::vector<std::string> Log;

protected:
    void DataSetChanged() override { Log.push_back("changed"); }
    void DataSetScrolled(int) override { Log.push_back("scrolled"); }
};

class ControlsGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDbi(&dbi);
        SetDatabaseErrorHandler([this](const std::exception& e) {
            const auto* ex = dynamic_cast<const Exception*>(&e);
            gemeldet.push_back(ex ? ex->Message : QString::fromUtf8(e.what()));
        });
        dbi.AddTable("ALBUM", {"NAME:C:10"});
        for (const char* name : {"R1", "R2", "R3", "R4", "R5"})
            dbi.AddRecord("ALBUM", {name});
        table.SetTableName("ALBUM");
        source.SetDataSet(&table);
        link.SetDataSource(&source);
        // As the main window's status line: every change of the view shows
        // the count, read from the table.
        source.OnDataChange = [this](TDataSource*, TField*) { gezaehlt = table.RecordCount(); };
        table.Open();
        link.Log.clear();
    }
    void TearDown() override
    {
        SetDatabaseErrorHandler(nullptr);
        SetDbi(nullptr);
    }

    // The dataset works as before: it reads, moves, and its controls hear
    // of it.
    void Benutzbar()
    {
        EXPECT_FALSE(table.ControlsDisabled());
        EXPECT_EQ(table.State(), dsBrowse);
        gezaehlt = -1;
        link.Log.clear();
        table.Refresh();
        table.First();
        table.Next();
        EXPECT_EQ(table.FieldByName("NAME")->AsString(), "R2");
        EXPECT_EQ(gezaehlt, 5);
        EXPECT_FALSE(link.Log.empty());
    }

    TBelegteDbi dbi;
    TTable table;
    TDataSource source;
    TGitterLink link;
    std::vector<QString> gemeldet;
    int gezaehlt = -1;
};

// The refresh at the guard's end fails: the handler is told once, nothing
// leaves the guard, the controls are enabled again, and the dataset works
// once the table can be read again. Nested guards refresh once, at the
// outer end.
TEST_F(ControlsGuardTest, ARefreshThatFailsAtTheGuardsEndIsReportedOnceAndTheDataSetWorksOn)
{
    for (const int tiefe : {1, 2}) {
        SCOPED_TRACE(tiefe);
        gemeldet.clear();
        {
            TControlsDisabler aussen(&table);
            if (tiefe == 2) {
                TControlsDisabler innen(&table);
                dbi.Belegt = true;
            }
            EXPECT_TRUE(gemeldet.empty());
            EXPECT_TRUE(table.ControlsDisabled());
            dbi.Belegt = true;
        }
        ASSERT_EQ(gemeldet.size(), 1u);
        EXPECT_EQ(gemeldet[0], kBelegt);
        EXPECT_FALSE(table.ControlsDisabled());
        dbi.Belegt = false;
        Benutzbar();
    }
}

// The guard ends because the command fails with an exception of its own:
// that exception reports what went wrong and arrives unchanged; the
// refresh that fails as well adds no second message.
TEST_F(ControlsGuardTest, AGuardLeftByAnExceptionAddsNoSecondMessage)
{
    try {
        TControlsDisabler aus(&table);
        dbi.Belegt = true;
        table.RecordCount();
        FAIL() << "the read did not fail";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, kBelegt);
    }
    EXPECT_TRUE(gemeldet.empty());
    dbi.Belegt = false;
    Benutzbar();
}

// Without a handler the failure still stays inside the guard.
TEST_F(ControlsGuardTest, WithoutAHandlerTheFailureStaysInsideTheGuard)
{
    SetDatabaseErrorHandler(nullptr);
    EXPECT_NO_THROW({
        TControlsDisabler aus(&table);
        dbi.Belegt = true;
    });
    dbi.Belegt = false;
    Benutzbar();
}

}  // namespace

namespace {

// A refresh that cannot read the table (another program holds it) fails
// with the reason: the view is not taken for empty, and the dataset keeps
// the rows it showed; it reads them again once the table can be read.
TEST_F(ControlsGuardTest, ARefreshThatCannotReadFailsAndKeepsTheRows)
{
    table.Next();
    dbi.Belegt = true;
    try {
        table.Refresh();
        FAIL() << "the refresh did not fail";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, kBelegt);
    }
    EXPECT_FALSE(table.IsEmpty());
    EXPECT_FALSE(table.Eof());
    EXPECT_EQ(table.FieldByName("NAME")->AsString(), "R2");
    dbi.Belegt = false;
    table.Refresh();
    EXPECT_EQ(table.FieldByName("NAME")->AsString(), "R2");
    Benutzbar();
}

}  // namespace
