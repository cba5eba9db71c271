#include "xls/formula/printer.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "celvo/xlerror.h"
#include "platform/bytes.h"
#include "xls/formula/ptg.h"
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
class Infix {
public:
    void operand(u16view text, Binding binding = Binding::Tight, Kind kind = Kind::Plain)
    {
        Chain chain = piece(text);
        chain.binding = binding;
        chain.kind = kind;
        stack_.push_back(chain);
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
        for (std::size_t i = stack_.back().head; i != kEnd; i = pieces_[i].next) size += pieces_[i].size;
        u16string out;
        out.reserve(size);
        for (std::size_t i = stack_.back().head; i != kEnd; i = pieces_[i].next)
            out.append(buffer_, pieces_[i].at, pieces_[i].size);
        return out;
    }

private:
    static constexpr std::size_t kEnd = SIZE_MAX;
    struct Piece {
        std::size_t at;
        std::size_t size;
        std::size_t next;
    };
    struct Chain {
        std::size_t head;
        std::size_t tail;
        Binding binding = Binding::Tight;
        Kind kind = Kind::Plain;
    };

    Chain piece(u16view text)
    {
        pieces_.push_back({buffer_.size(), text.size(), kEnd});
        buffer_.append(text.data(), text.size());
        return Chain{pieces_.size() - 1, pieces_.size() - 1};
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
        : context_(context), baseRow_(baseRow), baseCol_(baseCol), biff5_(context.biff5()),
          extra_(extra, extraSize, "can't print formula: the values of an array constant are cut short")
    {
    }

    u16string read(const std::uint8_t* tokens, std::size_t size)
    {
        Infix infix;
        ByteReader in(tokens, size, "GetFormula move1 error");
        while (!in.atEnd()) {
            PtgUnit unit = readPtgUnit(in, biff5_);
            ByteReader operand(unit.operand, unit.operandSize, "GetFormula move1 error");
            item(unit.id, operand, infix);
        }
        return infix.text();
    }

private:
    void item(std::uint8_t id, ByteReader& in, Infix& infix)
    {
        auto operand = [&infix](u16view text) { infix.operand(text); };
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
        case ptg::kStr: operand(stringText(in, in.u8())); return;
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
        case ptg::kTbl: throw xlerror("can't print formula: a cell of a data table has no formula text");
        case ptg::kExtend: throw xlerror("can't print formula: natural-language references are not supported");
        default: break;
        }
        const FunctionTable& functions = context_.functionTable();
        switch (ptg::base(id)) {
        case ptg::kArray: operand(arrayText()); return;
        case ptg::kFunc: {
            const std::uint16_t number = in.u16();
            std::uint8_t count = 0;
            const u16string name = functionName(functions, number, &count);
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
            u16string name;
            if (!context_.definedNameText(number, name))
                throw xlerror("can't print formula: defined name " + std::to_string(number) + " is not found");
            infix.operand(name, Binding::Tight, Kind::Name);
            return;
        }
        case ptg::kNameX: infix.operand(externalName(in), Binding::Tight, Kind::Name); return;
        case ptg::kRef: operand(cellText(readLoc(in, false), false)); return;
        case ptg::kRefN: operand(cellText(readLoc(in, true), true)); return;
        case ptg::kArea: infix.operand(areaText(in, false), Binding::Range); return;
        case ptg::kAreaN: infix.operand(areaText(in, true), Binding::Range); return;
        case ptg::kRef3d: {
            u16string text = sheetPart(in);
            infix.operand(text + cellText(readLoc(in, false), false), Binding::Tight, Kind::SheetReference);
            return;
        }
        // A range whose sheets are gone reads "#REF!A1:B2", which compiles
        // back to the same tokens.
        case ptg::kArea3d: {
            u16string text = sheetPart(in);
            infix.operand(text + areaText(in, false), Binding::Range, Kind::SheetReference);
            return;
        }
        // The subexpression that follows a Mem token gives the value; the
        // token itself shows nothing.
        case ptg::kMemArea: case ptg::kMemErr: case ptg::kMemNoMem: case ptg::kMemFunc:
            return;
        // References whose cells were deleted.
        case ptg::kRefErr: case ptg::kAreaErr: operand(u"#REF!"); return;
        case ptg::kRefErr3d: case ptg::kAreaErr3d:
            infix.operand(sheetPart(in) + u"#REF!", Binding::Tight, Kind::SheetReference);
            return;
        default:
            throw xlerror("can't recognize formula block: unknown ptg");
        }
    }

    static u16string functionName(const FunctionTable& functions, std::uint16_t number, std::uint8_t* count)
    {
        // Bit 15 marks a command of a macro sheet, which has no name here.
        u16string name = number & 0x8000 ? u16string(u"?") : functions.nameById(number, count);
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
    u16string stringText(ByteReader& in, std::size_t count) const
    {
        u16string value;
        if (biff5_) {
            value = context_.narrowText(in.take(count), count);
        } else {
            const bool wide = in.u8() & 1;
            for (std::size_t i = 0; i < count; ++i)
                value += wide ? static_cast<char16_t>(in.u16()) : static_cast<char16_t>(in.u8());
        }
        return enclosedIn(value, u'"');
    }

    // An array constant: its values follow the tokens, row by row, in the
    // order of the array tokens. Printed as the formula text of the
    // applications writes it: "," between columns, ";" between rows.
    u16string arrayText()
    {
        const unsigned cols = static_cast<unsigned>(extra_.u8()) + 1;
        const unsigned rows = static_cast<unsigned>(extra_.u16()) + 1;
        u16string text(u"{");
        for (unsigned r = 0; r < rows; ++r) {
            if (r) text += u';';
            for (unsigned c = 0; c < cols; ++c) {
                if (c) text += u',';
                text += arrayValue();
            }
        }
        text += u'}';
        return text;
    }

    u16string arrayValue()
    {
        const std::uint8_t type = extra_.u8();
        switch (type) {
        case 0x00: extra_.skip(8); return {};
        case 0x01: return numberOperand(extra_.f64());
        case 0x02: {
            const std::size_t count = biff5_ ? extra_.u8() : extra_.u16();
            return stringText(extra_, count);
        }
        case 0x04: {
            const bool value = extra_.u8() != 0;
            extra_.skip(7);
            return value ? u"TRUE" : u"FALSE";
        }
        case 0x10: {
            const char16_t* text = errorText(extra_.u8());
            extra_.skip(7);
            return text;
        }
        default:
            throw xlerror("can't print formula: unknown value type " + std::to_string(type) + " in an array constant");
        }
    }

    u16string cellText(const RgceLoc& loc, bool offset) const
    {
        unsigned row = loc.row();
        unsigned col = loc.col();
        if (offset && loc.rowRelative()) row = (row + static_cast<unsigned>(baseRow_)) & 0xFFFF;
        if (offset && loc.colRelative()) col = (col + static_cast<unsigned>(baseCol_)) & 0xFF;
        // The column field has room for 16,384 columns; a sheet has 256.
        if (col > kLastColumn)
            throw xlerror("can't print formula: a reference names column " + std::to_string(col + 1) +
                          ", past the sheet's " + std::to_string(kLastColumn + 1));
        u16string text;
        if (!loc.colRelative()) text += u'$';
        columnLetters(text, static_cast<int>(col));
        if (!loc.rowRelative()) text += u'$';
        text += intToWstr(static_cast<int>(row) + 1);
        return text;
    }

    u16string areaText(ByteReader& in, bool offset) const
    {
        if (biff5_) {
            const std::uint16_t rowFirst = in.u16();
            const std::uint16_t rowLast = in.u16();
            const std::uint8_t colFirst = in.u8();
            const std::uint8_t colLast = in.u8();
            return cellText(loc5(rowFirst, colFirst, offset), offset) + u':' +
                   cellText(loc5(rowLast, colLast, offset), offset);
        }
        RgceArea area;
        area.read(in);
        return cellText(area.first(), offset) + u':' + cellText(area.last(), offset);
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
    ByteReader extra_;
};

}  // namespace

u16string printFormula(const std::uint8_t* tokens, std::size_t size, const FormulaContext& context, int baseRow,
                       int baseCol, const std::uint8_t* extra, std::size_t extraSize)
{
    return TokenReader(context, baseRow, baseCol, extra, extraSize).read(tokens, size);
}

}  // namespace celvo
