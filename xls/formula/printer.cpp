#include "xls/formula/printer.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "celvo/xlerror.h"
#include "platform/bytes.h"
#include "xls/formula/ptg.h"
#include "xls/string_options.h"
#include "shared/array_blocks.h"
#include "shared/cellref.h"
#include "shared/numtext.h"
#include "shared/sheetname.h"

namespace celvo {

namespace {

// A PtgNum operand in its shortest form. A whole number up to 65535 then
// compiles back to a PtgInt, which holds the same value. Infinities and
// NaN have no formula text.
u16string numberOperand(double value)
{
    if (!std::isfinite(value)) throw xlerror("can't print formula: a number constant is not finite");
    return formatShortest(value);
}

// How the text of an operand binds beside the reference operators, which
// bind tighter than every other operator: ":" (range) tighter than " "
// (intersection), and that tighter than "," (union). An operand of a
// reference operator that binds more loosely than the operator itself (or
// as loosely, on its right) is put in parentheses.
enum class Binding : std::uint8_t {
    // An arithmetic, text or comparison operation, a sign, a percentage,
    // and a number (whose text can read as a row, as in "1:2", or hold a
    // sign).
    Loose,
    Union,
    Intersection,
    Range,  // also the text of an area, which holds a ":"
    Tight,  // any other operand
};

// What else an operand's text is, for the operators and calls around it.
enum class Kind : std::uint8_t {
    Plain,
    // A defined or external name, which a call by name may call.
    Name,
    // A reference with its sheet, which a ":" after it would join to the
    // cell that follows ("Sheet2!A1:B2" reads as a range of Sheet2).
    SheetReference,
};

// Formula text built from tokens in postfix order. Each operand on the stack
// is a chain of pieces of one text buffer, which joining two operands links
// in constant time; the text is copied out once at the end, so that a
// formula of many terms costs in proportion to its length, in little memory.
// An operand's text is written straight into the buffer, and the buffer and
// the list of pieces are sized from the tokens at the start (three
// characters of text for every two bytes of tokens, two pieces for every
// five bytes, which nine formulas in ten of real files hold to), so that a
// formula takes a few blocks of memory, not some for each term.
class Infix {
public:
    explicit Infix(std::size_t tokenBytes)
    {
        if (tokenBytes > kMaxTokenBytes) throw xlerror("can't print formula: the formula is too long");
        buffer_.reserve(tokenBytes + tokenBytes / 2 + 16);
        pieces_.reserve(tokenBytes * 2 / 5 + 8);
        stack_.reserve(16);
    }

    // The buffer, for an operand's text to be appended to it, from the
    // position start() gives, before operandSince(that position) ends it.
    u16string& out() { return buffer_; }
    std::size_t start() const { return buffer_.size(); }
    void operandSince(std::size_t at, Binding binding = Binding::Tight, Kind kind = Kind::Plain)
    {
        Chain chain = pieceSince(at);
        chain.binding = binding;
        chain.kind = kind;
        stack_.push_back(chain);
    }
    void operand(u16view text, Binding binding = Binding::Tight, Kind kind = Kind::Plain)
    {
        const std::size_t at = start();
        buffer_.append(text.data(), text.size());
        operandSince(at, binding, kind);
    }
    void prefix(u16view op, const char* message)
    {
        if (stack_.empty()) throw xlerror(message);
        const Chain sign = piece(op);
        stack_.back() = loose(join(sign, unionApart(stack_.back())));
    }
    void percent()
    {
        if (stack_.empty()) throw xlerror("toInfix error: incorrect percent expression");
        stack_.back() = loose(join(unionApart(stack_.back()), piece(u"%")));
    }
    // An arithmetic, text or comparison operator: its operands keep the
    // parentheses the tokens give them, and a union gets its own.
    void binary(u16view op)
    {
        if (stack_.size() < 2) throw xlerror("toInfix error: expected two operands for binary operator");
        const Chain right = unionApart(stack_.back());
        stack_.pop_back();
        const Chain middle = piece(op);
        stack_.back() = loose(join(join(unionApart(stack_.back()), middle), right));
    }
    // A reference operator of the given binding (Range, Intersection or
    // Union), which groups from the left.
    void reference(u16view op, Binding binding)
    {
        if (stack_.size() < 2) throw xlerror("toInfix error: expected two operands for binary operator");
        Chain right = stack_.back();
        stack_.pop_back();
        Chain left = stack_.back();
        if (left.binding < binding || (binding == Binding::Range && left.kind == Kind::SheetReference))
            left = enclose(left);
        if (right.binding <= binding) right = enclose(right);
        const Chain middle = piece(op);
        Chain joined = join(join(left, middle), right);
        joined.binding = binding;
        stack_.back() = joined;
    }
    void paren()
    {
        if (stack_.empty()) throw xlerror("toInfix error: incorrect brackets");
        stack_.back() = enclose(stack_.back());
    }
    // A call of count arguments; byName: the first of them is the called
    // name (an add-in function or a macro), not an argument. A union as an
    // argument stands in parentheses, so that its "," does not part
    // arguments.
    void call(u16view name, std::size_t count, bool byName)
    {
        if (stack_.size() < count || (byName && count == 0))
            throw xlerror("toInfix error: incorrect function expression");
        const std::size_t start = stack_.size() - count;
        if (byName && stack_[start].kind != Kind::Name)
            throw xlerror("can't print formula: a function is called by something other than its name");
        Chain text = byName ? stack_[start] : piece(name);
        text = join(text, piece(u"("));
        const std::size_t first = byName ? start + 1 : start;
        for (std::size_t i = first; i < stack_.size(); ++i) {
            if (i != first) text = join(text, piece(u";"));
            text = join(text, unionApart(stack_[i]));
        }
        text = join(text, piece(u")"));
        stack_.resize(start);
        stack_.push_back(text);
    }

    u16string text() const
    {
        if (stack_.size() != 1) throw xlerror("can't build infix formula string");
        std::size_t size = 0;
        for (Index i = stack_.back().head; i != kEnd; i = pieces_[i].next) size += pieces_[i].size;
        u16string out;
        out.reserve(size);
        for (Index i = stack_.back().head; i != kEnd; i = pieces_[i].next)
            out.append(buffer_, pieces_[i].at, pieces_[i].size);
        return out;
    }

private:
    // Places in the buffer and in the list of pieces, in 32 bits: the
    // tokens of a formula are far fewer than kMaxTokenBytes, and a byte of
    // them prints as at most a few hundred characters.
    using Index = std::uint32_t;
    static constexpr Index kEnd = UINT32_MAX;
    static constexpr std::size_t kMaxTokenBytes = 1u << 20;
    struct Piece {
        Index at;
        Index size;
        Index next;
    };
    struct Chain {
        Index head;
        Index tail;
        Binding binding = Binding::Tight;
        Kind kind = Kind::Plain;
    };

    // The text from `at` to the end of the buffer as a piece of its own.
    Chain pieceSince(std::size_t at)
    {
        pieces_.push_back({static_cast<Index>(at), static_cast<Index>(buffer_.size() - at), kEnd});
        const auto index = static_cast<Index>(pieces_.size() - 1);
        return Chain{index, index};
    }
    Chain piece(u16view text)
    {
        const std::size_t at = buffer_.size();
        buffer_.append(text.data(), text.size());
        return pieceSince(at);
    }
    // a and b joined, a plain operand until the caller says otherwise.
    Chain join(Chain a, Chain b)
    {
        pieces_[a.tail].next = b.head;
        return Chain{a.head, b.tail};
    }
    Chain enclose(Chain chain)
    {
        const Chain open = piece(u"(");
        return join(join(open, chain), piece(u")"));
    }
    Chain unionApart(Chain chain) { return chain.binding == Binding::Union ? enclose(chain) : chain; }
    static Chain loose(Chain chain)
    {
        chain.binding = Binding::Loose;
        return chain;
    }

    u16string buffer_;
    std::vector<Piece> pieces_;
    std::vector<Chain> stack_;
};

const char16_t* const kBinary[] = {u"+", u"-", u"*", u"/", u"^", u"&", u"<", u"<=", u"=", u">=", u">", u"<>"};

// The last column of a sheet.
constexpr unsigned kLastColumn = 255;

// The function number of a call whose first argument names the function
// (an add-in function or a macro).
constexpr std::uint16_t kNamedCall = 255;

// The text of an error value, as formulas write it.
const char16_t* errorText(std::uint8_t code)
{
    switch (code) {
    case 0x00: return u"#NULL!";
    case 0x07: return u"#DIV/0!";
    case 0x0F: return u"#VALUE!";
    case 0x17: return u"#REF!";
    case 0x1D: return u"#NAME?";
    case 0x24: return u"#NUM!";
    case 0x2A: return u"#N/A";
    default: throw xlerror("can't print formula: unknown error value " + std::to_string(code));
    }
}

class TokenReader {
public:
    TokenReader(const FormulaContext& context, int baseRow, int baseCol, const std::uint8_t* extra,
                std::size_t extraSize)
        : context_(context), baseRow_(baseRow), baseCol_(baseCol), biff5_(context.biff5()), extra_(extra),
          extraSize_(extraSize)
    {
    }

    // Each token's operand is read from the token stream itself, where its
    // unit lies, and must end where the unit ends.
    u16string read(const std::uint8_t* tokens, std::size_t size)
    {
        Infix infix(size);
        ByteReader in(tokens, size, kCutShort);
        while (!in.atEnd()) {
            const PtgUnit unit = readPtgUnit(in, biff5_);
            const std::size_t end = in.pos();
            in.seek(end - unit.operandSize);
            item(unit.id, in, infix);
            if (in.pos() > end) throw xlerror(kCutShort);
            in.seek(end);
        }
        return infix.text();
    }

private:
    static constexpr const char* kCutShort = "GetFormula move1 error";

    void item(std::uint8_t id, ByteReader& in, Infix& infix)
    {
        auto operand = [&infix](u16view text) { infix.operand(text); };
        u16string& out = infix.out();
        const std::size_t at = infix.start();
        if (id >= ptg::kAdd && id <= ptg::kNe) {
            infix.binary(kBinary[id - ptg::kAdd]);
            return;
        }
        switch (id) {
        // The reference operators: intersection, union, range.
        case ptg::kIsect: infix.reference(u" ", Binding::Intersection); return;
        case ptg::kUnion: infix.reference(u",", Binding::Union); return;
        case ptg::kRange: infix.reference(u":", Binding::Range); return;
        case ptg::kUplus: infix.prefix(u"+", "toInfix error: incorrect unary plus expression"); return;
        case ptg::kUminus: infix.prefix(u"-", "toInfix error: incorrect unary minus expression"); return;
        case ptg::kPercent: infix.percent(); return;
        case ptg::kParen: infix.paren(); return;
        // A missing argument shows as nothing between its separators.
        case ptg::kMissArg: operand({}); return;
        case ptg::kStr:
            stringText(out, in, in.u8());
            infix.operandSince(at);
            return;
        case ptg::kAttr:
            if (in.u8() == ptg::kAttrSum) infix.call(u"SUM", 1, false);
            return;
        case ptg::kErr: operand(errorText(in.u8())); return;
        case ptg::kBool: operand(in.u8() ? u"TRUE" : u"FALSE"); return;
        case ptg::kInt: infix.operand(intToWstr(in.u16()), Binding::Loose); return;
        case ptg::kNum: infix.operand(numberOperand(in.f64()), Binding::Loose); return;
        // A cell of a shared or array formula, or of a data table, whose
        // formula is not there to be read.
        case ptg::kExp: throw xlerror("can't print formula: the shared formula it refers to is not found");
        case ptg::kTbl: throw xlerror(kDataTableTextMessage);
        case ptg::kExtend: throw xlerror("can't print formula: natural-language references are not supported");
        default: break;
        }
        const FunctionTable& functions = context_.functionTable();
        switch (ptg::base(id)) {
        case ptg::kArray:
            arrayText(out);
            infix.operandSince(at);
            return;
        case ptg::kFunc: {
            const std::uint16_t number = in.u16();
            std::uint8_t count = 0;
            const u16view name = functionName(functions, number, &count);
            infix.call(name, count, false);
            return;
        }
        case ptg::kFuncVar: {
            std::uint8_t count = in.u8();
            const std::uint16_t number = in.u16();
            if (number == kNamedCall) {
                infix.call({}, count, true);
                return;
            }
            infix.call(functionName(functions, number, nullptr), count, false);
            return;
        }
        case ptg::kName: {
            const std::uint32_t number = biff5_ ? in.u16() : in.u32();
            if (!context_.definedNameText(number, text_))
                throw xlerror("can't print formula: defined name " + std::to_string(number) + " is not found");
            infix.operand(text_, Binding::Tight, Kind::Name);
            return;
        }
        case ptg::kNameX: infix.operand(externalName(in), Binding::Tight, Kind::Name); return;
        case ptg::kRef:
            cellText(out, readLoc(in, false), false);
            infix.operandSince(at);
            return;
        case ptg::kRefN:
            cellText(out, readLoc(in, true), true);
            infix.operandSince(at);
            return;
        case ptg::kArea: case ptg::kAreaN:
            areaText(out, in, ptg::base(id) == ptg::kAreaN);
            infix.operandSince(at, Binding::Range);
            return;
        case ptg::kRef3d:
            out += sheetPart(in);
            cellText(out, readLoc(in, false), false);
            infix.operandSince(at, Binding::Tight, Kind::SheetReference);
            return;
        // A range whose sheets are gone reads "#REF!A1:B2", which compiles
        // back to the same tokens.
        case ptg::kArea3d:
            out += sheetPart(in);
            areaText(out, in, false);
            infix.operandSince(at, Binding::Range, Kind::SheetReference);
            return;
        // The subexpression that follows a Mem token gives the value; the
        // token itself shows nothing. The rectangles of a PtgMemArea stand
        // in the data after the tokens, before the values of the array
        // constants that come after it.
        case ptg::kMemArea:
            ++memAreasUnread_;
            return;
        case ptg::kMemErr: case ptg::kMemNoMem: case ptg::kMemFunc:
            return;
        // References whose cells were deleted.
        case ptg::kRefErr: case ptg::kAreaErr: operand(u"#REF!"); return;
        case ptg::kRefErr3d: case ptg::kAreaErr3d:
            out += sheetPart(in);
            out += u"#REF!";
            infix.operandSince(at, Binding::Tight, Kind::SheetReference);
            return;
        default:
            throw xlerror("can't recognize formula block: unknown ptg");
        }
    }

    static u16view functionName(const FunctionTable& functions, std::uint16_t number, std::uint8_t* count)
    {
        // Bit 15 marks a command of a macro sheet, which has no name here.
        const u16view name = number & 0x8000 ? u16view(u"?") : functions.nameById(number, count);
        if (name == u"?") throw xlerror("can't print formula: unknown function number " + std::to_string(number));
        return name;
    }

    // A cell operand; a BIFF5 book keeps the relative flags in the top bits
    // of a 14-bit row and the column in one byte. The row of a relative
    // shared-formula reference is an offset, made a 16-bit one here.
    RgceLoc readLoc(ByteReader& in, bool offset) const
    {
        if (!biff5_) {
            RgceLoc loc;
            loc.read(in);
            return loc;
        }
        const std::uint16_t word = in.u16();
        const std::uint8_t col = in.u8();
        return loc5(word, col, offset);
    }

    static RgceLoc loc5(std::uint16_t word, std::uint8_t col, bool offset)
    {
        std::uint16_t row = word & 0x3FFF;
        if (offset && (word & 0x8000) && (row & 0x2000)) row |= 0xC000;
        return RgceLoc::fromWords(row, static_cast<std::uint16_t>(col | (word & 0xC000)));
    }

    // A string constant of `count` characters, as formula text shows it:
    // in double quotes, its own quotes doubled.
    void stringText(u16string& out, ByteReader& in, std::size_t count)
    {
        if (biff5_) {
            text_ = context_.narrowText(in.take(count), count);
        } else {
            StringOptions options;
            options.read(in);
            text_.resize(count);
            for (char16_t& c : text_)
                c = options.wide() ? static_cast<char16_t>(in.u16()) : static_cast<char16_t>(in.u8());
            in.skip(options.tailSize());
        }
        enclosedIn(out, text_, u'"');
    }

    // An array constant: its values follow the tokens, row by row, in the
    // order of the array tokens. Printed as the formula text of the
    // applications writes it: "," between columns, ";" between rows.
    void arrayText(u16string& out)
    {
        if (!values_) values_.emplace(extra_, extraSize_, "can't print formula: the values of an array constant are cut short");
        ByteReader& values = *values_;
        for (; memAreasUnread_ > 0; --memAreasUnread_)
            values.skip(memAreaRectangleSize(biff5_) * std::size_t(values.u16()));
        const ArrayConstantSize size = readArrayConstantSize(values, biff5_);
        // (A BIFF5 book can count no rows, which no formula's text shows.)
        if (size.rows == 0) throw xlerror("can't print formula: an array constant has no values");
        out += u'{';
        for (std::size_t r = 0; r < size.rows; ++r) {
            if (r) out += u';';
            for (std::size_t c = 0; c < size.cols; ++c) {
                if (c) out += u',';
                arrayValue(out, values);
            }
        }
        out += u'}';
    }

    void arrayValue(u16string& out, ByteReader& values)
    {
        const std::uint8_t type = values.u8();
        switch (type) {
        case 0x00: values.skip(8); return;
        case 0x01: out += numberOperand(values.f64()); return;
        case 0x02: {
            const std::size_t count = biff5_ ? values.u8() : values.u16();
            stringText(out, values, count);
            return;
        }
        case 0x04: {
            const bool value = values.u8() != 0;
            values.skip(7);
            out += value ? u"TRUE" : u"FALSE";
            return;
        }
        case 0x10: {
            out += errorText(values.u8());
            values.skip(7);
            return;
        }
        default:
            throw xlerror("can't print formula: unknown value type " + std::to_string(type) + " in an array constant");
        }
    }

    void cellText(u16string& out, const RgceLoc& loc, bool offset) const
    {
        unsigned row = loc.row();
        unsigned col = loc.col();
        if (offset && loc.rowRelative()) row = (row + static_cast<unsigned>(baseRow_)) & 0xFFFF;
        if (offset && loc.colRelative()) col = (col + static_cast<unsigned>(baseCol_)) & 0xFF;
        // The column field has room for 16,384 columns; a sheet has 256.
        if (col > kLastColumn)
            throw xlerror("can't print formula: a reference names column " + std::to_string(col + 1) +
                          ", past the sheet's " + std::to_string(kLastColumn + 1));
        if (!loc.colRelative()) out += u'$';
        columnLetters(out, static_cast<int>(col));
        if (!loc.rowRelative()) out += u'$';
        out += intToWstr(static_cast<int>(row) + 1);
    }

    void areaText(u16string& out, ByteReader& in, bool offset) const
    {
        if (biff5_) {
            const std::uint16_t rowFirst = in.u16();
            const std::uint16_t rowLast = in.u16();
            const std::uint8_t colFirst = in.u8();
            const std::uint8_t colLast = in.u8();
            cellText(out, loc5(rowFirst, colFirst, offset), offset);
            out += u':';
            cellText(out, loc5(rowLast, colLast, offset), offset);
            return;
        }
        RgceArea area;
        area.read(in);
        cellText(out, area.first(), offset);
        out += u':';
        cellText(out, area.last(), offset);
    }

    // The sheet part of a 3-D reference with its "!". In a BIFF5 book the
    // token names the sheets itself; a negative EXTERNSHEET number marks the
    // book's own sheets.
    u16string sheetPart(ByteReader& in) const
    {
        if (biff5_) {
            const auto index = static_cast<std::int16_t>(in.u16());
            in.skip(8);
            const auto first = static_cast<std::int16_t>(in.u16());
            const auto last = static_cast<std::int16_t>(in.u16());
            if (index >= 0) throw xlerror("can't print formula: references into other workbooks of a BIFF5 book are not supported");
            return sheetRangeText(first, last);
        }
        const std::uint16_t index = in.u16();
        int first = -1, last = -1;
        if (context_.externSheetRange(index, first, last)) return sheetRangeText(first, last);
        u16string external;
        if (context_.externalSheetText(index, external)) return quoteExternalForFormula(external) + u'!';
        // An entry that is not there reads as deleted sheets.
        return u"#REF!";
    }

    u16string sheetRangeText(int first, int last) const
    {
        const int count = context_.sheetCount();
        if (first < 0 || last < 0 || first >= count || last >= count) return u"#REF!";
        if (first == last) return quoteSheetNameForFormula(context_.sheetName(first)) + u'!';
        u16string a = context_.sheetName(first);
        u16string b = context_.sheetName(last);
        u16string qa = quoteSheetNameForFormula(a);
        u16string qb = quoteSheetNameForFormula(b);
        if (qa == a && qb == b) return a + u':' + b + u'!';
        return quoteSheetNameForFormula(a + u':' + b) + u'!';
    }

    u16string externalName(ByteReader& in) const
    {
        if (biff5_) throw xlerror("can't print formula: external names of a BIFF5 book are not supported");
        const std::uint16_t index = in.u16();
        const std::uint16_t number = in.u16();
        u16string text;
        if (!context_.externalNameText(index, number, text))
            throw xlerror("can't print formula: external name " + std::to_string(number) + " is not found");
        return text;
    }

    const FormulaContext& context_;
    int baseRow_;
    int baseCol_;
    bool biff5_;
    // The values of the array constants, read from the first array token on.
    const std::uint8_t* extra_;
    std::size_t extraSize_;
    std::optional<ByteReader> values_;
    // The PtgMemArea tokens read whose rectangles the values have not yet
    // passed.
    std::size_t memAreasUnread_ = 0;
    // The text of a string constant or a defined name, kept for the next.
    u16string text_;
};

}  // namespace

u16string printFormula(const std::uint8_t* tokens, std::size_t size, const FormulaContext& context, int baseRow,
                       int baseCol, const std::uint8_t* extra, std::size_t extraSize)
{
    return TokenReader(context, baseRow, baseCol, extra, extraSize).read(tokens, size);
}

}  // namespace celvo
