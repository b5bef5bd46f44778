/*
 * Runs the incremental search that typing in a lookup control starts, and sets an index from its
 * definition. dkIncrementalFind works only on a TdkTable and first checks the typed text against
 * the key field's type. Without NarrowSearch it moves to the nearest key on the current order.
 * With NarrowSearch it narrows the table to a range that begins at the typed text. Either way it
 * then answers whether the current record's key really matches what was typed.
 */
#include "datagrid/incremental_find.h"

#include "datagrid/dk_messages.h"
#include "datagrid/dk_strings.h"
#include "datagrid/dk_table.h"
#include "platform/ui/forms.h"

namespace {

bool IsIntegerType(TFieldType t) { return t == ftSmallint || t == ftInteger; }

bool TextFitsKey(TFieldType t, const QString& text)
{
    // Integer, float and date keys accept only text of their own kind; every other type accepts
    // any text.
    if (IsIntegerType(t))
        return dkIsIntegerText(text);
    if (t == ftFloat)
        return dkIsFloatText(text);
    if (t == ftDate)
        return dkIsDateText(text);
    return true;
}

// Hourglass and disabled controls around a narrowing search (their guard
// never raises at its end).
class TSearchBracket {
public:
    // Shows the hourglass while the bracket lives and the default cursor afterwards; the member
    // guard keeps the controls disabled for the same span.
    explicit TSearchBracket(TDataSet* ds) : aus_(ds) { Screen->SetCursor(crHourGlass); }
    ~TSearchBracket() { Screen->SetCursor(crDefault); }

private:
    TControlsDisabler aus_;
};

}  // namespace

bool dkIncrementalFind(TDataSet* DataSet, const QString& Text, int KeyIndex)
{
    // A plain TTable gives false with a warning; a dataset that is no TTable gives false silently.
    // KeyIndex must lie between 0 and 3 and within the index fields.
    if (!dynamic_cast<TTable*>(DataSet))
        return false;
    auto* table = dynamic_cast<TdkTable*>(DataSet);
    if (!table) {
        dkShowWarning(QStringLiteral("Incremental Search - TTable component not supported. Use TdkTable instead."));
        return false;
    }
    if (table->IndexFieldCount() == 0) {
        dkShowWarning(QStringLiteral("Table ") + table->Name + QStringLiteral(": Table index not found"));
        return false;
    }
    if (KeyIndex < 0 || KeyIndex > 3 || KeyIndex >= table->IndexFieldCount())
        return false;
    TField* key = table->IndexFields(KeyIndex);
    const TFieldType type = key->DataType();
    if (!TextFitsKey(type, Text))
        return false;
    const bool textKey = !IsIntegerType(type) && type != ftFloat && type != ftDate;

    if (!table->NarrowSearch) {
        // A folder database is never a server: the nearest key is sought
        // on the current order.
        QVariantList values;
        // The nearest search uses the current record's values for the key fields before KeyIndex,
        // plus the typed text, so only the typed field moves.
        for (int i = 0; i < KeyIndex; ++i)
            values << table->IndexFields(i)->AsString();
        values << Text;
        table->FindNearest(values);
    } else {
        TSearchBracket bracket(table);
        if (!textKey) {
            // From the typed value on, with no end.
            table->CancelRange();
            table->SetRangeStart();
            table->IndexFields(0)->SetAsString(Text);
            table->ApplyRange();
        } else if (!Text.isEmpty()) {
            TField* first = table->IndexFields(0);
            // The upper bound pads the text with NarrowSearchUpperChar up to the field size. For
            // example, size 5 and text Ab give Ab followed by three of that character, so every
            // key that starts with Ab falls inside the range. Text longer than the field is kept
            // whole.
            const QString upper =
                (Text + QString(first->Size(), QChar(table->NarrowSearchUpperChar))).left(std::max<int>(first->Size(), Text.size()));
            bool descending = false;
            // Only a named index can be found to be descending; an order set by field names counts
            // as ascending. A descending order swaps the two bounds.
            if (table->IndexFieldNames().isEmpty()) {
                TIndexDefs& defs = table->IndexDefs();
                const int i = defs.IndexOf(table->IndexName());
                descending = i >= 0 && (defs.Items(i).Options & ixDescending) != 0;
            }
            if (descending)
                table->SetRange({upper}, {Text});
            else
                table->SetRange({Text}, {upper});
        } else {
            table->ReopenKeepColumns();
        }
    }

    // Float keys are compared as numbers, and empty text matches only an empty key. Integer keys
    // need the exact text. Any other key needs a case-insensitive prefix match, so empty text
    // never matches it.
    if (table->IsEmpty())
        return false;
    if (type == ftFloat) {
        if (Text.isEmpty())
            return key->AsString().isEmpty();
        double v = 0;
        return TryStrToFloat(Text, v) && key->AsFloat() == v;
    }
    if (IsIntegerType(type))
        return Text == key->AsString();
    return !Text.isEmpty() && key->AsString().toLower().startsWith(Text.toLower());
}

void dkSetIndexByDef(TDataSet* DataSet, const TIndexDef& IndexDef)
{
    auto* table = dynamic_cast<TTable*>(DataSet);
    if (!table)
        return;
    // A folder database is never a server, so the record is not carried
    // over through a range: the order simply changes.
    table->SetIndexName(IndexDef.Name);
}
