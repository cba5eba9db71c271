// Running out of memory in the ZIP library, zlib and libdeflate included:
// every way a package is written and read is swept over its allocations,
// each failing in turn (alone, and with every one after it). Each run either
// gives the same bytes as a run where nothing fails or throws std::bad_alloc,
// which the engine reports as "out of memory"; a failure of zlib or
// libdeflate to get memory must come out so too, never as a damaged package
// or a library's own text.
#include <functional>
#include <string>
#include <vector>

#include "xlsx/zip_package.h"
#include "failing_alloc.h"
#include "test_support.h"
#include "zip_test_util.h"

using namespace ziptest;

namespace {

// What one run gives: its result, or the text of what it threw.
struct Outcome {
    bool ok = false;
    bool outOfMemory = false;
    std::string thrown;
    Bytes result;
};

// Runs `work` with allocation n failing (and every one after it when
// `every`); n = 0 counts only. `allocations` is set to the number counted.
Outcome attempt(const std::function<Bytes()>& work, long n, bool every, long* allocations = nullptr)
{
    Outcome o;
    failalloc_arm(n, every ? 1 : 0);
    try {
        o.result = work();
        o.ok = true;
    } catch (const std::bad_alloc&) {
        o.outOfMemory = true;
    } catch (const std::exception& e) {
        o.thrown = e.what();
    } catch (...) {
        o.thrown = "an exception of another kind";
    }
    const long counted = failalloc_disarm();
    if (allocations) *allocations = counted;
    return o;
}

// Sweeps n over every allocation of `work`.
void sweep(const char* what, const std::function<Bytes()>& work)
{
    long total = 0;
    const Outcome clean = attempt(work, 0, false, &total);
    ASSERT_TRUE(clean.ok) << what << ": " << clean.thrown;
    ASSERT_GT(total, 0) << what;
    int failures = 0;
    for (long n = 1; n <= total; ++n)
        for (bool every : {false, true}) {
            const Outcome o = attempt(work, n, every);
            if (o.ok) {
                EXPECT_EQ(o.result, clean.result) << what << ": allocation " << n << (every ? " and after" : "");
            } else {
                ++failures;
                EXPECT_TRUE(o.outOfMemory) << what << ": allocation " << n << (every ? " and after" : "")
                                           << " of " << total << " failing gave \"" << o.thrown << "\"";
            }
        }
    EXPECT_GT(failures, 0) << what << ": no failed allocation made the work fail";
}

// A package of a compressible part written whole and one written in
// pieces (both deflated whole by libdeflate), a part written in pieces past
// what is deflated whole (deflated by zlib as it comes), and a short part
// (stored).
Bytes source()
{
    celvo::ZipWriter writer;
    writer.setEntryTime(0x0021, 0);
    writer.add(u"xl/whole.xml", sampleData(150000, 3));
    for (const std::size_t size : {300000, 1200000}) {
        const Bytes pieces = sampleData(size, 5);
        writer.openEntry(size < 1000000 ? u"xl/pieces.xml" : u"xl/stream.xml");
        for (std::size_t at = 0; at < pieces.size(); at += 70000)
            writer.write(pieces.data() + at, std::min<std::size_t>(70000, pieces.size() - at));
        writer.closeEntry();
    }
    writer.add(u"a.bin", bytesOf("abc"));
    return writer.finish();
}

}  // namespace

TEST(ZipAllocationFailures, WritingAPackage)
{
    sweep("writing", [] { return source(); });
}

TEST(ZipAllocationFailures, CopyingEntriesAsTheyAreStored)
{
    const Bytes package = source();
    sweep("copying", [&] {
        celvo::ZipReader reader(package.data(), package.size());
        const celvo::ZipLimits limits;
        std::uint64_t total = 0;
        celvo::ZipWriter writer;
        writer.setEntryTime(0x0021, 0);
        for (std::uint32_t i = 0; i < reader.count(); ++i) writer.addPacked(reader.name(i), reader.packed(i, limits, total));
        return writer.finish();
    });
}

TEST(ZipAllocationFailures, ReadingAPackage)
{
    const Bytes package = source();
    // Whole entries (inflated by libdeflate or zlib), an entry in pieces,
    // and entries kept as stored then inflated or looked into.
    sweep("reading", [&] {
        celvo::ZipReader reader(package.data(), package.size());
        const celvo::ZipLimits limits;
        std::uint64_t total = 0;
        Bytes all;
        for (std::uint32_t i = 0; i < reader.count(); ++i) {
            const Bytes whole = reader.extract(i, limits, total);
            all.insert(all.end(), whole.begin(), whole.end());
        }
        std::uint64_t streamed = 0;
        celvo::ZipEntryStream stream(reader, 1, limits, streamed);
        std::uint8_t piece[40000];
        while (const std::size_t n = stream.read(piece, sizeof piece)) all.insert(all.end(), piece, piece + n);
        for (std::uint32_t i = 0; i < reader.count(); ++i) {
            const celvo::ZipPackedEntry packed = reader.packed(i, limits, total);
            const Bytes inflated = celvo::inflatePacked(packed, limits);
            const Bytes head = celvo::packedPrefix(packed, 1000);
            all.insert(all.end(), inflated.begin(), inflated.end());
            all.insert(all.end(), head.begin(), head.end());
        }
        return all;
    });
}
