// Guards the grid's control routines: lookups by published name, posted keys and the filter's Esc.
#include "datagrid/dk_db_grid.h"
#include "datagrid/dk_field_info.h"
#include "datagrid/dk_memo_dialog.h"
#include "datagrid/dk_table.h"
#include "platform/data/data_source.h"
#include "platform/ui/forms.h"
#include "platform/ui/std_ctrls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// An edit that publishes DataSource and DataField, as the data-aware edits do.
class TDataEdit : public TEdit, public TdkDataAwareControl {
public:
    using TEdit::TEdit;
    // The edit only stores the pointer, and dkGetControlDataSource reads it back through this
    // override.
    TDataSource* GetDataSource() const override { return source_; }
    void SetDataSource(TDataSource* source) override { source_ = source; }
    QString GetDataField() const override { return field_; }
    void SetDataField(const QString& name) override { field_ = name; }

private:
    // Starts null, so a fresh edit reads as having no data source.
    TDataSource* source_ = nullptr;
    QString field_;
};

// A button that publishes them too, but is no edit.
class TDataButton : public TButton, public TdkDataAwareControl {
public:
    using TButton::TButton;
    TDataSource* GetDataSource() const override { return source_; }
    void SetDataSource(TDataSource* source) override { source_ = source; }
    // Answers an empty name and drops writes, so only the source side of this button can be seen.
    QString GetDataField() const override { return QString(); }
    void SetDataField(const QString&) override {}

private:
    TDataSource* source_ = nullptr;
};

// Records the key events it receives, so the test can tell whether dkPostShiftedKey delivered them
// at once or through the event queue.
class TKeyRecorder : public QWidget {
public:
    // One entry per key press, holding the key code and its modifiers, in arrival order.
    std::vector<std::pair<int, Qt::KeyboardModifiers>> Downs;
    int Ups = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override { Downs.emplace_back(e->key(), e->modifiers()); }
    // Releases are only counted; one shifted key is expected to give exactly one release.
    void keyReleaseEvent(QKeyEvent*) override { ++Ups; }
};

TEST(ControlRoutines, DataSourceAndFieldByPublishedName)
{
    TForm form(nullptr);
    form.Name = "Form1";
    auto* edit = new TDataEdit(&form);
    edit->SetParent(&form);
    auto* button = new TDataButton(&form);
    auto* plain = new TEdit(&form);
    TdkTable table;
    TDataSource source(&table);

    // TDataEdit is a TEdit with the data-aware interface, so the setter accepts it and returns
    // true.
    EXPECT_TRUE(dkSetControlDataSource(edit, &source));
    EXPECT_EQ(dkGetControlDataSource(edit), &source);
    EXPECT_TRUE(dkSetControlDataField(edit, "NAME"));
    EXPECT_EQ(dkGetControlDataField(edit), "NAME");
    // Only edit controls are written; any component is read.
    EXPECT_FALSE(dkSetControlDataSource(button, &source));
    // The refused write left the button's source at null.
    EXPECT_EQ(dkGetControlDataSource(button), nullptr);
    // Set through the button's own setter, the generic reader then finds the source on a control
    // that is not an edit.
    button->SetDataSource(&source);
    EXPECT_EQ(dkGetControlDataSource(button), &source);
    EXPECT_FALSE(dkSetControlDataSource(plain, &source));
    // A plain TEdit publishes no DataField, so the read gives an empty string instead of failing.
    EXPECT_EQ(dkGetControlDataField(plain), "");
    // A null component is tolerated and reads as having no source.
    EXPECT_EQ(dkGetControlDataSource(nullptr), nullptr);
    // The grid and the memo dialog publish a DataSource of their own.
    TdkDataSource dkSource;
    dkSource.SetDataSet(&table);
    auto* grid = new TdkDBGrid(&form);
    auto* memo = new TdkMemoDialog(&form);
    EXPECT_EQ(dkGetControlDataSource(grid), nullptr);
    grid->SetDataSource(&dkSource);
    memo->SetDataSource(&dkSource);
    EXPECT_EQ(dkGetControlDataSource(grid), &dkSource);
    EXPECT_EQ(dkGetControlDataSource(memo), &dkSource);
    // Both are detached because dkSource and table are destroyed before the form that owns grid
    // and memo.
    grid->SetDataSource(nullptr);
    memo->SetDataSource(nullptr);

    // The edit is owned by the form, so the form is found; the form itself answers itself.
    EXPECT_EQ(dkGetOwnerForm(edit), &form);
    EXPECT_EQ(dkGetOwnerForm(&form), &form);
    TComponent lone(nullptr);
    // A component without an owner form answers itself, not nullptr.
    EXPECT_EQ(dkGetOwnerForm(&lone), &lone);
    TRect area;
    // Fills area by reference; only a positive width is checked, so the test does not depend on
    // the display's size.
    dkGetWorkArea(area);
    EXPECT_GT(area.Width(), 0);
}

TEST(ControlRoutines, ShiftedKeyIsPostedAsDownAndUp)
{
    TKeyRecorder w;
    dkPostShiftedKey(&w, VK_TAB, VK_SHIFT);
    EXPECT_TRUE(w.Downs.empty());  // posted, not sent
    // Delivers the posted events; only after this must exactly one press with ShiftModifier and
    // one release have arrived.
    QCoreApplication::processEvents();
    ASSERT_EQ(w.Downs.size(), 1u);
    EXPECT_EQ(w.Downs[0].first, Qt::Key_Tab);
    EXPECT_EQ(w.Downs[0].second, Qt::ShiftModifier);
    EXPECT_EQ(w.Ups, 1);
}

TEST(ControlRoutines, FilterEscapeConsumesEscAndSwitchesTheFilterOff)
{
    TdkTable table;
    QWidget target;
    // With no events queued there is no Esc to find.
    EXPECT_FALSE(dkCheckFilterEscape(&table));
    // Keys pressed while the filter runs arrive at the next poll.
    QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    // The queued A is drained without stopping the filter, so ofoEnabled stays set.
    EXPECT_FALSE(dkCheckFilterEscape(&table));
    EXPECT_TRUE(table.OnFilterOptions().Contains(ofoEnabled));
    QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    // The queued Esc makes the check return true and clears ofoEnabled on the table.
    EXPECT_TRUE(dkCheckFilterEscape(&table));
    EXPECT_FALSE(table.OnFilterOptions().Contains(ofoEnabled));
    EXPECT_FALSE(dkCheckFilterEscape(&table));  // consumed
}

}  // namespace
