#include "xls/sheet_records_text.h"

#include <algorithm>

#include "xls/codepage.h"

namespace celvo {

namespace {

// The bytes of a run block: the 16-bit count and 4 bytes a run in BIFF8,
// the 8-bit count and 2 bytes a run in BIFF5.
std::size_t runCountSize(bool biff5) noexcept { return biff5 ? 1 : 2; }
std::size_t runSize(bool biff5) noexcept { return biff5 ? 2 : 4; }

}  // namespace

void Label::readBody(RecordCursor& in)
{
    readPos(in);
    runs = nullptr;
    runsSize = 0;
    // Whether the record alone holds the text and the runs: a text past
    // them that a CONTINUE record follows goes on there.
    RecordCursor probe = in;
    std::size_t need = biff5 ? 2 : 3;
    if (probe.remaining() >= need) {
        const std::size_t count = probe.u16();
        const std::size_t width = !biff5 && (probe.u8() & strflag::kHighByte) ? 2 : 1;
        need += count * width;
        if (rich) {
            if (probe.remaining() >= count * width + runCountSize(biff5)) {
                probe.skip(count * width);
                const std::size_t n = biff5 ? probe.u8() : probe.u16();
                need += runCountSize(biff5) + n * runSize(biff5);
            } else {
                need += runCountSize(biff5);
            }
        }
    }
    if (need > in.remaining() && in.nextIsContinue()) {
        readContinued(in);
        return;
    }
    text.read(in, *pool_, biff5, false);
    if (rich) {
        const std::size_t n = in.remaining();
        takeRuns(in.take(n), n);
    }
    // Bytes after the text (a BIFF5 text's phonetic bytes among them) are
    // past the fields.
}

void Label::takeRuns(const std::uint8_t* p, std::size_t n)
{
    runs = nullptr;
    runsSize = 0;
    const std::size_t countSize = runCountSize(biff5);
    const std::size_t one = runSize(biff5);
    const std::size_t declared = n < countSize ? 0 : biff5 ? p[0] : getU16(p);
    const std::size_t whole = n < countSize ? 0 : std::min(declared, (n - countSize) / one);
    runsCut = n < countSize || whole != declared || countSize + whole * one != n;
    if (!runsCut) {
        runs = keepRuns(p, n);
        runsSize = static_cast<std::uint32_t>(n);
        return;
    }
    if (whole == 0) {
        rich = false;
        return;
    }
    // The count, made the number of runs kept, then the runs.
    const std::size_t size = countSize + whole * one;
    std::uint8_t* kept = pool_->allocate(size);
    if (biff5) {
        kept[0] = static_cast<std::uint8_t>(whole);
    } else {
        kept[0] = static_cast<std::uint8_t>(whole & 0xFF);
        kept[1] = static_cast<std::uint8_t>(whole >> 8);
    }
    std::copy(p + countSize, p + size, kept + countSize);
    runs = kept;
    runsSize = static_cast<std::uint32_t>(size);
}

const std::uint8_t* Label::keepRuns(const std::uint8_t* p, std::size_t n)
{
    std::uint8_t* kept = pool_->allocate(n);
    std::copy(p, p + n, kept);
    return kept;
}

void Label::readContinued(RecordCursor& in)
{
    // The bytes of the record and of every CONTINUE record after it, which
    // the text and runs must fill.
    CodePageText* codePage = in.codePageText();
    std::vector<std::uint8_t> data;
    std::vector<std::size_t> breaks;
    for (;;) {
        const std::size_t n = in.remaining();
        const std::uint8_t* p = in.take(n);
        data.insert(data.end(), p, p + n);
        if (!in.tryContinue()) break;
        breaks.push_back(data.size());
    }
    // The layouts whose bytes the text and its runs fill exactly first;
    // then, for an RSTRING, the first whose text reads, with the runs that
    // read whole after it.
    for (const bool wholeRuns : {false, true}) {
        if (wholeRuns && !rich) break;
        if (takeText(data, breaks, !biff5, codePage, wholeRuns)) return;
        if (!biff5 && takeText(data, breaks, false, codePage, wholeRuns)) return;
    }
    in.fail();
}

bool Label::takeText(const std::vector<std::uint8_t>& data, const std::vector<std::size_t>& breaks, bool optionBytes,
                     CodePageText* codePage, bool wholeRuns)
{
    const std::size_t size = data.size();
    std::size_t pos = biff5 ? 2 : 3;
    if (size < pos) return false;
    const std::uint16_t count = getU16(data.data());
    std::uint8_t options = biff5 ? 0 : data[2];
    u16string chars;
    if (biff5) {
        // The bytes of the book's code page.
        if (size - pos < count) return false;
        const std::uint8_t* p = data.data() + pos;
        chars = codePage ? codePage->decode(p, count) : u16string(p, p + count);
        pos += count;
    } else {
        // Each piece's characters in the width its option byte gives.
        chars.resize(count);
        std::size_t width = options & strflag::kHighByte ? 2 : 1;
        bool wide = width == 2;
        std::size_t piece = 0;  // the CONTINUE records entered
        const auto pieceEnd = [&] { return optionBytes && piece < breaks.size() ? breaks[piece] : size; };
        for (std::size_t done = 0; done < count;) {
            if (pos == pieceEnd()) {
                if (!optionBytes || piece == breaks.size()) return false;
                ++piece;
                // An empty CONTINUE record carries nothing, not even an
                // option byte.
                if (pos == pieceEnd()) continue;
                width = data[pos++] & strflag::kHighByte ? 2 : 1;
                wide = wide || width == 2;
                continue;
            }
            const std::size_t n = std::min<std::size_t>(count - done, (pieceEnd() - pos) / width);
            if (n == 0) return false;  // a character cut by the end of a record
            for (std::size_t i = 0; i < n; ++i)
                chars[done + i] = width == 2 ? static_cast<char16_t>(getU16(data.data() + pos + 2 * i))
                                             : static_cast<char16_t>(data[pos + i]);
            pos += n * width;
            done += n;
        }
        options = static_cast<std::uint8_t>((options & ~strflag::kHighByte) | (wide ? strflag::kHighByte : 0));
    }
    std::size_t runBytes = 0;
    if (rich && !wholeRuns) {
        if (size - pos < runCountSize(biff5)) return false;
        const std::size_t n = biff5 ? data[pos] : getU16(data.data() + pos);
        runBytes = runCountSize(biff5) + n * runSize(biff5);
    }
    if (!wholeRuns && size - pos != runBytes) return false;
    if (chars.size() > 65535) return false;

    text.clear();
    text.optionOmitted = biff5;
    text.assign(chars, *pool_);
    if (!biff5) text.options = options;
    if (rich) {
        takeRuns(data.data() + pos, size - pos);
    } else {
        runs = nullptr;
        runsSize = 0;
    }
    return true;
}

void Label::writeBody(ByteWriter& out) const
{
    writePos(out);
    text.write(out);
    if (runsSize) out.bytes(runs, runsSize);
}

std::size_t Label::write(BiffOutput& out) const
{
    if (6 + text.size() + runsSize <= kMaxRecordData) return SheetRecord::write(out);
    // The characters that do not fit go on in CONTINUE records, each opened
    // by their option byte, with no character (nor a pair of surrogates,
    // which readers would decode apart) split; the runs follow, each whole.
    RecordWriter w(out, recordId());
    w.u16(row);
    w.u16(col);
    w.u16(xf);
    w.u16(text.count);
    if (!text.optionOmitted) w.u8(text.options);
    const bool wide = text.options & strflag::kHighByte;
    const std::size_t width = wide ? 2 : 1;
    for (std::size_t done = 0; done < text.count;) {
        std::size_t n = std::min<std::size_t>(text.count - done, w.room() / width);
        if (wide && n > 0 && done + n < text.count && isHighSurrogate(text.text[done + n - 1])) --n;
        if (n == 0) {
            w.startContinue();
            if (!text.optionOmitted) w.u8(text.options & strflag::kHighByte);
            continue;
        }
        for (std::size_t i = done; i < done + n; ++i) {
            if (wide) w.u16(static_cast<std::uint16_t>(text.text[i]));
            else w.u8(static_cast<std::uint8_t>(text.text[i]));
        }
        done += n;
    }
    if (runsSize) {
        const std::size_t countSize = runCountSize(biff5);
        const std::size_t one = runSize(biff5);
        w.ensure(countSize);
        w.bytes(runs, countSize);
        for (std::size_t at = countSize; at < runsSize; at += one) {
            w.ensure(one);
            w.bytes(runs + at, std::min<std::size_t>(one, runsSize - at));
        }
    }
    return w.finish();
}

void Note::readBody(RecordCursor& in)
{
    row = in.u16();
    col = in.u16();
    if (biff5) {
        const std::uint16_t n = in.u16();
        const std::uint8_t* p = in.take(n);
        if (CodePageText* codePage = in.codePageText()) {
            biff5Text = codePage->decode(p, n);
        } else {
            biff5Text.assign(p, p + n);
        }
        return;
    }
    options = in.u16();
    objId = in.u16();
    author.read(in, *pool_);
    hasPadding = !in.atEnd();
    padding = hasPadding ? in.u8() : 0;
}

void Note::writeBody(ByteWriter& out) const
{
    out.u16(row);
    out.u16(col);
    out.u16(options);
    out.u16(objId);
    author.write(out);
    if (hasPadding) out.u8(padding);
}

}  // namespace celvo
