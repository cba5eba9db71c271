// The package road of the .xlsx engine: packages written in memory and on
// disk are read back by independent readers and by us; hostile packages end
// with the library's texts.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include "xlsx/zip_package.h"
#include "xlsx/zip_target_file.h"
#include "celvo/xlerror.h"
#include "zip_forge.h"
#include "zip_test_util.h"

using namespace ziptest;
using celvo::ZipEntry;

namespace {

std::vector<ZipEntry> threeParts()
{
    return {
        {u"[Content_Types].xml", bytesOf("<?xml version=\"1.0\"?><Types/>")},
        {u"xl/workbook.xml", sampleData(200000, 3)},
        {u"a.bin", bytesOf("abc")},
    };
}

void expectSameEntries(const std::vector<ZipEntry>& a, const std::vector<ZipEntry>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_TRUE(a[i].data == b[i].data) << "entry " << i;
    }
}

const char* checkScript = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
bad = z.testzip()
print('bad' if bad else 'ok', ' '.join(i.filename + ':' + str(i.file_size) + ':' + str(i.compress_type) for i in z.infolist()))
)";

}  // namespace

TEST(ZipPackage, ThreeEntriesInMemoryAndOnDiskPassIndependentReaders)
{
    TempDir dir;
    auto parts = threeParts();
    Bytes mem = celvo::writeZipPackage(parts);
    writeFile(dir.file("mem.zip"), mem);
    celvo::writeZipPackageFile(celvo::utf8ToUtf16(dir.file("disk.xlsx")), parts);

    for (const char* name : {"mem.zip", "disk.xlsx"}) {
        SCOPED_TRACE(name);
        std::string out;
        EXPECT_EQ(run("unzip -t '" + dir.file(name) + "'", &out), 0) << out;
        EXPECT_EQ(python(checkScript, "'" + dir.file(name) + "'", &out), 0) << out;
        // Parts of 5 bytes or more are deflated, shorter ones stored.
        EXPECT_EQ(out, "ok [Content_Types].xml:29:8 xl/workbook.xml:200000:8 a.bin:3:0\n");
        expectSameEntries(celvo::readZipPackageFile(celvo::utf8ToUtf16(dir.file(name))), parts);
    }
    expectSameEntries(celvo::readZipPackage(mem.data(), mem.size()), parts);
}

TEST(ZipPackage, FailuresAreToldInTheEnginesWords)
{
    TempDir dir;
    struct Case {
        const char* what;
        std::function<void()> action;
        std::string message;
    };
    const Bytes notZip = bytesOf("this is not an archive at all");
    const Case cases[] = {
        {"missing file", [&] { celvo::readZipPackageFile(celvo::utf8ToUtf16(dir.file("none.xlsx"))); },
         "can't open file for reading"},
        {"bytes without an end record", [&] { celvo::readZipPackage(notZip.data(), notZip.size()); },
         "not a zip package (no central directory)"},
        {"folder as target", [&] { celvo::writeZipPackageFile(celvo::utf8ToUtf16(dir.path()), {}); }, ""},
        {"entry without a name", [&] { celvo::writeZipPackage({{u"", bytesOf("x")}}); }, "a zip entry needs a name"},
    };
    for (const auto& c : cases) {
        try {
            c.action();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const celvo::xlerror& e) {
            if (!c.message.empty()) {
                EXPECT_EQ(std::string(e.what()), c.message) << c.what;
            }
        }
    }
}

TEST(ZipPackage, EmptyPartsAndFailedSavesKeepWhatWasThere)
{
    TempDir dir;
    const std::string target = dir.file("book.xlsx");
    const std::vector<ZipEntry> parts = {{u"empty.xml", Bytes()}, {u"x.xml", bytesOf("<x/>")}};
    celvo::writeZipPackageFile(celvo::utf8ToUtf16(target), parts);
    const Bytes before = readFile(target);
    expectSameEntries(celvo::readZipPackageFile(celvo::utf8ToUtf16(target)), parts);
    // A save that fails before its end leaves the previous file as it was.
    {
        celvo::ZipWriter writer(celvo::utf8ToUtf16(target));
        writer.add(u"new.xml", bytesOf("<new/>"));
        EXPECT_THROW(writer.add(u"", bytesOf("x")), celvo::xlerror);
    }
    EXPECT_TRUE(readFile(target) == before);
    // Directory entries of other producers are not parts.
    const char* script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('xl/', b'')
    z.writestr('xl/a.xml', b'<a/>')
)";
    std::string out;
    ASSERT_EQ(python(script, "'" + dir.file("dirs.zip") + "'", &out), 0) << out;
    auto read = celvo::readZipPackageFile(celvo::utf8ToUtf16(dir.file("dirs.zip")));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].name, u"xl/a.xml");
}

// A program another thread starts while a package is written holds no
// descriptor on the new file: each one the writer opens is closed on exec.
TEST(ZipPackage, DescriptorsOnTheNewFileAreClosedOnExec)
{
    TempDir dir;
    const std::string target = dir.file("book.xlsx");
    celvo::ZipWriter writer(celvo::utf8ToUtf16(target));
    writer.add(u"a.xml", bytesOf("<a/>"));
    int onFolder = 0;
    for (int fd = 0; fd < 1024; ++fd) {
        char link[64], path[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = ::readlink(link, path, sizeof path - 1);
        if (n <= 0) continue;
        path[n] = 0;
        const std::string folder = dir.path() + "/";
        if (std::strncmp(path, folder.c_str(), folder.size()) != 0) continue;
        ++onFolder;
        const int flags = ::fcntl(fd, F_GETFD);
        EXPECT_TRUE(flags >= 0 && (flags & FD_CLOEXEC) != 0) << "descriptor " << fd << " on " << path;
    }
    EXPECT_GE(onFolder, 1);
}

// The new file of a package on disk keeps every byte within 4 GiB, the
// reach of the archive's 32-bit offsets, whichever write would pass it: a
// write is refused, with the archive's "too large" message and nothing
// written, when its last byte would lie past the limit, not only when it
// starts there. The file starts just under the limit by a seek, sparse, as
// an archive does when it writes a header again in place.
TEST(ZipPackage, NewFileRefusesEveryWritePast4GiB)
{
    constexpr std::uint64_t kLast = 0xFFFFFFFFull;  // the size no file may pass
    struct Case {
        const char* what;
        std::uint64_t at;
        std::uint32_t size;
        bool written;
    };
    const Case cases[] = {
        {"a block ending at the limit", kLast - 65536, 65536, true},
        {"a byte ending at the limit", kLast - 1, 1, true},
        {"a block across the limit", kLast - 100, 65536, false},
        {"a block one byte past the limit", kLast - 65535, 65536, false},
        {"a byte at the limit", kLast, 1, false},
        {"a byte past the limit", kLast + 10, 1, false},
    };
    const std::string tooLarge = "workbook is too large";
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("sparse.xlsx");
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        celvo::ZipTargetFile file;
        file.Attach(fd, celvo::utf8ToUtf16(path));
        ASSERT_EQ(file.Seek(static_cast<std::int64_t>(c.at), CZipAbstractFile::begin), c.at);
        const Bytes block = sampleData(c.size, 5);
        std::string message;
        try {
            file.Write(block.data(), c.size);
        } catch (const celvo::xlerror& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.written ? "" : tooLarge);
        EXPECT_EQ(file.GetLength(), c.written ? c.at + c.size : 0);
        EXPECT_EQ(file.GetPosition(), c.written ? c.at + c.size : c.at);
        file.Close();
        std::remove(path.c_str());
    }
}

TEST(ZipPackage, FixedEntryTimeGivesTheSameBytesEveryTime)
{
    TempDir dir;
    auto write = [](std::uint16_t date, std::uint16_t time) {
        celvo::ZipWriter w;
        w.setEntryTime(date, time);
        for (const ZipEntry& e : threeParts()) w.add(e.name, e.data);
        return w.finish();
    };
    const Bytes first = write(0x0021, 0);
    // Across a tick of the DOS clock (two seconds) the bytes stay the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_TRUE(write(0x0021, 0) == first);
    writeFile(dir.file("fixed.zip"), first);
    const char* script = R"(
import sys, zipfile
print(sorted(set(i.date_time for i in zipfile.ZipFile(sys.argv[1]).infolist())))
)";
    std::string out;
    ASSERT_EQ(python(script, "'" + dir.file("fixed.zip") + "'", &out), 0) << out;
    EXPECT_EQ(out, "[(1980, 1, 1, 0, 0, 0)]\n");
    // Another stamp gives other bytes.
    EXPECT_FALSE(write(0x5821, 0x6000) == first);
}

// Entries given in pieces (openEntry, write, closeEntry) beside whole ones,
// in memory and straight into a file: the same package for readers. A
// package for a path that is not finished, even with an entry open and
// being deflated, leaves the target as it was and nothing beside it; the
// writer refuses to be used out of order.
TEST(ZipPackage, EntriesGivenInPiecesInMemoryAndOnDisk)
{
    CELVO_REQUIRE_COMMAND("unzip", "Info-ZIP unzip");
    TempDir dir;
    const std::vector<ZipEntry> parts = {
        {u"[Content_Types].xml", bytesOf("<?xml version=\"1.0\"?><Types/>")},
        {u"xl/worksheets/sheet1.xml", sampleData(9 * 1024 * 1024 + 17, 4)},
        {u"xl/small.xml", sampleData(3000, 5)},
        {u"xl/empty.xml", Bytes()},
    };
    auto writeAll = [&](celvo::ZipWriter& w) {
        w.setEntryTime(0x0021, 0);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const ZipEntry& e = parts[i];
            if (i == 0) {
                w.add(e.name, e.data);
                continue;
            }
            w.openEntry(e.name);
            for (std::size_t at = 0; at < e.data.size(); at += 65536)
                w.write(e.data.data() + at, std::min<std::size_t>(65536, e.data.size() - at));
            w.closeEntry();
        }
    };
    celvo::ZipWriter memory;
    writeAll(memory);
    const Bytes mem = memory.finish();
    writeFile(dir.file("mem.zip"), mem);
    const std::string target = dir.file("disk.xlsx");
    {
        celvo::ZipWriter disk(celvo::utf8ToUtf16(target));
        writeAll(disk);
        EXPECT_TRUE(disk.finish().empty());
    }
    EXPECT_TRUE(readFile(target) == mem);
    for (const char* name : {"mem.zip", "disk.xlsx"}) {
        SCOPED_TRACE(name);
        std::string out;
        EXPECT_EQ(run("unzip -t '" + dir.file(name) + "'", &out), 0) << out;
        EXPECT_EQ(python(checkScript, "'" + dir.file(name) + "'", &out), 0) << out;
        EXPECT_EQ(out, "ok [Content_Types].xml:29:8 xl/worksheets/sheet1.xml:9437201:8 xl/small.xml:3000:8 "
                       "xl/empty.xml:0:8\n");
        expectSameEntries(celvo::readZipPackageFile(celvo::utf8ToUtf16(dir.file(name))), parts);
    }

    // Given up with an entry open: the file before stays, alone.
    const Bytes before = readFile(target);
    {
        celvo::ZipWriter writer(celvo::utf8ToUtf16(target));
        writer.openEntry(u"xl/worksheets/sheet1.xml");
        writer.write(parts[1].data.data(), parts[1].data.size());
    }
    EXPECT_TRUE(readFile(target) == before);
    std::string listing;
    run("ls -A '" + dir.path() + "'", &listing);
    EXPECT_EQ(listing, "disk.xlsx\nmem.zip\n");

    struct Case {
        const char* what;
        std::function<void(celvo::ZipWriter&)> action;
        std::string message;
    };
    const Bytes x = bytesOf("x");
    const Case cases[] = {
        {"write with no entry open", [&](celvo::ZipWriter& w) { w.write(x.data(), x.size()); },
         "no entry of the package is open"},
        {"close with no entry open", [&](celvo::ZipWriter& w) { w.closeEntry(); }, "no entry of the package is open"},
        {"add while an entry is open",
         [&](celvo::ZipWriter& w) {
             w.openEntry(u"a.xml");
             w.add(u"b.xml", x);
         },
         "an entry of the package is open"},
        {"finish while an entry is open",
         [&](celvo::ZipWriter& w) {
             w.openEntry(u"a.xml");
             w.finish();
         },
         "an entry of the package is open"},
        {"an entry without a name", [&](celvo::ZipWriter& w) { w.openEntry(u""); }, "a zip entry needs a name"},
        {"an entry after the end",
         [&](celvo::ZipWriter& w) {
             w.finish();
             w.openEntry(u"a.xml");
         },
         "the package is already finished"},
    };
    for (const Case& c : cases) {
        celvo::ZipWriter w;
        try {
            c.action(w);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const celvo::xlerror& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
    }
}

template <class A, class B>
bool sameBytes(const A& a, const B& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// An entry kept as it is stored (ZipReader::packed) is copied into a new
// package byte for byte (ZipWriter::addPacked), which independent readers
// read; inflated (inflatePacked), it gives its bytes, or fails with the
// message that extracting it from its archive gives.
TEST(ZipPackage, PackedEntriesCopyAsStoredAndInflateAsEntriesDo)
{
    using celvo::test::RawEntry;
    const Bytes text = sampleData(200000, 3), noise = noiseData(50000, 4);
    const std::vector<RawEntry> sources = {
        celvo::test::deflatedEntry("xl/workbook.xml", std::string(text.begin(), text.end())),
        celvo::test::storedEntry("xl/embeddings/stored.bin", std::string(noise.begin(), noise.end())),
        celvo::test::deflatedEntry("xl/embeddings/noise.bin", std::string(noise.begin(), noise.end())),
        celvo::test::storedEntry("empty", ""),
        celvo::test::deflatedEntry("ab", "ab"),
    };
    const std::vector<Bytes> contents = {text, noise, noise, Bytes(), bytesOf("ab")};
    TempDir dir;
    for (const auto form : {celvo::test::ZipForm::plain, celvo::test::ZipForm::zip64, celvo::test::ZipForm::streamed,
                            celvo::test::ZipForm::localDescriptor}) {
        SCOPED_TRACE(static_cast<int>(form));
        const Bytes archive = celvo::test::zipArchive(sources, form);
        celvo::ZipReader reader(archive.data(), archive.size());
        ASSERT_EQ(reader.count(), sources.size());
        std::uint64_t total = 0;
        std::vector<celvo::ZipPackedEntry> packed;
        for (std::uint32_t i = 0; i < reader.count(); ++i) {
            packed.push_back(reader.packed(i, celvo::ZipLimits(), total));
            EXPECT_EQ(packed[i].method, sources[i].method);
            EXPECT_EQ(packed[i].crc, sources[i].crc);
            EXPECT_EQ(packed[i].size, contents[i].size());
            EXPECT_TRUE(sameBytes(packed[i].bytes, sources[i].stored)) << i;
            EXPECT_TRUE(celvo::inflatePacked(packed[i]) == contents[i]) << i;
        }
        EXPECT_EQ(total, 200000u + 50000u + 50000u + 2u) << "declared sizes counted as if read";
        // Copied into packages in memory and on disk.
        celvo::ZipWriter memory;
        celvo::ZipWriter disk(celvo::utf8ToUtf16(dir.file("copy.xlsx")));
        // Both packages carry one entry time: stamped from the clock, the two
        // could fall on either side of a two-second step and differ.
        memory.setEntryTime(0x5A21, 0x6000);
        disk.setEntryTime(0x5A21, 0x6000);
        for (std::size_t i = 0; i < sources.size(); ++i) {
            memory.addPacked(celvo::utf8ToUtf16(sources[i].name), packed[i]);
            disk.addPacked(celvo::utf8ToUtf16(sources[i].name), packed[i]);
        }
        const Bytes copy = memory.finish();
        disk.finish();
        EXPECT_TRUE(readFile(dir.file("copy.xlsx")) == copy);
        std::string out;
        EXPECT_EQ(run("unzip -t '" + dir.file("copy.xlsx") + "'", &out), 0) << out;
        EXPECT_EQ(python(checkScript, "'" + dir.file("copy.xlsx") + "'", &out), 0) << out;
        EXPECT_EQ(out.substr(0, 3), "ok ") << out;
        const auto entries = celvo::readZipPackage(copy.data(), copy.size());
        ASSERT_EQ(entries.size(), sources.size());
        celvo::ZipReader again(copy.data(), copy.size());
        for (std::uint32_t i = 0; i < again.count(); ++i) {
            EXPECT_EQ(celvo::utf16ToUtf8(entries[i].name), sources[i].name);
            EXPECT_TRUE(entries[i].data == contents[i]) << i;
            std::uint64_t n = 0;
            EXPECT_TRUE(sameBytes(again.packed(i, celvo::ZipLimits(), n).bytes, sources[i].stored)) << "copied as stored: " << i;
        }
    }

    // Damaged entries: inflated, each fails as its extraction does.
    auto extractionFailure = [](const RawEntry& e) {
        const Bytes archive = celvo::test::zipArchive({e});
        celvo::ZipReader reader(archive.data(), archive.size());
        std::uint64_t total = 0;
        try {
            reader.extract(0, celvo::ZipLimits(), total);
        } catch (const celvo::xlerror& x) {
            return std::string(x.what());
        }
        return std::string("extracted");
    };
    struct Damage {
        const char* what;
        std::function<void(RawEntry&)> change;
    };
    const Damage damages[] = {
        {"a wrong checksum", [](RawEntry& e) { e.crc ^= 1; }},
        {"deflated data cut short", [](RawEntry& e) { e.stored.resize(e.stored.size() / 2); }},
        {"a declared size one more", [](RawEntry& e) { e.size += 1; }},
        {"a declared size one less", [](RawEntry& e) { e.size -= 1; }},
        {"deflated data that is no deflate", [](RawEntry& e) {
             for (std::size_t i = 0; i < e.stored.size(); i += 3) e.stored[i] = 0xFF;
         }},
        {"a declared size past the limit", [](RawEntry& e) { e.size = (1ull << 30) + 1; }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        RawEntry e = sources[0];
        d.change(e);
        const std::string expected = extractionFailure(e);
        ASSERT_NE(expected, "extracted");
        celvo::ZipPackedEntry packed;
        packed.method = e.method;
        packed.crc = e.crc;
        packed.size = e.size;
        packed.bytes.assign(e.stored.begin(), e.stored.end());
        try {
            celvo::inflatePacked(packed);
            ADD_FAILURE() << "inflated";
        } catch (const celvo::xlerror& x) {
            EXPECT_EQ(std::string(x.what()), expected);
        }
    }
}

// Archives in the ZIP64 form, as writers that use it for every archive
// write them: Python's zipfile with its ZIP64 thresholds at zero (ZIP64 end
// record and locator, every size and offset in ZIP64 fields), to a file and
// to a stream that cannot seek (data descriptors of the ZIP64 form), each
// entry forced to ZIP64; and Info-ZIP's zip forced to ZIP64 (-fz), with
// bytes in front of the archive too. Each reads as its files were, through
// the archive and the package reader, and checks its sizes and checksums.
TEST(ZipArchive, ReadsZip64ArchivesOfOtherTools)
{
    CELVO_REQUIRE_COMMAND("zip", "Info-ZIP zip");
    TempDir dir;
    const Bytes a = noiseData(150000, 11), b = bytesOf("second entry"), c = Bytes(), d = sampleData(70000, 5);
    writeFile(dir.file("a.bin"), a);
    writeFile(dir.file("b.txt"), b);
    writeFile(dir.file("c.txt"), c);
    writeFile(dir.file("d.xml"), d);
    std::string out;
    const std::string cd = "cd '" + dir.path() + "' && ";
    ASSERT_EQ(run(cd + "zip -q -fz infozip.zip a.bin b.txt c.txt d.xml", &out), 0) << out;
    ASSERT_EQ(run(cd + "head -c 1000 /dev/urandom > stub && cat stub infozip.zip > stub.zip", &out), 0) << out;
    const char* script = R"(
import sys, zipfile, io
zipfile.ZIP64_LIMIT = 0
zipfile.ZIP_FILECOUNT_LIMIT = 0
d = sys.argv[1]
names = ('a.bin', 'b.txt', 'c.txt', 'd.xml')
def write(target):
    with zipfile.ZipFile(target, 'w', zipfile.ZIP_DEFLATED) as z:
        for n in names:
            with open(d + '/' + n, 'rb') as f, z.open(n, 'w', force_zip64=True) as w:
                w.write(f.read())
write(d + '/python.zip')
class Stream(io.RawIOBase):
    def __init__(self): self.data = bytearray()
    def writable(self): return True
    def write(self, b): self.data += b; return len(b)
s = Stream()
write(s)
open(d + '/stream.zip', 'wb').write(s.data)
for n in ('python.zip', 'stream.zip'):
    data = open(d + '/' + n, 'rb').read()
    assert b'PK\x06\x06' in data and b'PK\x06\x07' in data, n + ' has no ZIP64 end record'
print(zipfile.ZipFile(d + '/stream.zip').infolist()[0].flag_bits & 8)
)";
    ASSERT_EQ(python(script, "'" + dir.path() + "'", &out), 0) << out;
    EXPECT_EQ(out, "8\n") << "the streamed archive has no data descriptors";
    for (const char* name : {"infozip.zip", "stub.zip", "python.zip", "stream.zip"}) {
        SCOPED_TRACE(name);
        const std::vector<Named> all = readAll(dir.file(name));
        ASSERT_EQ(all.size(), 4u);
        EXPECT_EQ(all[0].name, "a.bin");
        EXPECT_TRUE(all[0].data == a);
        EXPECT_TRUE(all[1].data == b);
        EXPECT_TRUE(all[2].data == c);
        EXPECT_TRUE(all[3].data == d);
        const auto entries = celvo::readZipPackageFile(celvo::utf8ToUtf16(dir.file(name)));
        ASSERT_EQ(entries.size(), 4u);
        EXPECT_TRUE(entries[3].data == d);
        // With the data descriptors checked too (sizes of 8 bytes after a
        // local record of the ZIP64 form).
        {
            CBundlex zip;
            zip.Open(celvo::utf8ToUtf16(dir.file(name)), CBundlex::zipOpenReadOnly);
            zip.GetCentralDir().m_iIgnoredChecks = CZipCentralDir::checkVolumeEntries;
            EXPECT_EQ(codeOf([&] {
                          for (std::uint16_t i = 0; i < zip.GetCount(); ++i) extract(zip, i);
                      }),
                      0);
            EXPECT_TRUE(extract(zip, 3) == d);
            zip.Close();
        }
        // A checksum that the data does not have is found as in a plain archive.
        Bytes damaged = readFile(dir.file(name));
        bool changed = false;
        const std::size_t at = std::string(damaged.begin(), damaged.end()).rfind("PK\x01\x02");
        if (at != std::string::npos) {
            damaged[at + 16] ^= 1;
            changed = true;
        }
        ASSERT_TRUE(changed);
        EXPECT_THROW(celvo::readZipPackage(damaged.data(), damaged.size()), celvo::xlerror);
    }
}
