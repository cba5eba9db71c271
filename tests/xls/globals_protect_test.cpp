// BOF, the workbook protection records and EXTERNSHEET.
#include "test_support.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "xls/bof_eof.h"
#include "xls/globals_protect.h"
#include "xls/globals_records.h"
#include "xls/sheet_records_pagesetup.h"
#include "xls/sheet_records_settings.h"
#include "word_rows.h"
#include "xls_test_util.h"

namespace celvo {
namespace {

using test::Bytes;
using test::cat;
using test::rec;

// Reads the first record of the stream into r; "" or the error text.
std::string readInto(BiffRecord& r, const Bytes& stream)
{
    // Only the first record is read. An xlerror becomes its message, and any other exception
    // passes on to the test.
    BiffInput in(stream);
    auto cur = in.next();
    try {
        r.read(cur);
        return "";
    } catch (const xlerror& e) {
        return e.what();
    }
}

// The byte count that write reports must equal what reached the output. If they differ, the single
// byte 0xEE is returned, which matches no expected record, so the comparison fails.
Bytes written(const BiffRecord& r)
{
    BiffOutput out;
    std::size_t n = r.write(out);
    return n == out.bytes().size() ? Bytes(out.bytes()) : Bytes{0xEE};
}

TEST(Bof, ReadsEachLengthUpToSixteenBytes)
{
    struct Case {
        const char* name;
        Bytes data;
        std::string error;
        std::uint16_t version, type;
        std::uint32_t history, lowest;
    };
    // Every field is little-endian. Bytes 0-1 give version 0x0600 and bytes 2-3 give type 0x0010.
    // Bytes 8-11 (C9 00 01 00) give history 0x000100C9, and bytes 12-15 (06 04 00 00) give
    // lowestVersion 0x0406. Bytes 4-7 are read but not checked here.
    const Bytes full{0x00, 0x06, 0x10, 0x00, 0xBB, 0x0D, 0xCC, 0x07, 0xC9, 0x00, 0x01, 0x00, 0x06, 0x04, 0x00, 0x00};
    // Bodies of 8, 12, 16 and 20 bytes are accepted, and bodies of 0, 7 and 10 bytes are refused.
    // A field that the body does not reach keeps its default: history 1 and lowestVersion 6, as
    // the written defaults show. So the 8-byte case ends with 1 and 6, and the 12-byte case keeps
    // lowestVersion 6.
    const std::vector<Case> cases = {
        {"16 bytes", full, "", 0x0600, 0x0010, 0x000100C9, 0x0406},
        {"8 bytes (BIFF5) keeps the rest", {0x00, 0x05, 0x05, 0x00, 0x01, 0x02, 0x03, 0x04}, "", 0x0500, 0x0005, 1, 6},
        {"12 bytes", Bytes(full.begin(), full.begin() + 12), "", 0x0600, 0x0010, 0x000100C9, 6},
        {"20 bytes: the 4 past the fields are left", cat(full, Bytes(4, 0)), "", 0x0600, 0x0010, 0x000100C9, 0x0406},
        {"ends inside a field", Bytes(full.begin(), full.begin() + 7), "Bof size is incorrect", 0, 0, 0, 0},
        {"ends inside the history field", Bytes(full.begin(), full.begin() + 10), "Bof size is incorrect", 0, 0, 0,
         0},
        {"empty", {}, "Bof size is incorrect", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // A new Bof for each case, so the fields a short body leaves untouched show their defaults
        // and not the previous case's values.
        Bof b;
        EXPECT_EQ(readInto(b, rec(Bof::kId, c.data)), c.error) << c.name;
        if (!c.error.empty()) continue;
        EXPECT_EQ(b.version, c.version) << c.name;
        EXPECT_EQ(b.type, c.type) << c.name;
        EXPECT_EQ(b.history, c.history) << c.name;
        EXPECT_EQ(b.lowestVersion, c.lowest) << c.name;
    }
}

TEST(Bof, WritesTheDefaultsAndResets)
{
    Bof b;
    // The default body is 16 bytes under record id 0x0809: version 0x0600, type 0x0005, then two
    // words, history 1 and lowestVersion 6.
    EXPECT_EQ(written(b), rec(0x0809, {0x00, 0x06, 0x05, 0x00, 0xD3, 0x18, 0xCD, 0x07, 1, 0, 0, 0, 6, 0, 0, 0}));
    b.version = 0x0500;
    b.history = 99;
    // reset brings back the defaults of a new record, which undoes both changes made just above.
    b.reset();
    EXPECT_EQ(b.version, 0x0600);
    EXPECT_EQ(b.history, 1u);
}

TEST(ProtectionRecords, ReadTheirValueAndWriteTwoBytes)
{
    struct Kind {
        std::function<std::unique_ptr<WordRecord>()> make;
        std::uint16_t id;
        const char* name;
    };
    // row builds a factory that makes a WordRecord from the globals word row of that name. The
    // Protect and Password classes below are held to the same behaviour as their rows.
    auto row = [](const char* name) {
        return std::function<std::unique_ptr<WordRecord>()>(
            [name] { return std::make_unique<WordRecord>(test::globalsWord(name)); });
    };
    const std::vector<Kind> kinds = {
        {row("Protect"), 0x0012, "Protect"},
        {row("WinProtect"), 0x0019, "WinProtect"},
        {row("Password"), 0x0013, "Password"},
        {row("Prot4Rev"), 0x01AF, "Prot4Rev"},
        {row("Prot4RevPass"), 0x01BC, "Prot4RevPass"},
        {[] { return std::make_unique<Protect>(); }, 0x0012, "Protect"},
        {[] { return std::make_unique<Password>(); }, 0x0013, "Password"},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        // A new record for each kind, so the first write shows its initial value of 0.
        auto r = k.make();
        EXPECT_EQ(r->recordId(), k.id);
        // A new record writes 0.
        EXPECT_EQ(written(*r), rec(k.id, {0, 0}));
        // The two bytes are read little-endian, so 34 CB gives 0xCB34.
        EXPECT_EQ(readInto(*r, rec(k.id, {0x34, 0xCB})), "");
        EXPECT_EQ(r->value, 0xCB34);
        EXPECT_EQ(written(*r), rec(k.id, {0x34, 0xCB}));
        // A body of one byte or none fails with the record's name followed by " size is
        // incorrect".
        for (const Bytes& bad : {Bytes{1}, Bytes{}})
            EXPECT_EQ(readInto(*r, rec(k.id, bad)), std::string(k.name) + " size is incorrect");
        // Padding that some writers add after the value is passed over.
        for (const Bytes& padded : {Bytes{1, 0, 0}, Bytes{2, 0, 0, 0}}) {
            // The second byte of each padded body is 0, so the value equals the first byte. A
            // write then gives back exactly two bytes.
            EXPECT_EQ(readInto(*r, rec(k.id, padded)), "");
            EXPECT_EQ(r->value, padded[0]);
            EXPECT_EQ(written(*r), rec(k.id, {padded[0], 0}));
        }
    }
    // The Prot4Rev row has initial value 0, so reset brings the value back to 0.
    WordRecord p = test::globalsWord("Prot4Rev");
    p.value = 1;
    p.reset();
    EXPECT_EQ(p.value, 0);
}

// Every record of one 16-bit word, the word rows of the globals table and
// of the sheet's table and the records of the sheet's blocks, against the
// lengths its reader takes: the word (kWord), or none at all or the word
// (kEmptyOrWord, INTERFACEHDR); bytes after the word are left to the record
// loop, which passes over them as it does for every record. The records known here
// keep the rule, name and value they have always had: a row given another
// rule would change which files load. A row added later is held to the rule
// its row gives.
TEST(WordRecords, EachReadsTheLengthsOfItsRule)
{
    // Each entry gives the id, the name, the initial value and the length rule. The initial value
    // is what a new record writes and what reset gives back, for example 1200 for CodePage and
    // 0x04C1 for WsBool.
    const std::vector<WordRule> known = {
        // The globals.
        {0x0042, "CodePage", 1200, WordLength::kWord},
        {0x0161, "DSF", 0, WordLength::kWord},
        {0x009C, "BuiltInFnGroupCount", 14, WordLength::kWord},
        {0x0040, "Backup", 0, WordLength::kWord},
        {0x008D, "HideObj", 0, WordLength::kWord},
        {0x0022, "Date1904", 0, WordLength::kWord},
        {0x000E, "CalcPrecision", 1, WordLength::kWord},
        {0x01B7, "RefreshAll", 0, WordLength::kWord},
        {0x00DA, "BookBool", 0, WordLength::kWord},
        {0x0160, "UsesELFs", 0, WordLength::kWord},
        {0x00E1, "InterfaceHdr", 1200, WordLength::kEmptyOrWord},
        {0x0012, "Protect", 0, WordLength::kWord},
        {0x0019, "WinProtect", 0, WordLength::kWord},
        {0x0013, "Password", 0, WordLength::kWord},
        {0x01AF, "Prot4Rev", 0, WordLength::kWord},
        {0x01BC, "Prot4RevPass", 0, WordLength::kWord},
        // The sheets.
        {0x000D, "CalcMode", 1, WordLength::kWord},
        {0x000C, "CalcCount", 100, WordLength::kWord},
        {0x000F, "CalcRefMode", 1, WordLength::kWord},
        {0x0011, "CalcIter", 0, WordLength::kWord},
        {0x005F, "CalcSaveRecalc", 1, WordLength::kWord},
        {0x002A, "PrintRowCol", 0, WordLength::kWord},
        {0x002B, "PrintGrid", 0, WordLength::kWord},
        {0x0082, "GridSet", 1, WordLength::kWord},
        {0x0081, "WsBool", 0x04C1, WordLength::kWord},
        {0x0055, "DefColWidth", 8, WordLength::kWord},
        {0x005E, "Uncalced", 0, WordLength::kWord},
        {0x0083, "HCenter", 0, WordLength::kWord},
        {0x0084, "VCenter", 0, WordLength::kWord},
        {0x0063, "ObjProtect", 0, WordLength::kWord},
        {0x00DD, "ScenProtect", 0, WordLength::kWord},
    };
    // What is read: each word row of the tables, and the records of the
    // blocks and of the sheet's rows with readers of their own, each with
    // the rule it is made from.
    struct Kind {
        std::function<std::unique_ptr<WordRecord>()> make;
        WordRule rule;
    };
    std::vector<Kind> kinds;
    // One factory is made per row of both tables, and each keeps a copy of its row.
    for (WordRules rules : {globalsWordRules(), sheetWordRules()})
        for (const WordRule& rule : rules)
            kinds.push_back({[rule] { return std::make_unique<WordRecord>(rule); }, rule});
    // made is passed only for its type. decltype gives R, and the factory default-constructs a new
    // R on each call. The rule given is the one that record type is said to be made from.
    auto block = [&kinds](auto made, const WordRule& rule) {
        using R = decltype(made);
        kinds.push_back({[] { return std::make_unique<R>(); }, rule});
    };
    block(Protect(), kProtectRule);
    block(Password(), kPasswordRule);
    block(ScenProtect(), kScenProtectRule);
    block(ObjProtect(), kObjProtectRule);
    block(HCenter(), kHCenterRule);
    block(VCenter(), kVCenterRule);
    block(DefColWidth(), kDefColWidthRule);
    block(Uncalced(), kUncalcedRule);

    // Records are matched to known entries by name. A row that is not in known is skipped here but
    // still goes through the length checks below under its own rule.
    std::set<std::string> seen;
    for (Kind& k : kinds) {
        const auto same = std::find_if(known.begin(), known.end(),
                                       [&](const WordRule& w) { return std::string(w.name) == k.rule.name; });
        if (same == known.end()) continue;
        SCOPED_TRACE(k.rule.name);
        seen.insert(same->name);
        EXPECT_EQ(k.rule.id, same->id);
        EXPECT_EQ(k.rule.initial, same->initial);
        EXPECT_EQ(static_cast<int>(k.rule.length), static_cast<int>(same->length));
        // The lengths below are held to the rule the record has always had.
        k.rule = *same;
    }
    // Every known entry must be found at least once among the rows and blocks. The set turns
    // several matches of one name into one, hence the count of 1.
    for (const WordRule& w : known) EXPECT_EQ(seen.count(w.name), 1u) << w.name << " is read by no row or block";

    // word encodes a value as two little-endian bytes; 1200 (0x04B0) gives B0 04.
    auto word = [](std::uint16_t v) { return Bytes{static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8)}; };
    // Four bytes of data, so bodies of length 0 to 4 are tried, two of them longer than the word.
    const Bytes data = {0x34, 0xCB, 0x11, 0x22};
    for (const Kind& kind : kinds) {
        const WordRule& k = kind.rule;
        SCOPED_TRACE(k.name);
        auto r = kind.make();
        EXPECT_EQ(r->recordId(), k.id);
        EXPECT_EQ(r->name(), std::string(k.name));
        EXPECT_EQ(written(*r), rec(k.id, word(k.initial)));
        for (std::size_t length = 0; length <= data.size(); ++length) {
            SCOPED_TRACE(length);
            // A new record for each length, so a value from an earlier read cannot pass for this
            // one.
            r = kind.make();
            // kWord takes lengths 2, 3 and 4. kEmptyOrWord takes those and also 0. Length 1 is
            // refused by both rules.
            const bool taken = k.length == WordLength::kWord ? length >= 2 : length == 0 || length >= 2;
            const Bytes body(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
            // A marker after the record: a failed read leaves the stream in
            // step as a good one does.
            BiffInput in(cat(rec(k.id, body), rec(0x00AA, {})));
            RecordCursor cur = in.next();
            std::string error;
            try {
                r->read(cur);
            } catch (const xlerror& e) {
                error = e.what();
            }
            EXPECT_EQ(error, taken ? "" : std::string(k.name) + " size is incorrect");
            // The marker record is next whether the read failed or not. So a refused record is
            // still passed over whole.
            EXPECT_EQ(in.peekRecordId(), 0x00AA);
            if (taken) {
                // The word (none: the value of a new record), written alone
                // whatever followed it.
                const std::uint16_t expected = length >= 2 ? 0xCB34 : k.initial;
                EXPECT_EQ(r->value, expected);
                EXPECT_EQ(written(*r), rec(k.id, word(expected)));
            }
            // A reset gives the value of a new book or sheet back.
            r->reset();
            // reset is also called after failed reads, and in every case it must give back the
            // initial value.
            EXPECT_EQ(r->value, k.initial);
        }
    }
}

// Each entry is three 16-bit little-endian words, six bytes in all. Negative sheet indexes go in
// as their 16-bit pattern, so -1 is written FF FF.
Bytes xtiBytes(std::uint16_t sup, std::int16_t first, std::int16_t last)
{
    ByteWriter w;
    w.u16(sup);
    w.u16(static_cast<std::uint16_t>(first));
    w.u16(static_cast<std::uint16_t>(last));
    return w.buffer();
}

TEST(ExternSheet, ReadsEntriesAcrossContinueRecords)
{
    struct Case {
        const char* name;
        Bytes stream;
        std::string error;
        std::vector<Xti> expected;
    };
    // Entry a is (0, 0, 2) and entry b is (1, -1, -1). The body starts with a 16-bit entry count.
    const Bytes a = xtiBytes(0, 0, 2), b = xtiBytes(1, -1, -1);
    // Entries may carry on into CONTINUE records (0x3C) at a field boundary: two bytes then four
    // is accepted, but three then three splits a field and fails. A following record that is not
    // CONTINUE, a count of 0xFFFF, or a body too short for the count all fail with the same text.
    const std::vector<Case> cases = {
        {"two entries", rec(0x17, cat(Bytes{2, 0}, a, b)), "", {{0, 0, 2}, {1, -1, -1}}},
        {"no entries", rec(0x17, {0, 0}), "", {}},
        {"second entry in a CONTINUE", cat(rec(0x17, cat(Bytes{2, 0}, a)), rec(0x3C, b)), "",
         {{0, 0, 2}, {1, -1, -1}}},
        {"split between fields", cat(rec(0x17, cat(Bytes{1, 0}, Bytes(a.begin(), a.begin() + 2))),
                                     rec(0x3C, Bytes(a.begin() + 2, a.end()))),
         "", {{0, 0, 2}}},
        {"split inside a field", cat(rec(0x17, cat(Bytes{1, 0}, Bytes(a.begin(), a.begin() + 3))),
                                     rec(0x3C, Bytes(a.begin() + 3, a.end()))),
         "error in record ExternSheet", {}},
        {"entries missing, next record not CONTINUE", cat(rec(0x17, cat(Bytes{2, 0}, a)), rec(0x18, b)),
         "error in record ExternSheet", {}},
        {"count beyond the stream", rec(0x17, cat(Bytes{0xFF, 0xFF}, a)), "error in record ExternSheet", {}},
        {"shorter than its count", rec(0x17, {1}), "error in record ExternSheet", {}},
    };
    // The entries are compared only when the read succeeded.
    for (const auto& c : cases) {
        ExternSheet e;
        EXPECT_EQ(readInto(e, c.stream), c.error) << c.name;
        if (c.error.empty()) {
            EXPECT_EQ(e.entries, c.expected) << c.name;
        }
    }
}

TEST(ExternSheet, NeverSplitsAnEntryWhenWriting)
{
    struct Case {
        std::size_t entries;
        std::vector<std::pair<unsigned, unsigned>> pieces;  // (id, length)
    };
    // The first record holds the count and up to 1370 entries (2 + 1370 × 6 = 8222 bytes). Each
    // CONTINUE holds up to 1370 more (8220 bytes). So 1371 entries leave one 6-byte entry for a
    // CONTINUE, and 2741 entries give 1370 + 1370 + 1.
    const Case cases[] = {
        {2, {{0x17, 14}}},
        {1370, {{0x17, 8222}}},
        {1371, {{0x17, 8222}, {0x3C, 6}}},
        {2741, {{0x17, 8222}, {0x3C, 8220}, {0x3C, 6}}},
    };
    for (const auto& c : cases) {
        ExternSheet e;
        // The entries follow patterns modulo 3, 7 and 11, so they differ from one another and the
        // round trip also checks their order.
        for (std::size_t i = 0; i < c.entries; ++i)
            e.entries.push_back({static_cast<std::uint16_t>(i % 3), static_cast<std::int16_t>(i % 7),
                                 static_cast<std::int16_t>(i % 11)});
        BiffOutput out;
        const std::size_t n = e.write(out);
        EXPECT_EQ(n, out.bytes().size());
        std::vector<std::pair<unsigned, unsigned>> pieces;
        BiffInput in(out.bytes());
        // Each piece is recorded as its id and body length. The header is not counted in the
        // length.
        while (!in.eof()) {
            auto cur = in.next();
            pieces.emplace_back(cur.id(), static_cast<unsigned>(cur.length()));
        }
        EXPECT_EQ(pieces, c.pieces) << c.entries << " entries";
        // Reading back the pieces, continues included, must give the same entries.
        ExternSheet back;
        EXPECT_EQ(readInto(back, out.bytes()), "");
        EXPECT_EQ(back.entries, e.entries) << c.entries << " entries";
    }
    // 65536 entries do not fit the 16-bit count, so write throws instead of writing a count that
    // has wrapped.
    ExternSheet tooMany;
    tooMany.entries.resize(65536);
    BiffOutput out;
    EXPECT_THROW(tooMany.write(out), xlerror);
}

}  // namespace
}  // namespace celvo
