// Damaged and hostile archives: every case ends with the library's code (or
// a refusal) and the package reader's message in the engine's words, never a
// hang, a crash or an unbounded allocation.
#include <functional>

#include "Bundlex.h"
#include "xlsx/zip_package.h"
#include "celvo/xlerror.h"
#include "platform/bytes.h"
#include "zip_forge.h"
#include "zip_test_util.h"

using namespace ziptest;

namespace {

// Where the records of an archive without a comment lie.
struct Layout {
    std::size_t end;
    std::vector<std::size_t> central;
    std::vector<std::size_t> local;
};

Layout layoutOf(const Bytes& b)
{
    Layout l;
    l.end = b.size() - 22;
    std::size_t at = celvo::getU32(&b[l.end + 16]);
    for (unsigned i = 0; i < celvo::getU16(&b[l.end + 10]); ++i) {
        l.central.push_back(at);
        l.local.push_back(celvo::getU32(&b[at + 42]));
        at += 46u + celvo::getU16(&b[at + 28]) + celvo::getU16(&b[at + 30]) + celvo::getU16(&b[at + 32]);
    }
    return l;
}

// A valid archive: a deflated entry, a stored entry.
Bytes sampleArchive()
{
    celvo::ZipWriter w;
    w.add(u"deflated.xml", sampleData(20000, 9));
    w.add(u"abc", bytesOf("abc"));
    return w.finish();
}

void put32(Bytes& b, std::size_t at, std::uint32_t v) { celvo::putU32(&b[at], v); }
void put16(Bytes& b, std::size_t at, std::uint16_t v) { celvo::putU16(&b[at], v); }

// Sets a field of both records of entry i (central offset, local offset).
void putBoth32(Bytes& b, const Layout& l, int i, std::size_t centralAt, std::size_t localAt, std::uint32_t v)
{
    put32(b, l.central[i] + centralAt, v);
    put32(b, l.local[i] + localAt, v);
}

// Opens the bytes and extracts every entry: the code of the first
// exception, 0 when everything went through, -1 when an extraction was refused.
int openAndExtract(Bytes bytes)
{
    try {
        CZipMemFile file;
        file.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        CBundlex zip;
        zip.OpenAbstractFile(file, CBundlex::zipOpenReadOnly);
        int result = 0;
        for (std::uint16_t i = 0; i < zip.GetCount(); ++i) {
            CZipMemFile out;
            if (!zip.ExtractFile(i, out)) result = -1;
        }
        try {
            zip.Close();
        } catch (const CZipException&) {
            zip.Close(CBundlex::afAfterException);
            throw;
        }
        return result;
    } catch (const CZipException& e) {
        return e.m_iCause;
    }
}

// Reads the bytes as a package: the text of its refusal, empty when it is read.
std::string packageFault(const Bytes& bytes)
{
    try {
        celvo::readZipPackage(bytes.data(), bytes.size());
        return "";
    } catch (const celvo::xlerror& e) {
        return std::string(e.what()).empty() ? "(no text)" : e.what();
    }
}

struct HostileCase {
    const char* what;
    std::function<void(Bytes&, const Layout&)> damage;
    int code;
    // The package reader's message: the package's own damage, or what is
    // wrong with the data of one entry (whose part the book names), past
    // its caps first.
    const char* message;
};

}  // namespace

TEST(ZipHostile, DamagedArchivesEndWithTheirCodes)
{
    const Bytes good = sampleArchive();
    ASSERT_EQ(openAndExtract(good), 0);
    const std::uint32_t deflatedSize = celvo::getU32(&good[layoutOf(good).central[0] + 20]);
    const HostileCase cases[] = {
        {"bad crc", [](Bytes& b, const Layout& l) { putBoth32(b, l, 0, 16, 14, 0x12345678); }, 102,
         "data does not match its checksum"},
        {"truncated deflate data",
         [&](Bytes& b, const Layout& l) { putBoth32(b, l, 0, 20, 18, deflatedSize / 2); }, 101, "damaged data"},
        {"deflate larger than declared",
         [](Bytes& b, const Layout& l) { putBoth32(b, l, 0, 24, 22, 19999); }, 101, "damaged data"},
        {"deflate smaller than declared",
         [](Bytes& b, const Layout& l) { putBoth32(b, l, 0, 24, 22, 20001); }, 101, "damaged data"},
        {"stored longer than its data",
         [](Bytes& b, const Layout& l) { putBoth32(b, l, 1, 24, 22, 4); }, 101, "damaged data"},
        {"stored sizes past the end of the file",
         [](Bytes& b, const Layout& l) {
             putBoth32(b, l, 1, 20, 18, 0x7FFFFFF0);
             putBoth32(b, l, 1, 24, 22, 0x7FFFFFF0);
         }, 101, "declared size is past the limit of 1 GiB a part"},
        {"stored data left unread", [](Bytes& b, const Layout& l) { putBoth32(b, l, 1, 24, 22, 2); }, -1,
         "damaged data"},
        {"corrupt deflate stream",
         [](Bytes& b, const Layout& l) {
             std::size_t data = l.local[0] + 30 + celvo::getU16(&b[l.local[0] + 26]);
             for (std::size_t k = 0; k < 8; ++k) b[data + k] = 0xFF;
         }, 504, "damaged data"},
        {"unknown method", [](Bytes& b, const Layout& l) {
             put16(b, l.central[0] + 10, 12);
             put16(b, l.local[0] + 8, 12);
         }, -1, "unsupported compression method"},
        {"local method differs", [](Bytes& b, const Layout& l) { put16(b, l.local[0] + 8, 0); }, 101,
         "damaged local header"},
        {"local signature", [](Bytes& b, const Layout& l) { b[l.local[1]] = 'Q'; }, 101, "damaged local header"},
        {"aes method", [](Bytes& b, const Layout& l) {
             put16(b, l.central[0] + 8, 1);
             put16(b, l.local[0] + 6, 1);
             put16(b, l.local[0] + 8, 99);
             put16(b, l.central[0] + 10, 99);
         }, 122, "encrypted data"},
        {"no end record", [](Bytes& b, const Layout& l) { b[l.end] = 0; }, 120,
         "not a zip package (no central directory)"},
        {"name runs past the directory", [](Bytes& b, const Layout& l) { put16(b, l.central[1] + 28, 60000); }, 101,
         "damaged zip package (bad central directory)"},
        {"extra field past its record", [](Bytes& b, const Layout& l) {
             // The stored name's last bytes become an extra record claiming too much.
             put16(b, l.central[1] + 28, 0);
             put16(b, l.central[1] + 30, 3);
         }, 101, "damaged zip package (bad central directory)"},
        {"fewer entries counted than records", [](Bytes& b, const Layout& l) {
             put16(b, l.end + 8, 1);
             put16(b, l.end + 10, 1);
         }, 101, "damaged zip package (bad central directory)"},
        {"more entries than records", [](Bytes& b, const Layout& l) {
             put16(b, l.end + 8, 3);
             put16(b, l.end + 10, 3);
         }, 101, "damaged zip package (bad central directory)"},
        {"directory past the end record", [](Bytes& b, const Layout& l) { put32(b, l.end + 16, 0x7FFFFFFF); }, 101,
         "damaged zip package (bad central directory)"},
        {"directory size wraps", [](Bytes& b, const Layout& l) { put32(b, l.end + 12, 0xFFFFFFF0); }, 101,
         "damaged zip package (bad central directory)"},
        {"size without entries", [](Bytes& b, const Layout& l) {
             put16(b, l.end + 8, 0);
             put16(b, l.end + 10, 0);
         }, 101, "damaged zip package (bad central directory)"},
        {"comment past the end", [](Bytes& b, const Layout& l) { put16(b, l.end + 20, 500); }, 101,
         "damaged zip package (bad central directory)"},
        {"other volumes in memory", [](Bytes& b, const Layout& l) {
             put16(b, l.end + 4, 3);
             put16(b, l.end + 6, 3);
         }, 101, "damaged zip package (bad central directory)"},
        // (The later record of the two is refused: ZipEntryError names it.)
        {"duplicate offsets",
         [](Bytes& b, const Layout& l) { put32(b, l.central[1] + 42, static_cast<std::uint32_t>(l.local[0])); }, 124,
         "data shared with another entry"},
        {"zip64 locator that names no record", [](Bytes& b, const Layout& l) {
             put16(b, l.end + 8, 0xFFFF);
             put16(b, l.end + 10, 0xFFFF);
             const std::uint8_t loc[20] = {0x50, 0x4B, 0x06, 0x07};
             b.insert(b.begin() + static_cast<std::ptrdiff_t>(l.end), loc, loc + 20);
         }, 101, "damaged zip package (bad central directory)"},
        {"ffff counts without a locator", [](Bytes& b, const Layout& l) {
             put16(b, l.end + 8, 0xFFFF);
             put16(b, l.end + 10, 0xFFFF);
         }, 101, "damaged zip package (bad central directory)"},
        {"empty input", [](Bytes& b, const Layout&) { b.clear(); }, 120, "not a zip package (no central directory)"},
        {"only an end record",
         [](Bytes& b, const Layout& l) { b.erase(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(l.end)); }, 101,
         "damaged zip package (bad central directory)"},
    };
    ASSERT_EQ(packageFault(good), "");
    for (const auto& c : cases) {
        Bytes bytes = good;
        c.damage(bytes, layoutOf(good));
        EXPECT_EQ(openAndExtract(bytes), c.code) << c.what;
        // The package reader, which takes an entry in one piece where it
        // can, refuses it too, in the engine's words.
        EXPECT_EQ(packageFault(bytes), c.message) << c.what;
    }
}

TEST(ZipHostile, DeclaredSizesAndBombsStopAtTheCaps)
{
    // A 1000:1 deflate bomb: 50 MB of zeros.
    celvo::ZipWriter w;
    Bytes zeros(50u << 20, 0);
    w.add(u"bomb.bin", zeros);
    zeros.clear();
    Bytes bomb = w.finish();
    ASSERT_LT(bomb.size(), 100000u);
    celvo::ZipLimits small;
    small.maxEntrySize = 1u << 20;
    try {
        celvo::readZipPackage(bomb.data(), bomb.size(), small);
        FAIL();
    } catch (const celvo::xlerror& e) {
        EXPECT_EQ(std::string(e.what()), "declared size is past the limit of 1 MiB a part");
    }
    celvo::ZipLimits total;
    total.maxTotalSize = 10u << 20;
    try {
        celvo::readZipPackage(bomb.data(), bomb.size(), total);
        FAIL();
    } catch (const celvo::xlerror& e) {
        EXPECT_EQ(std::string(e.what()), "declared size is past the limit of 10 MiB in all");
    }

    // A bomb that declares a small size delivers that much, then is refused.
    Bytes lying = bomb;
    Layout l = layoutOf(lying);
    putBoth32(lying, l, 0, 24, 22, 1000);
    try {
        celvo::readZipPackage(lying.data(), lying.size());
        FAIL();
    } catch (const celvo::xlerror& e) {
        EXPECT_EQ(std::string(e.what()), "damaged data");
    }

    // An entry that declares 4 GiB - 1 bytes over a few bytes of data.
    Bytes huge = sampleArchive();
    Layout h = layoutOf(huge);
    putBoth32(huge, h, 1, 24, 22, 0xFFFFFFFF);
    try {
        celvo::readZipPackage(huge.data(), huge.size());
        FAIL();
    } catch (const celvo::xlerror& e) {
        EXPECT_EQ(std::string(e.what()), "declared size is past the limit of 1 GiB a part");
    }
    // With the caps raised the same entry is refused by its data, without reserving 4 GiB.
    celvo::ZipLimits wide;
    wide.maxEntrySize = wide.maxTotalSize = 0xFFFFFFFFull;
    EXPECT_THROW(celvo::readZipPackage(huge.data(), huge.size(), wide), celvo::xlerror);
}

// An archive of `count` empty stored entries whose end record keeps only the
// low 16 bits of the count, as a writer without ZIP64 leaves it.
Bytes wrappedArchive(std::uint32_t count)
{
    Bytes b, dir;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string name = "e" + std::to_string(i);
        const auto offset = static_cast<std::uint32_t>(b.size());
        Bytes local(30, 0), central(46, 0);
        celvo::putU32(&local[0], 0x04034b50);
        celvo::putU16(&local[4], 10);
        celvo::putU16(&local[26], static_cast<std::uint16_t>(name.size()));
        b.insert(b.end(), local.begin(), local.end());
        b.insert(b.end(), name.begin(), name.end());
        celvo::putU32(&central[0], 0x02014b50);
        celvo::putU16(&central[4], 20);
        celvo::putU16(&central[6], 10);
        celvo::putU16(&central[28], static_cast<std::uint16_t>(name.size()));
        celvo::putU32(&central[42], offset);
        dir.insert(dir.end(), central.begin(), central.end());
        dir.insert(dir.end(), name.begin(), name.end());
    }
    Bytes end(22, 0);
    celvo::putU32(&end[0], 0x06054b50);
    celvo::putU16(&end[8], static_cast<std::uint16_t>(count));
    celvo::putU16(&end[10], static_cast<std::uint16_t>(count));
    celvo::putU32(&end[12], static_cast<std::uint32_t>(dir.size()));
    celvo::putU32(&end[16], static_cast<std::uint32_t>(b.size()));
    b.insert(b.end(), dir.begin(), dir.end());
    b.insert(b.end(), end.begin(), end.end());
    return b;
}

TEST(ZipHostile, CountPast65535IsRefusedNotCut)
{
    // 65,535 entries are read whole; 65,539 (counted as 3) and 131,071
    // (counted as 65,535) are refused.
    EXPECT_EQ(openAndExtract(wrappedArchive(65535)), 0);
    EXPECT_EQ(openAndExtract(wrappedArchive(65539)), 110);
    EXPECT_EQ(openAndExtract(wrappedArchive(131071)), 110);
    const Bytes wrapped = wrappedArchive(65537);
    EXPECT_THROW(celvo::ZipReader(wrapped.data(), wrapped.size()), celvo::xlerror);
}

namespace {

// Where the records of an archive in the ZIP64 form lie (zip_forge.h).
struct Layout64 {
    std::size_t end, locator, record;
    std::vector<std::size_t> central, centralZip64, local, localZip64;
};

Layout64 layout64Of(const Bytes& b)
{
    Layout64 l;
    l.end = b.size() - 22;
    l.locator = l.end - 20;
    l.record = static_cast<std::size_t>(celvo::getU64(&b[l.locator + 8]));
    std::size_t at = static_cast<std::size_t>(celvo::getU64(&b[l.record + 48]));
    for (std::uint64_t i = 0; i < celvo::getU64(&b[l.record + 32]); ++i) {
        const std::size_t name = celvo::getU16(&b[at + 28]);
        l.central.push_back(at);
        l.centralZip64.push_back(at + 46 + name + 4);
        const auto local = static_cast<std::size_t>(celvo::getU64(&b[at + 46 + name + 4 + 16]));
        l.local.push_back(local);
        l.localZip64.push_back(local + 30 + celvo::getU16(&b[local + 26]) + 4);
        at += 46u + name + celvo::getU16(&b[at + 30]) + celvo::getU16(&b[at + 32]);
    }
    return l;
}

void put64(Bytes& b, std::size_t at, std::uint64_t v) { celvo::putU64(&b[at], v); }

}  // namespace

// ZIP64 end records, locators and extra fields are read within the same
// bounds as the plain ones: every field checked before it is used, every
// value held to what an archive the library reads can hold.
TEST(ZipHostile, Zip64RecordsAreReadWithinBounds)
{
    const Bytes deflated = sampleData(20000, 9);
    const Bytes good = celvo::test::zipArchive(
        {celvo::test::deflatedEntry("deflated.xml", std::string(deflated.begin(), deflated.end())),
         celvo::test::storedEntry("abc", "abc")},
        celvo::test::ZipForm::zip64);
    {
        const auto all = celvo::readZipPackage(good.data(), good.size());
        ASSERT_EQ(all.size(), 2u);
        EXPECT_TRUE(all[0].data == deflated);
        EXPECT_TRUE(all[1].data == bytesOf("abc"));
    }
    struct Case {
        const char* what;
        std::function<void(Bytes&, const Layout64&)> damage;
        int code;             // the library's; 0: read as it was
        const char* message;  // the package reader's; "": read as it was
    };
    const Case cases[] = {
        {"a locator whose offset is off, the record right before it",
         [](Bytes& b, const Layout64& l) { put64(b, l.locator + 8, 1ull << 40); }, 0, ""},
        {"a record of another signature", [](Bytes& b, const Layout64& l) { b[l.record + 3] = 7; },
         101, "damaged zip package (bad central directory)"},
        {"a locator that names another volume", [](Bytes& b, const Layout64& l) { put32(b, l.locator + 4, 1); },
         101, "damaged zip package (bad central directory)"},
        {"a locator that counts two volumes", [](Bytes& b, const Layout64& l) { put32(b, l.locator + 16, 2); },
         101, "damaged zip package (bad central directory)"},
        {"a record on another volume", [](Bytes& b, const Layout64& l) { put32(b, l.record + 16, 1); },
         101, "damaged zip package (bad central directory)"},
        {"a directory on another volume", [](Bytes& b, const Layout64& l) { put32(b, l.record + 20, 1); },
         101, "damaged zip package (bad central directory)"},
        {"a record smaller than its fields", [](Bytes& b, const Layout64& l) { put64(b, l.record + 4, 43); },
         101, "damaged zip package (bad central directory)"},
        {"a record running past the locator", [](Bytes& b, const Layout64& l) { put64(b, l.record + 4, 45); },
         101, "damaged zip package (bad central directory)"},
        {"a record of 2^64 - 1 bytes", [](Bytes& b, const Layout64& l) { put64(b, l.record + 4, ~0ull); },
         101, "damaged zip package (bad central directory)"},
        {"entries of this volume other than all", [](Bytes& b, const Layout64& l) { put64(b, l.record + 24, 1); },
         101, "damaged zip package (bad central directory)"},
        {"70,000 entries",
         [](Bytes& b, const Layout64& l) {
             put64(b, l.record + 24, 70000);
             put64(b, l.record + 32, 70000);
         },
         110, "the package has more than 65,535 entries"},
        {"2^64 - 1 entries",
         [](Bytes& b, const Layout64& l) {
             put64(b, l.record + 24, ~0ull);
             put64(b, l.record + 32, ~0ull);
         },
         110, "the package has more than 65,535 entries"},
        {"a directory past 4 GiB", [](Bytes& b, const Layout64& l) { put64(b, l.record + 48, 1ull << 32); },
         101, "damaged zip package (bad central directory)"},
        {"a directory running past the record", [](Bytes& b, const Layout64& l) { put64(b, l.record + 40, 5000); },
         101, "damaged zip package (bad central directory)"},
        {"a directory whose offset and size wrap",
         [](Bytes& b, const Layout64& l) {
             put64(b, l.record + 40, 1ull << 63);
             put64(b, l.record + 48, 1ull << 63);
         },
         101, "damaged zip package (bad central directory)"},
        {"an end record whose counts differ from the record's",
         [](Bytes& b, const Layout64& l) {
             put16(b, l.end + 8, 1);
             put16(b, l.end + 10, 1);
         },
         101, "damaged zip package (bad central directory)"},
        {"an end record whose directory size differs from the record's",
         [](Bytes& b, const Layout64& l) { put32(b, l.end + 12, 10); },
          101, "damaged zip package (bad central directory)"},
        {"a central record whose ZIP64 field lacks the first volume it stands for",
         [](Bytes& b, const Layout64& l) { put16(b, l.central[0] + 34, 0xFFFF); },
          101, "damaged zip package (bad central directory)"},
        {"a central ZIP64 offset past 4 GiB", [](Bytes& b, const Layout64& l) { put64(b, l.centralZip64[1] + 16, 1ull << 33); },
         101, "damaged zip package (bad central directory)"},
        {"a central ZIP64 offset that names no local record",
         [](Bytes& b, const Layout64& l) { put64(b, l.centralZip64[1] + 16, 5); },
          101, "data runs into the next entry"},
        {"a central ZIP64 size of 2^40", [](Bytes& b, const Layout64& l) { put64(b, l.centralZip64[1], 1ull << 40); },
         112, "declared size is past the limit of 1 GiB a part"},
        {"a local ZIP64 size that differs from the central one",
         [](Bytes& b, const Layout64& l) { put64(b, l.localZip64[0], 19999); }, 101, "damaged local header"},
        {"a local ZIP64 field shorter than both sizes", [](Bytes& b, const Layout64& l) { put16(b, l.localZip64[0] - 2, 8); },
         101, "damaged local header"},
    };
    ASSERT_EQ(packageFault(good), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = good;
        c.damage(bytes, layout64Of(good));
        EXPECT_EQ(packageFault(bytes), c.message);
        if (c.code) {
            EXPECT_NE(openAndExtract(bytes), 0);
        } else {
            EXPECT_EQ(openAndExtract(bytes), 0);
        }
    }
}

// The package reader reads no two entries from the same bytes: an entry
// whose data runs into the next entry's record, or into the central
// directory, is refused, whether it is inflated or kept as it is stored.
TEST(ZipHostile, EntriesOfSharedBytesAreRefused)
{
    const Bytes good = sampleArchive();
    const Layout l = layoutOf(good);
    const std::uint32_t deflatedSize = celvo::getU32(&good[l.central[0] + 20]);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* message;
    };
    const Case cases[] = {
        {"deflated data running into the next entry",
         [&](Bytes& b) { putBoth32(b, l, 0, 20, 18, deflatedSize + 10); }, "data runs into the next entry"},
        {"stored data running into the directory",
         [&](Bytes& b) {
             putBoth32(b, l, 1, 20, 18, 30);
             putBoth32(b, l, 1, 24, 22, 30);
         },
         "data runs into the central directory"},
        {"two entries naming the same data",
         [&](Bytes& b) {
             // The second entry's record is cut short and named by the first:
             // both central records point into one run of bytes.
             putBoth32(b, l, 0, 20, 18, static_cast<std::uint32_t>(l.local[1] - l.local[0]));
         },
         "data runs into the next entry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = good;
        c.damage(bytes);
        EXPECT_EQ(packageFault(bytes), c.message);
        celvo::ZipReader reader(bytes.data(), bytes.size());
        std::uint64_t total = 0;
        bool refused = false;
        for (std::uint32_t i = 0; i < reader.count(); ++i) {
            try {
                reader.packed(i, celvo::ZipLimits(), total);
            } catch (const celvo::xlerror& e) {
                EXPECT_EQ(std::string(e.what()), c.message);
                refused = true;
            }
        }
        EXPECT_TRUE(refused) << "kept as stored";
    }
}

// Two central records that name one local record: the archive is refused as
// it is opened, naming the later record's entry, whose part the book names.
TEST(ZipHostile, TwoRecordsOfOneEntryNameTheLater)
{
    celvo::test::RawEntry first = celvo::test::storedEntry("xl/embeddings/oleObject1.bin", std::string(300, 'o'));
    celvo::test::RawEntry second = first;
    second.name = "xl\\embeddings\\oleObject9.bin";
    second.dataOf = first.name;
    const Bytes bytes = celvo::test::zipArchive({celvo::test::storedEntry("a.xml", "<a/>"), first, second});
    try {
        celvo::ZipReader reader(bytes.data(), bytes.size());
        ADD_FAILURE() << "opened";
    } catch (const celvo::ZipEntryError& e) {
        EXPECT_STREQ(e.what(), "data shared with another entry");
        EXPECT_EQ(celvo::utf16ToUtf8(e.entry()), "xl/embeddings/oleObject9.bin");
    }
}

// A stream whose first read has room for the whole entry inflates it in one
// piece; an entry that does not inflate so (bytes after its deflate data,
// data that ends early, a size or checksum other than declared) is read
// again from its start as a stream, and tells what is wrong with it as a
// stream read in small pieces does. The reader then reads the next entry.
TEST(ZipHostile, AStreamAskedForTheWholeEntryTellsWhatAStreamInPiecesTells)
{
    const Bytes text = sampleData(20000, 9);
    const std::string data(text.begin(), text.end());
    struct Case {
        const char* what;
        std::function<void(celvo::test::RawEntry&)> damage;
    };
    const Case cases[] = {
        {"sound", [](celvo::test::RawEntry&) {}},
        {"bytes after the deflate data", [](celvo::test::RawEntry& e) { e.stored.insert(e.stored.end(), 40, 0x5A); }},
        {"deflate data cut short", [](celvo::test::RawEntry& e) { e.stored.resize(e.stored.size() / 2); }},
        {"a checksum not of the data", [](celvo::test::RawEntry& e) { e.crc ^= 1; }},
        {"a declared size above the data's", [](celvo::test::RawEntry& e) { e.size += 10; }},
        {"a declared size below the data's", [](celvo::test::RawEntry& e) { e.size -= 10; }},
    };
    // What a read of the entry in pieces of `piece` bytes gives: its bytes,
    // or the message it fails with; and whether the next entry reads.
    auto outcome = [](const Bytes& archive, std::size_t piece) {
        celvo::ZipReader reader(archive.data(), archive.size());
        std::uint64_t total = 0;
        std::string got;
        try {
            celvo::ZipEntryStream entry(reader, 0, celvo::ZipLimits(), total);
            std::vector<std::uint8_t> buffer(piece);
            while (const std::size_t n = entry.read(buffer.data(), buffer.size()))
                got.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
        } catch (const celvo::xlerror& e) {
            got = std::string("failed: ") + e.what();
        }
        const bool next = reader.extract(1, celvo::ZipLimits(), total) == bytesOf("abc");
        return std::make_pair(got, next);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        celvo::test::RawEntry entry = celvo::test::deflatedEntry("part.xml", data);
        c.damage(entry);
        const Bytes archive = celvo::test::zipArchive({entry, celvo::test::storedEntry("abc", "abc")});
        const auto inPieces = outcome(archive, 1000);
        const auto whole = outcome(archive, entry.size + 100);
        EXPECT_EQ(whole.first, inPieces.first);
        EXPECT_TRUE(whole.second);
        EXPECT_TRUE(inPieces.second);
        if (std::string(c.what) == "sound") {
            EXPECT_EQ(whole.first, data);
        }
    }
}

// An entry refused at its end (its checksum, read in one piece or as a
// stream) leaves the reader able to read the other entries, inflated or as
// they are stored.
TEST(ZipHostile, AnEntryRefusedAtItsEndLeavesTheOthersReadable)
{
    const Bytes text = sampleData(20000, 9), big = sampleData(3u << 20, 4);
    for (const bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "read as a stream" : "read in one piece");
        celvo::test::RawEntry bad = celvo::test::deflatedEntry("bad.xml", std::string(text.begin(), text.end()));
        bad.crc ^= 1;
        const Bytes archive = celvo::test::zipArchive(
            {bad, celvo::test::deflatedEntry("good.xml", std::string(big.begin(), big.end())),
             celvo::test::storedEntry("abc", "abc")});
        celvo::ZipReader reader(archive.data(), archive.size());
        std::uint64_t total = 0;
        const std::string crc = "data does not match its checksum";
        if (stream) {
            celvo::ZipEntryStream entry(reader, 0, celvo::ZipLimits(), total);
            std::vector<std::uint8_t> buffer(4096);
            try {
                while (entry.read(buffer.data(), buffer.size()) > 0) {
                }
                ADD_FAILURE() << "read whole";
            } catch (const celvo::xlerror& e) {
                EXPECT_EQ(std::string(e.what()), crc);
            }
        } else {
            try {
                reader.extract(0, celvo::ZipLimits(), total);
                ADD_FAILURE() << "extracted";
            } catch (const celvo::xlerror& e) {
                EXPECT_EQ(std::string(e.what()), crc);
            }
        }
        EXPECT_TRUE(reader.extract(1, celvo::ZipLimits(), total) == big);
        EXPECT_TRUE(reader.packed(2, celvo::ZipLimits(), total).bytes.size() == 3u);
        EXPECT_TRUE(reader.extract(2, celvo::ZipLimits(), total) == bytesOf("abc"));
    }
}
