// The marks in printed formula text that the compiler cannot take back, for
// the tests over real files: a formula whose text holds one of them may be
// refused; any other refusal is a fault.
#pragma once

#include <string>

#include "xls/formula/function_table.h"
#include "platform/text.h"
#include "shared/cellref.h"

namespace celvo::test {

// The mark of the printer in a formula text, or "" when there is none:
//  "?"      an add-in function or a name the printer has no text for
//  "#REF!"  a reference into another workbook's sheets or a lost reference
//  "MISS"   a missing argument (a word of its own, not a function name)
//  "ERR"    a lost area or reference (likewise)
//  "union"  the union operator, printed as a comma (arguments are parted
//           by semicolons; a comma inside an array constant parts columns)
//  "isect"  the intersection operator, printed as a space
// Texts in double quotes and sheet names in single quotes are skipped.
inline std::string printerMark(const std::string& text)
{
    auto wordChar = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    };
    int arrays = 0;          // depth of array constants
    char before = 0;         // the last character outside quotes
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            for (++i; i < text.size(); ++i) {
                if (text[i] != c) continue;
                if (i + 1 < text.size() && text[i + 1] == c)
                    ++i;
                else
                    break;
            }
            before = c;
            continue;
        }
        if (c == '?') return "?";
        if (c == ' ') return "isect";
        if (text.compare(i, 5, "#REF!") == 0) return "#REF!";
        if (wordChar(c) && !wordChar(before)) {
            std::size_t end = i;
            while (end < text.size() && wordChar(text[end])) ++end;
            const std::string word = text.substr(i, end - i);
            const bool call = end < text.size() && text[end] == '(';
            if (!call && (word == "MISS" || word == "ERR")) return word;
        }
        if (c == '{') ++arrays;
        if (c == '}' && arrays > 0) --arrays;
        if (c == ',' && arrays == 0) return "union";
        before = c;
    }
    return "";
}

// The forms of formula text that the printer writes for what a file holds
// and the compiler does not take, or "" when the text holds none of them:
//  "error"     an error constant such as #N/A
//  "missing"   an empty argument, as in ADDRESS(1;2;;TRUE)
//  "array"     an array constant in braces
//  "external"  a reference into another workbook ([Book2.xls]Sheet1!A1)
//  "call"      a call of a function the table does not hold (an add-in
//              function or a defined name called as a function)
// Texts in double quotes and sheet names in single quotes are skipped;
// isKnownFunction says whether a called name is one of the table.
template <class KnownFunction>
std::string compilerCannotTake(const std::string& text, KnownFunction isKnownFunction)
{
    auto wordChar = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    };
    char before = '(';  // the last character outside quotes
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            bool bracket = false;  // a workbook in brackets inside a quoted sheet part
            for (++i; i < text.size(); ++i) {
                if (c == '\'' && text[i] == '[') bracket = true;
                if (text[i] != c) continue;
                if (i + 1 < text.size() && text[i + 1] == c)
                    ++i;
                else
                    break;
            }
            if (bracket) return "external";
            before = c;
            continue;
        }
        if (c == '#' && text.compare(i, 5, "#REF!") != 0) return "error";
        if (c == '[') return "external";
        if (c == '{') return "array";
        if ((c == ';' || c == ')') && (before == ';' || before == '(') && !(c == ')' && before == '(')) return "missing";
        if (wordChar(c) && !wordChar(before)) {
            std::size_t end = i;
            while (end < text.size() && wordChar(text[end])) ++end;
            if (end < text.size() && text[end] == '(' && !isKnownFunction(text.substr(i, end - i))) return "call";
            i = end - 1;
            before = text[i];
            continue;
        }
        before = c;
    }
    return "";
}

// Texts of real files that the compiler refuses for reasons of its own.
inline bool knownRefusal(const std::string& text)
{
    static const char* const texts[] = {
        "SUM(rectangle1:rectangle2)",  // a range between two names that read as cell references
    };
    for (const char* known : texts)
        if (text == known) return true;
    return false;
}

// True when a refusal of the text is no fault: it holds a printer's mark, a
// form the compiler does not take, or is one of the known refusals.
inline bool compilerMayRefuse(const std::string& text)
{
    auto known = [](const std::string& name) {
        return FunctionTable::builtIn().rowByName(asciiUpper(utf8ToUtf16(name))) != nullptr;
    };
    return !printerMark(text).empty() || !compilerCannotTake(text, known).empty() || knownRefusal(text);
}

// True when the printer's refusal of a real file's formula is no fault: a
// command of a macro sheet (a function number with bit 15), a
// natural-language reference and a cell of a data table have no formula
// text. Any other refusal (a name or an external name that the book does
// not resolve, say) is a fault.
inline bool printerMayRefuse(const std::string& message)
{
    const std::string command = "can't print formula: unknown function number ";
    if (message.compare(0, command.size(), command) == 0)
        return std::stoul(message.substr(command.size())) >= 0x8000;
    return message == "can't print formula: natural-language references are not supported" ||
           message == "can't print formula: a cell of a data table has no formula text";
}

}  // namespace celvo::test
