/*
 * Compiles xBase expression text into a program of stack instructions and runs it against the raw
 * bytes of one DBF record. An Expression owns the ExprProgram built by ExprCompile or
 * ExprCompileCondition, and Evaluate walks its code with a stack of slots that each hold a number
 * and a text pointer with length. Text slots only point into the record, the program's constants,
 * or scratch strings kept per instruction, which the next evaluation overwrites. One Expression's
 * evaluations share that stack and scratch, so they must not overlap. EvaluateLogical,
 * EvaluateText and MakeKey wrap Evaluate, and MakeKey relies on KeyLength and ExprKeyFromValue to
 * turn the result into a fixed-width index key.
 */
#include "platform/dbf/expr_expression.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dbf/expr_compiler.h"
#include "platform/dbf/expr_date.h"
#include "platform/dbf/expr_key.h"
#include "platform/dbf/expr_program.h"
#include "platform/dbf/expr_text.h"

namespace dbfexpr {

namespace {

// Longest text an evaluation may build (SPACE, REPLICATE, PADL, ...).
constexpr std::size_t kMaxText = std::size_t{16} << 20;

// Fills the error only when the caller passed one, and always returns false so a failing step can
// end with a single return of Fail.
bool Fail(ExprError* error, std::uint32_t position, std::string message)
{
    if (error) {
        error->position = position;
        error->message = std::move(message);
    }
    return false;
}

// Returns a view over the slot's text without copying it.
std::string_view View(const ExprSlot& s) { return {s.p, s.n}; }

// The slot points into the string's buffer, so the string must stay unchanged while the slot is in
// use, as constants and scratch strings do.
void SetText(ExprSlot& s, const std::string& text)
{
    s.p = text.data();
    s.n = text.size();
}

// Points the slot at memory that already exists, such as record bytes or part of another slot's
// text, without copying.
void SetView(ExprSlot& s, const char* p, std::size_t n)
{
    s.p = p;
    s.n = n;
}

// Count argument of LEFT(), SPACE() and the like: truncated, at least 0.
double Count(double v) { return std::isnan(v) || v < 0 ? 0 : std::trunc(v); }

// Returns the length without trailing blanks. For example, "ab  " gives 2, and a text of only
// blanks gives 0.
std::size_t TrailingBlankStart(std::string_view s)
{
    std::size_t end = s.size();
    while (end > 0 && s[end - 1] == ' ')
        --end;
    return end;
}

// Returns the index of the first non-blank. For example, "  ab" gives 2, and a text of only blanks
// gives its full size.
std::size_t LeadingBlankEnd(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    return i;
}

// Both texts compared as if the shorter were padded with blanks.
int ComparePadded(std::string_view a, std::string_view b)
{
    // The common prefix is compared bytewise as unsigned values, and memcmp is skipped when it is
    // empty because either pointer may then be null.
    const std::size_t common = std::min(a.size(), b.size());
    if (const int c = common ? std::memcmp(a.data(), b.data(), common) : 0)
        return c < 0 ? -1 : 1;
    // The longer text's tail is weighed against implied blanks. With a="ab" and b="ab\t", rest is
    // "\t" and sign is -1; the tab sorts below a blank, so the result is 1 and "ab" sorts after
    // "ab\t".
    const std::string_view rest = a.size() > b.size() ? a.substr(common) : b.substr(common);
    const int sign = a.size() > b.size() ? 1 : -1;
    for (const char ch : rest)
        if (ch != ' ')
            return static_cast<unsigned char>(ch) < ' ' ? -sign : sign;
    return 0;
}

// The character comparison of the relational operators. Without SET EXACT
// only as many characters as the right text has are compared, so a value
// matches every text it begins with (and the empty text).
int CompareText(std::string_view a, std::string_view b, bool exact)
{
    // For example, "Smith" against "Sm" compares only "Sm" with "Sm" and gives 0. "Sm" against
    // "Smith" takes the padded path and gives -1, so the match is not symmetric.
    if (!exact && b.size() <= a.size())
        return ComparePadded(a.substr(0, b.size()), b);
    return ComparePadded(a, b);
}

// ExactEq is treated like Eq here, while CmpStr handles it separately. A relation outside the
// switch yields false.
bool Relate(int c, ExprRel rel)
{
    switch (rel) {
    case ExprRel::Eq:
    case ExprRel::ExactEq: return c == 0;
    case ExprRel::Ne: return c != 0;
    case ExprRel::Lt: return c < 0;
    case ExprRel::Le: return c <= 0;
    case ExprRel::Gt: return c > 0;
    case ExprRel::Ge: return c >= 0;
    }
    return false;
}

// NaN compares equal to every number, because neither test holds for it.
int CompareNumbers(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }

// Days inside the range are truncated to an integer. Anything else, including NaN and negative
// values, becomes 0, the empty date.
std::int32_t DayOf(double d)
{
    return d >= 1 && d <= 5373484 ? static_cast<std::int32_t>(d) : 0;
}

// Date arithmetic keeps the empty date empty and stays in the calendar.
double DatePlus(double date, double days)
{
    // An empty date stays empty whatever is added, and infinite or NaN day counts give the empty
    // date.
    if (date == 0 || !std::isfinite(days))
        return 0;
    // Fractional days are truncated toward zero: 2.7 adds 2 and -2.7 subtracts 2.
    const double r = date + std::trunc(days);
    // A result outside the range becomes the empty date rather than an invalid day.
    return r >= 1721426 && r <= 5373484 ? r : 0;
}

// memcpy is used because field offsets inside the record need not be aligned for the type being
// read.
template <typename T>
T ReadLittle(const std::uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);  // DBF binary fields are little-endian, as this host
    return v;
}

}  // namespace

// Lets other code compare text exactly as the relational operators do.
int ExprCompareText(std::string_view a, std::string_view b, bool exact) { return CompareText(a, b, exact); }

bool ExprRelate(int comparison, ExprRel relation) { return Relate(comparison, relation); }

// Takes ownership of a compiled program. The accessors and Evaluate dereference it, so it must not
// be null.
Expression::Expression(std::unique_ptr<ExprProgram> program) : program_(std::move(program)) {}
Expression::~Expression() = default;

// Returns null when compilation fails, with error filled in by the compiler; otherwise it wraps
// the program.
std::unique_ptr<Expression> Expression::Compile(std::string_view text, std::span<const ExprField> fields,
                                                ExprError& error, const ExprCompileOptions& options)
{
    std::unique_ptr<ExprProgram> program = ExprCompile(text, fields, options, error);
    if (!program)
        return nullptr;
    return std::unique_ptr<Expression>(new Expression(std::move(program)));
}

// Same as Compile, but the compiler also receives the condition object to fill in.
std::unique_ptr<Expression> Expression::CompileCondition(std::string_view text, std::span<const ExprField> fields,
                                                         ExprError& error, const ExprCompileOptions& options,
                                                         ExprCondition& condition)
{
    std::unique_ptr<ExprProgram> program = ExprCompileCondition(text, fields, options, condition, error);
    if (!program)
        return nullptr;
    return std::unique_ptr<Expression>(new Expression(std::move(program)));
}

// These accessors answer from the compiled program and stay valid for the Expression's lifetime.
const std::string& Expression::Text() const { return program_->text; }
ExprType Expression::Type() const { return program_->type; }
std::size_t Expression::Width() const { return program_->width; }
std::size_t Expression::RecordSizeNeeded() const { return program_->recordSizeNeeded; }
const std::vector<ExprField>& Expression::FieldsUsed() const { return program_->fields; }

// True only when the whole program is one field-load instruction, for example a bare field name
// but not UPPER(NAME). This relies on the field opcodes lying between FieldChar and FieldMemo in
// ExprOp.
bool Expression::IsSingleField() const
{
    const auto& code = program_->code;
    return code.size() == 1 && code[0].op >= ExprOp::FieldChar && code[0].op <= ExprOp::FieldMemo;
}

// False when the program reads a memo, which needs data outside the record, or asks for today's
// date. RECNO() and context settings such as exact do not make it false.
bool Expression::ReadsRecordOnly() const
{
    for (const ExprInstr& in : program_->code)
        if (in.op == ExprOp::FieldMemo || in.op == ExprOp::Today) return false;
    return true;
}

bool Expression::Evaluate(const std::uint8_t* record, std::size_t recordSize, const ExprContext& ctx,
                          ExprValue& result, ExprError* error)
{
    ExprProgram& p = *program_;
    // A null record, or one shorter than the furthest field the program reads, is rejected once
    // here. After that, field loads index the record without further bounds checks.
    if (!record || recordSize < p.recordSizeNeeded)
        return Fail(error, 0, "Satzpuffer zu kurz für den Ausdruck");
    ExprSlot* const base = p.stack.data();
    // sp[-1] is the top of the stack, and every push writes *sp and then advances.
    ExprSlot* sp = base;  // next free slot
    const ExprInstr* const code = p.code.data();
    const std::size_t count = p.code.size();
    std::size_t pc = 0;
    while (pc < count) {
        const ExprInstr& in = code[pc];
        switch (in.op) {
        // The constant pool keeps a number and a text at the same index. Both are set so the slot
        // works as either kind.
        case ExprOp::Const: {
            const auto a = static_cast<std::size_t>(in.a);
            sp->d = p.constNumbers[a];
            SetText(*sp, p.constTexts[a]);
            ++sp;
            break;
        }
        // A view onto the record bytes, including padding blanks, without copying.
        case ExprOp::FieldChar: {
            const ExprField& f = p.fields[static_cast<std::size_t>(in.a)];
            SetView(*sp++, reinterpret_cast<const char*>(record + f.offset), f.width);
            break;
        }
        case ExprOp::FieldNum: {
            const ExprField& f = p.fields[static_cast<std::size_t>(in.a)];
            (sp++)->d = ExprParseNumber({reinterpret_cast<const char*>(record + f.offset), f.width});
            break;
        }
        case ExprOp::FieldDate: {
            const ExprField& f = p.fields[static_cast<std::size_t>(in.a)];
            (sp++)->d = ExprJulianFromDbf({reinterpret_cast<const char*>(record + f.offset), 8});
            break;
        }
        // Only T, t, Y and y read as true; a blank, '?' or any other byte reads as false.
        case ExprOp::FieldLogical: {
            const char c = static_cast<char>(record[p.fields[static_cast<std::size_t>(in.a)].offset]);
            (sp++)->d = c == 'T' || c == 't' || c == 'Y' || c == 'y';
            break;
        }
        case ExprOp::FieldInt:
            (sp++)->d = ReadLittle<std::int32_t>(record + p.fields[static_cast<std::size_t>(in.a)].offset);
            break;
        case ExprOp::FieldDouble: {
            // NaN or infinity stored in a binary field reads as 0, so it cannot spread through
            // arithmetic.
            const double v = ReadLittle<double>(record + p.fields[static_cast<std::size_t>(in.a)].offset);
            (sp++)->d = std::isfinite(v) ? v : 0;
            break;
        }
        // The field holds a 64-bit integer scaled by 10000; for example, 123456 reads as 12.3456.
        case ExprOp::FieldCurrency:
            (sp++)->d = static_cast<double>(
                            ReadLittle<std::int64_t>(record + p.fields[static_cast<std::size_t>(in.a)].offset)) /
                        10000.0;
            break;
        case ExprOp::FieldDateTime:
            (sp++)->d = DayOf(ReadLittle<std::int32_t>(record + p.fields[static_cast<std::size_t>(in.a)].offset));
            break;
        // The memo text is read into this instruction's scratch string. Without a memoReader the
        // memo reads as empty text, and a reader that fails aborts with the instruction's
        // position.
        case ExprOp::FieldMemo: {
            const ExprField& f = p.fields[static_cast<std::size_t>(in.a)];
            std::string& out = p.scratch[pc];
            out.clear();
            if (ctx.memoReader &&
                !ctx.memoReader(f, {reinterpret_cast<const char*>(record + f.offset), f.width}, out))
                return Fail(error, in.position, "Memo von " + f.name + " nicht lesbar");
            SetText(*sp++, out);
            break;
        }
        // The first record byte is the deletion flag, and '*' marks a deleted record.
        case ExprOp::Deleted: (sp++)->d = record[0] == '*'; break;
        case ExprOp::RecNo: (sp++)->d = ctx.recNo; break;
        // ctx.clock, when set, supplies the day instead of the system date.
        case ExprOp::Today: (sp++)->d = DayOf(ctx.clock ? ctx.clock() : ExprSystemToday()); break;
        // Any non-zero value counts as true, and the result is 1 or 0.
        case ExprOp::Not: sp[-1].d = sp[-1].d == 0; break;
        case ExprOp::Neg: sp[-1].d = -sp[-1].d; break;
        // Short-circuit form: when the top is false it stays as the result and control jumps.
        // Otherwise it is popped and the next operand is evaluated. continue skips the pc
        // increment.
        case ExprOp::JumpFalseKeep:
            if (sp[-1].d == 0) {
                pc = static_cast<std::size_t>(in.a);
                continue;
            }
            --sp;
            break;
        // Mirror of JumpFalseKeep: a true top is kept as the result and control jumps.
        case ExprOp::JumpTrueKeep:
            if (sp[-1].d != 0) {
                pc = static_cast<std::size_t>(in.a);
                continue;
            }
            --sp;
            break;
        // The condition is popped whether or not the jump is taken.
        case ExprOp::JumpFalsePop:
            if ((--sp)->d == 0) {
                pc = static_cast<std::size_t>(in.a);
                continue;
            }
            break;
        case ExprOp::Jump: pc = static_cast<std::size_t>(in.a); continue;
        // Binary operators pop the right operand; sp then points at it, and sp[-1], the left
        // operand, receives the result.
        case ExprOp::AddNum: --sp; sp[-1].d += sp->d; break;
        case ExprOp::SubNum: --sp; sp[-1].d -= sp->d; break;
        case ExprOp::MulNum: --sp; sp[-1].d *= sp->d; break;
        case ExprOp::DivNum:
            --sp;
            // A zero divisor stops evaluation with an error instead of producing infinity or NaN.
            if (sp->d == 0)
                return Fail(error, in.position, "Division durch Null");
            sp[-1].d /= sp->d;
            break;
        case ExprOp::ModNum: {
            --sp;
            const double b = sp->d;
            if (b == 0)
                return Fail(error, in.position, "Division durch Null");
            // The result takes the sign of the divisor, as MOD() in xBase.
            double r = std::fmod(sp[-1].d, b);
            // Example: fmod(-7, 3) is -1, and since the signs differ it becomes 2. Likewise
            // fmod(7, -3) is 1, which becomes -2.
            if (r != 0 && ((r < 0) != (b < 0)))
                r += b;
            sp[-1].d = r;
            break;
        }
        case ExprOp::PowNum: --sp; sp[-1].d = std::pow(sp[-1].d, sp->d); break;
        // Date plus number and number plus date both go through DatePlus with the date first.
        // Subtracting days negates the count.
        case ExprOp::AddDateNum: --sp; sp[-1].d = DatePlus(sp[-1].d, sp->d); break;
        case ExprOp::AddNumDate: --sp; sp[-1].d = DatePlus(sp->d, sp[-1].d); break;
        case ExprOp::SubDateNum: --sp; sp[-1].d = DatePlus(sp[-1].d, -sp->d); break;
        case ExprOp::SubDateDate: --sp; sp[-1].d -= sp->d; break;
        // ConcatTrim moves the left text's trailing blanks after the right text, keeping the total
        // length. For example, "ab  " with "cd" gives "abcd  ".
        case ExprOp::Concat:
        case ExprOp::ConcatTrim: {
            --sp;
            const std::string_view a = View(sp[-1]), b = View(*sp);
            // The length is checked before anything is built, so an oversized result never
            // allocates.
            if (a.size() + b.size() > kMaxText)
                return Fail(error, in.position, "Ergebnis zu lang");
            // The result lives in this instruction's scratch string, which outlives the step, so
            // the slot's view stays valid.
            std::string& out = p.scratch[pc];
            if (in.op == ExprOp::Concat) {
                out.assign(a).append(b);
            } else {
                const std::size_t keep = TrailingBlankStart(a);
                out.assign(a.substr(0, keep)).append(b).append(a.size() - keep, ' ');
            }
            SetText(sp[-1], out);
            break;
        }
        // Logicals are compared as the numbers 1 and 0. The relation comes from in.sub.
        case ExprOp::CmpNum:
        case ExprOp::CmpLogical:
            --sp;
            sp[-1].d = Relate(CompareNumbers(sp[-1].d, sp->d), static_cast<ExprRel>(in.sub));
            break;
        case ExprOp::CmpStr: {
            --sp;
            const std::string_view a = View(sp[-1]), b = View(*sp);
            const auto rel = static_cast<ExprRel>(in.sub);
            bool r;
            // ExactEq compares the whole texts byte for byte, ignoring SET EXACT and blank
            // padding, so "ab" and "ab " differ.
            if (rel == ExprRel::ExactEq)
                r = a == b;
            else
                r = Relate(CompareText(a, b, ctx.exact), rel);
            sp[-1].d = r;
            break;
        }
        // The left operand is searched for in the right one. An empty left text is never
        // contained.
        case ExprOp::Contains: {
            --sp;
            const std::string_view needle = View(sp[-1]), hay = View(*sp);
            sp[-1].d = !needle.empty() && hay.find(needle) != std::string_view::npos;
            break;
        }
        // The arguments are the top argc slots, and the result overwrites the first. r aliases
        // args[0], so each case reads what it needs from args[0] before writing r.
        case ExprOp::Call: {
            sp -= in.argc;
            ExprSlot* const args = sp;
            ExprSlot& r = *sp++;  // the result replaces the first argument
            std::string& out = p.scratch[pc];
            switch (static_cast<ExprFn>(in.sub)) {
            // Bytes are mapped one by one through ExprUpper or ExprLower, so the length is
            // unchanged.
            case ExprFn::Upper:
            case ExprFn::Lower: {
                const std::string_view s = View(args[0]);
                out.resize(s.size());
                const bool up = static_cast<ExprFn>(in.sub) == ExprFn::Upper;
                for (std::size_t i = 0; i < s.size(); ++i) {
                    const auto ch = static_cast<unsigned char>(s[i]);
                    out[i] = static_cast<char>(up ? ExprUpper(ch) : ExprLower(ch));
                }
                SetText(r, out);
                break;
            }
            case ExprFn::Left: {
                // The count is clamped to the text length, and the result is a view into the
                // argument, not a copy. LEFT("abc", 5) gives "abc", and a negative or NaN count
                // gives the empty text.
                const double n = Count(args[1].d);
                SetView(r, args[0].p, n < static_cast<double>(args[0].n) ? static_cast<std::size_t>(n) : args[0].n);
                break;
            }
            case ExprFn::Right: {
                const double n = Count(args[1].d);
                const std::size_t k = n < static_cast<double>(args[0].n) ? static_cast<std::size_t>(n) : args[0].n;
                SetView(r, args[0].p + (args[0].n - k), k);
                break;
            }
            case ExprFn::Substr: {
                const std::size_t len = args[0].n;
                // Start is 1-based: below 1 counts as 1, past the end gives the empty text, and
                // NaN counts as 1. For example, SUBSTR("abcdef", 3, 2) gives from=2, k=2 and the
                // result "cd".
                const double start = std::isnan(args[1].d) ? 1 : std::trunc(args[1].d);
                const std::size_t from = start < 1 ? 0 : start > static_cast<double>(len) ? len
                                                                        : static_cast<std::size_t>(start) - 1;
                const double n = Count(args[2].d);
                const std::size_t k = n < static_cast<double>(len - from) ? static_cast<std::size_t>(n) : len - from;
                SetView(r, args[0].p + from, k);
                break;
            }
            // Only the length shrinks, because r already points at the argument's text.
            case ExprFn::Trim: r.n = TrailingBlankStart(View(args[0])); break;
            case ExprFn::LTrim: {
                const std::size_t i = LeadingBlankEnd(View(args[0]));
                SetView(r, args[0].p + i, args[0].n - i);
                break;
            }
            case ExprFn::AllTrim: {
                // Trailing blanks are cut first and leading blanks are then sought within what
                // remains, so an all-blank text gives end 0 and i 0, the empty text.
                const std::size_t end = TrailingBlankStart(View(args[0]));
                const std::size_t i = LeadingBlankEnd(View(args[0]).substr(0, end));
                SetView(r, args[0].p + i, end - i);
                break;
            }
            // Counts bytes, padding blanks included.
            case ExprFn::Len: r.d = static_cast<double>(args[0].n); break;
            case ExprFn::At: {
                const std::string_view needle = View(args[0]), hay = View(args[1]);
                // The result is the 1-based position or 0 when absent; AT("c", "abc") gives 3. An
                // empty needle gives 0.
                const std::size_t at = needle.empty() ? std::string_view::npos : hay.find(needle);
                r.d = at == std::string_view::npos ? 0 : static_cast<double>(at + 1);
                break;
            }
            case ExprFn::Space:
            case ExprFn::Replicate:
            case ExprFn::PadL:
            case ExprFn::PadR: {
                const auto fn = static_cast<ExprFn>(in.sub);
                const double n = Count(fn == ExprFn::Space ? args[0].d : args[1].d);
                // REPLICATE's size is the count times the text length. The others are bounded by
                // the count itself, which is checked against the limit before allocating.
                const double total = fn == ExprFn::Replicate ? n * static_cast<double>(args[0].n) : n;
                if (total > static_cast<double>(kMaxText))
                    return Fail(error, in.position, "Ergebnis zu lang");
                const auto k = static_cast<std::size_t>(n);
                if (fn == ExprFn::Space) {
                    out.assign(k, ' ');
                } else if (fn == ExprFn::Replicate) {
                    out.clear();
                    for (std::size_t i = 0; i < k; ++i)
                        out.append(args[0].p, args[0].n);
                } else {
                    const std::string_view s = View(args[0]);
                    // The fill is the first byte of the third argument, or a blank when it is
                    // empty. A longer text is cut to the width; for example, PADL("7", 3, "0")
                    // gives "007".
                    const char fill = args[2].n ? args[2].p[0] : ' ';
                    if (s.size() >= k)
                        out.assign(s.substr(0, k));
                    else if (fn == ExprFn::PadL)
                        out.assign(k - s.size(), fill).append(s);
                    else
                        out.assign(s).append(k - s.size(), fill);
                }
                SetText(r, out);
                break;
            }
            case ExprFn::Chr: {
                const double n = Count(args[0].d);
                // The code is truncated and clamped to 0 through 255, and NaN gives 0.
                out.assign(1, static_cast<char>(static_cast<unsigned char>(n > 255 ? 255 : n)));
                SetText(r, out);
                break;
            }
            // The first byte is read as unsigned, and an empty text gives 0.
            case ExprFn::Asc: r.d = args[0].n ? static_cast<unsigned char>(args[0].p[0]) : 0; break;
            case ExprFn::Str: {
                // The width is capped at 255 and the decimals at 18 before formatting.
                const double w = Count(args[1].d), d = Count(args[2].d);
                out = ExprFormatNumber(args[0].d, static_cast<int>(std::min(w, 255.0)),
                                       static_cast<int>(std::min(d, 18.0)));
                SetText(r, out);
                break;
            }
            case ExprFn::Val: r.d = ExprParseNumber(View(args[0])); break;
            case ExprFn::Dtos:
                out.resize(8);
                // A date outside the range is converted as day 0.
                ExprDbfFromJulian(DayOf(args[0].d), out.data());
                SetText(r, out);
                break;
            case ExprFn::Dtoc:
                // The text follows the context's date format and century setting.
                out = ExprFormatDate(DayOf(args[0].d), ctx.dateFormat, ctx.century);
                SetText(r, out);
                break;
            case ExprFn::Ctod: r.d = ExprParseDate(View(args[0]), ctx.dateFormat); break;
            case ExprFn::Year:
            case ExprFn::Month:
            case ExprFn::Day: {
                int y, m, d;
                // The day is split into calendar parts once, and the function picks the year,
                // month or day part.
                ExprCalendarDate(DayOf(args[0].d), y, m, d);
                const auto fn = static_cast<ExprFn>(in.sub);
                r.d = fn == ExprFn::Year ? y : fn == ExprFn::Month ? m : d;
                break;
            }
            // Truncates toward zero: INT(-2.7) gives -2.
            case ExprFn::Int: r.d = std::trunc(args[0].d); break;
            case ExprFn::Abs: r.d = std::fabs(args[0].d); break;
            case ExprFn::Round: {
                // Decimals are truncated and clamped to -22 through 22, and NaN means 0.
                const double d = std::isnan(args[1].d) ? 0 : std::trunc(args[1].d);
                r.d = ExprRound(args[0].d, static_cast<int>(std::clamp(d, -22.0, 22.0)));
                break;
            }
            // Same rule as the ModNum operator: the result takes the divisor's sign.
            case ExprFn::Mod: {
                const double b = args[1].d;
                if (b == 0)
                    return Fail(error, in.position, "Division durch Null");
                double m = std::fmod(args[0].d, b);
                if (m != 0 && ((m < 0) != (b < 0)))
                    m += b;
                r.d = m;
                break;
            }
            case ExprFn::EmptyChar:
                // Blanks, tabs and line breaks count as empty.
                r.d = View(args[0]).find_first_not_of(" \t\r\n") == std::string_view::npos;
                break;
            case ExprFn::EmptyNum:
            // An empty number or logical is 0 or false.
            case ExprFn::EmptyLogical: r.d = args[0].d == 0; break;
            case ExprFn::MinNum: r.d = std::min(args[0].d, args[1].d); break;
            case ExprFn::MaxNum: r.d = std::max(args[0].d, args[1].d); break;
            case ExprFn::MinChar:
            case ExprFn::MaxChar: {
                // r already holds args[0], so only the other outcome needs a copy, and a tie keeps
                // the first. The comparison is padded and ignores SET EXACT.
                const int c = ComparePadded(View(args[0]), View(args[1]));
                const bool takeSecond = static_cast<ExprFn>(in.sub) == ExprFn::MinChar ? c > 0 : c < 0;
                if (takeSecond)
                    r = args[1];
                break;
            }
            case ExprFn::BetweenNum:
            case ExprFn::BetweenLogical:
                // Both bounds are inclusive.
                r.d = args[0].d >= args[1].d && args[0].d <= args[2].d;
                break;
            case ExprFn::BetweenChar:
                // With SET EXACT off, each bound is compared only over its own length, so
                // BETWEEN("Smith", "Sm", "Sn") is true.
                r.d = CompareText(View(args[0]), View(args[1]), ctx.exact) >= 0 &&
                      CompareText(View(args[0]), View(args[2]), ctx.exact) <= 0;
                break;
            }
            break;
        }
        }
        // Every instruction except a taken jump reaches this increment.
        ++pc;
    }
    // The value left in the first slot is the result. Every field of result is reset first so
    // members of other types carry nothing from earlier calls.
    const ExprSlot& top = base[0];
    result.type = p.type;
    result.number = 0;
    result.logical = false;
    result.text = {};
    switch (p.type) {
    case ExprType::Character: result.text = View(top); break;
    case ExprType::Logical: result.logical = top.d != 0; break;
    case ExprType::Numeric: result.number = top.d; break;
    // Date results go through DayOf, so a day outside the range becomes the empty date.
    case ExprType::Date: result.number = DayOf(top.d); break;
    }
    return true;
}

bool Expression::EvaluateLogical(const std::uint8_t* record, std::size_t recordSize, const ExprContext& context,
                                 bool& result, ExprError* error)
{
    // result stays false on any failure, and the type is checked before anything is evaluated.
    result = false;
    if (program_->type != ExprType::Logical)
        return Fail(error, 0, "Ausdruck ist nicht logisch");
    ExprValue value;
    if (!Evaluate(record, recordSize, context, value, error))
        return false;
    result = value.logical;
    return true;
}

bool Expression::EvaluateText(const std::uint8_t* record, std::size_t recordSize, const ExprContext& context,
                              std::string& text, ExprError* error)
{
    text.clear();
    ExprValue value;
    if (!Evaluate(record, recordSize, context, value, error))
        return false;
    // Any type becomes text: logicals as ".T." or ".F.", dates as 8 DBF characters, and numbers in
    // width 10 without decimals.
    switch (value.type) {
    case ExprType::Character: text.assign(value.text); break;
    case ExprType::Logical: text = value.logical ? ".T." : ".F."; break;
    case ExprType::Date:
        text.resize(8);
        ExprDbfFromJulian(static_cast<std::int32_t>(value.number), text.data());
        break;
    case ExprType::Numeric: text = ExprFormatNumber(value.number, 10, 0); break;
    }
    return true;
}

std::size_t Expression::KeyLength(ExprError* error) const
{
    // Numeric and date keys have the fixed length kNumericKeyLength, and logical keys have length
    // 1. Character keys need a fixed, non-zero width from the compiler that is no larger than
    // kMaxKeyLength. 0 signals an error.
    switch (program_->type) {
    case ExprType::Numeric:
    case ExprType::Date: return kNumericKeyLength;
    case ExprType::Logical: return 1;
    case ExprType::Character: break;
    }
    if (!program_->widthFixed || program_->width == 0) {
        Fail(error, 0, "Schlüssellänge des Ausdrucks ist nicht fest (Memofeld oder variable Länge)");
        return 0;
    }
    if (program_->width > kMaxKeyLength) {
        Fail(error, 0, "Schlüssel zu lang (" + std::to_string(program_->width) + " Zeichen, höchstens " +
                           std::to_string(kMaxKeyLength) + ")");
        return 0;
    }
    return program_->width;
}

bool Expression::MakeKey(const std::uint8_t* record, std::size_t recordSize, const ExprContext& context,
                         std::string& key, ExprError* error)
{
    // The length is checked before evaluating, so an expression with no fixed key width fails
    // without reading the record.
    const std::size_t length = KeyLength(error);
    if (length == 0)
        return false;
    ExprValue value;
    if (!Evaluate(record, recordSize, context, value, error))
        return false;
    ExprKeyFromValue(value, length, key);
    return true;
}

void ExprKeyFromValue(const ExprValue& value, std::size_t keyLength, std::string& key)
{
    switch (value.type) {
    case ExprType::Character:
        // Character values are cut or blank-padded to keyLength; "ab" in a 4-byte key gives "ab
        // ". Numbers and dates get ExprNumericKey's fixed bytes, and logicals 'T' or 'F'.
        key.assign(value.text, 0, std::min(keyLength, value.text.size()));
        key.resize(keyLength, ' ');
        return;
    case ExprType::Numeric:
    case ExprType::Date: {
        std::uint8_t bytes[kNumericKeyLength];
        ExprNumericKey(value.number, bytes);
        key.assign(reinterpret_cast<const char*>(bytes), kNumericKeyLength);
        return;
    }
    case ExprType::Logical: key.assign(1, value.logical ? 'T' : 'F'); return;
    }
}

std::string ExprErrorText(const ExprError& error)
{
    // Position 0 means no position is known, so only the message is shown.
    if (error.position == 0)
        return error.message;
    return "Fehler an Position " + std::to_string(error.position) + ": " + error.message;
}

}  // namespace dbfexpr
