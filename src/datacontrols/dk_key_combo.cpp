/*
 * Keeps a drop-down list of the indexes of a table reached through a data source, and switches the
 * table's order to the chosen index. The data link marks the list stale when it becomes active,
 * and an event filter on the native widget refills it at the next paint, so filling waits until
 * the dataset is open. Entries are either index names (ShowAllIndexes) or the label of each
 * index's first field, and Change maps the chosen text back to an index definition. Only a TTable
 * without a master source, and not a TdkTable using a query, is listed; anything else draws a
 * warning.
 */
#include "datacontrols/dk_key_combo.h"

#include "datagrid/dk_field_info.h"
#include "datagrid/dk_messages.h"
#include "datagrid/dk_table.h"
#include "datagrid/incremental_find.h"
#include "platform/core/string_list.h"
#include "platform/data/table.h"

#include <QComboBox>
#include <QEvent>

namespace {

// EntryOf builds entries with this suffix both when filling and when matching a choice, so the two
// sides compare equal texts.
const QString kDescSuffix = QStringLiteral(" - Desc");

// Refills the list before the first paint after the data link became
// active (there is no design time here, so always).
class TPaintWatcher : public QObject {
public:
    TPaintWatcher(TdkKeyCombo* combo, QObject* parent) : QObject(parent), combo_(combo) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A refill happens only while refreshPending_ is set. FillIndexList clears the flag only
        // after its checks pass, so a dataset that cannot be listed is tried again at every paint.
        if (event->type() == QEvent::Paint && combo_->RefreshPending())
            combo_->FillIndexList();
        return QObject::eventFilter(watched, event);
    }

private:
    TdkKeyCombo* combo_;
};

// The entry of an index: its first field's label (tildes as blanks), with
// " - Desc" for a descending index; empty when its first field is not a
// field of the dataset.
QString FirstFieldLabel(TDataSet* dataSet, const TIndexDef& def)
{
    // Only the first field of a compound key such as "Name;Vorname" counts; an index with no
    // fields gives an empty label and no entry.
    const QString first = def.Fields.section(u';', 0, 0);
    if (first.isEmpty() || !dkDataSetHasField(dataSet, first))
        return QString();
    TField* field = dataSet->FindField(first);
    // Tildes in a display label mark line breaks in grid titles; in a one-line combo entry they
    // become blanks.
    return field ? QString(field->DisplayLabel()).replace(u'~', u' ') : QString();
}

QString EntryOf(const QString& label, const TIndexDef& def)
{
    return (def.Options & ixDescending) ? label + kDescSuffix : label;
}

}  // namespace

void dkKeyDataLink::ActiveChanged()
{
    // Only activation marks the list stale; deactivation leaves the entries as they are.
    if (combo_ && Active())
        combo_->SetRefreshPending();
}

TdkKeyCombo::TdkKeyCombo(TComponent* AOwner) : TComboBox(AOwner)
{
    SetStyle(csDropDownList);
    // The watcher is a child of the native widget, so Qt frees it with that widget; the destructor
    // only removes the filter.
    paintWatcher_ = new TPaintWatcher(this, Handle());
    Handle()->installEventFilter(paintWatcher_);
}

TdkKeyCombo::~TdkKeyCombo()
{
    if (Handle())
        Handle()->removeEventFilter(paintWatcher_);
    // With the data source detached, the link has no dataset left to report on while the combo is
    // destroyed.
    link_.SetDataSource(nullptr);
}

void TdkKeyCombo::SetDataSource(TDataSource* source)
{
    // A source without a dataset yet is accepted. A dataset other than a TTable is refused and the
    // previous source stays linked.
    if (source && source->DataSet() && !dynamic_cast<TTable*>(source->DataSet())) {
        dkShowWarning(QStringLiteral("DataSource must point to a dataset containing index information."));
        return;
    }
    link_.SetDataSource(source);
    // Linking to a dataset that is already open schedules a refill at the next paint.
    if (link_.Active())
        refreshPending_ = true;
}

void TdkKeyCombo::SetShowAllIndexes(bool v)
{
    showAllIndexes_ = v;
    if (DataSource())
        FillIndexList();
}

QString TdkKeyCombo::PrimaryName() const
{
    // An empty PrimaryKeyName falls back to "PrimaryKey". This name stands for the index whose
    // name is empty, both in the list and when choosing.
    return PrimaryKeyName.isEmpty() ? QStringLiteral("PrimaryKey") : PrimaryKeyName;
}

TTable* TdkKeyCombo::ListableTable() const
{
    TDataSet* ds = link_.DataSet();
    auto* table = dynamic_cast<TTable*>(ds);
    if (!table) {
        dkShowWarning(QStringLiteral("TdkKeyCombo: Virtual DataSet does not have index information available."));
        return nullptr;
    }
    if (dkIsTableWithQuery(ds)) {
        dkShowWarning(QStringLiteral("TdkKeyCombo: DataSet cannot be a TdkTable using a Query."));
        return nullptr;
    }
    return table;
}

void TdkKeyCombo::SelectEntry(const QString& text)
{
    // If several entries match, the last one wins; no match gives -1, which means no selection.
    int found = -1;
    for (int i = 0; i < Items()->Count(); ++i)
        if (Items()->Get(i) == text)
            found = i;
    SetItemIndex(found);
}

void TdkKeyCombo::FillIndexList(const TStringList* gridColumns)
{
    if (!DataSource() || !link_.DataSet())
        return;
    TTable* table = ListableTable();
    if (!table)
        return;
    // refreshPending_ is still set here, so a table that later loses its master source is filled
    // at a paint.
    if (table->MasterSource()) {
        dkShowWarning(QStringLiteral("TdkKeyCombo: Data Source can not be a child table.\rComponent ") + Name +
                      QStringLiteral(" has a MasterSource defined."));
        return;
    }
    refreshPending_ = false;
    Items()->Clear();
    TIndexDefs& defs = table->IndexDefs();
    // Definitions are re-read so that indexes created since the last fill appear.
    defs.Update();
    if (showAllIndexes_) {
        for (int i = 0; i < defs.Count(); ++i)
            Items()->Add(defs.Items(i).Name.isEmpty() ? PrimaryName() : defs.Items(i).Name);
        const QString current = table->IndexName();
        SelectEntry(current.isEmpty() ? PrimaryName() : current);
        return;
    }
    const QString fieldNames = table->IndexFieldNames();
    QString currentEntry;
    for (int i = 0; i < defs.Count(); ++i) {
        const TIndexDef& def = defs.Items(i);
        const QString label = FirstFieldLabel(table, def);
        if (label.isEmpty())
            continue;
        const QString first = def.Fields.section(u';', 0, 0);
        int column = 0;
        // With a grid's column list, an index shows only if its first field is a grid column;
        // without one, only if that field is visible. FindField cannot be null here, since
        // FirstFieldLabel already found the field.
        const bool shown = gridColumns ? dkFindColumnEntry(gridColumns, first, column)
                                       : table->FindField(first)->Visible();
        if (!shown)
            continue;
        const QString entry = EntryOf(label, def);
        // Indexes sharing a first field and a direction give the same text and show as one entry.
        if (!Items()->ToStringList().contains(entry))
            Items()->Add(entry);
        // When the table is ordered by IndexFieldNames, the current index is the one with exactly
        // those fields; otherwise it is matched by name, ignoring case. An empty IndexName matches
        // the unnamed index.
        const bool current = fieldNames.isEmpty() ? def.Name.compare(table->IndexName(), Qt::CaseInsensitive) == 0
                                                  : def.Fields.compare(fieldNames, Qt::CaseInsensitive) == 0;
        if (current)
            currentEntry = entry;
    }
    // The current order's own entry: an ascending order does not show as
    // its descending twin.
    SelectEntry(currentEntry);
}

void TdkKeyCombo::Change()
{
    if (!DataSource() || !link_.DataSet())
        return;
    TTable* table = ListableTable();
    if (!table)
        return;
    const QString chosen = Text();
    if (showAllIndexes_) {
        // Choosing the primary entry sets an empty index name, which makes the unnamed index
        // current.
        table->SetIndexName(chosen == PrimaryName() ? QString() : chosen);
        if (OnChange)
            OnChange(this);
        return;
    }
    TIndexDefs& defs = table->IndexDefs();
    defs.Update();
    const TIndexDef* match = nullptr;
    // Two passes make a case-insensitive index win over a case-sensitive one with the same entry.
    // For example, if "Name" fits both ByName and ByNameCI, the first pass takes ByNameCI.
    for (bool insensitiveOnly : {true, false}) {
        for (int i = 0; i < defs.Count() && !match; ++i) {
            const TIndexDef& def = defs.Items(i);
            if (insensitiveOnly && !(def.Options & ixCaseInsensitive))
                continue;
            const QString label = FirstFieldLabel(table, def);
            if (!label.isEmpty() && EntryOf(label, def) == chosen)
                match = &def;
        }
        if (match)
            break;
    }
    if (match) {
        const TIndexDef def = *match;  // the definitions are re-read by the switch
        dkSetIndexByDef(table, def);
    }
    // The chosen text is selected again after the switch. When no index matched, the order stays
    // unchanged but OnChange is still raised.
    SelectEntry(chosen);
    if (OnChange)
        OnChange(this);
}
