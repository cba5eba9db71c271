// The archive object: building and reopening archives, refusals, names,
// encryption, changes in place, and archives of other tools.
#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "Bundlex.h"
#include "ZipHost.h"
#include "platform/bytes.h"
#include "zip_forge.h"
#include "zip_test_util.h"

using namespace ziptest;

namespace {

// Adds bytes as an entry through a memory file over them.
bool addBytes(CBundlex& zip, const u16string& name, const Bytes& data, int level = -1, int smart = 7)
{
    // Attach takes a writable pointer, so the data is copied first. An empty vector may have no
    // buffer, so a static byte gives Attach a valid pointer with length 0.
    Bytes copy = data;
    static std::uint8_t none = 0;
    CZipMemFile source;
    source.Attach(copy.empty() ? &none : copy.data(), static_cast<std::uint32_t>(copy.size()));
    // The default smart flags of 7 include flag 2, which leaves an empty entry unencrypted (see
    // TraditionalEncryption).
    return zip.AddNewFile(source, name, level, smart, 65536);
}

std::uint32_t crc32Of(const Bytes& data)
{
    // zlib's crc32 from an initial 0, the value a ZIP record stores for the uncompressed bytes.
    return static_cast<std::uint32_t>(::crc32(0, data.data(), static_cast<uInt>(data.size())));
}

std::string unzipTest(const std::string& path, const std::string& options = "")
{
    std::string out;
    // unzip -t tests every entry. A zero exit gives "ok" and anything else gives unzip's own
    // output, so a failing EXPECT_EQ shows the reason.
    int rc = run("unzip " + options + " -t '" + path + "'", &out);
    return rc == 0 ? "ok" : out;
}

}  // namespace

TEST(ZipArchive, BuiltInMemoryReopensWithTheSameEntries)
{
    CZipMemFile file;
    CBundlex zip;
    ASSERT_TRUE(zip.OpenAbstractFile(file, CBundlex::zipCreate));
    // Entries with empty names are named file plus their index, so entries 4 and 5 read back as
    // file4 and file5.
    const std::vector<std::pair<u16string, Bytes>> entries = {
        {u"xl/workbook.xml", sampleData(100000, 1)}, {u"tiny", bytesOf("1234")}, {u"five", bytesOf("12345")},
        {u"docProps\\core.xml", sampleData(10, 2)},  {u"", bytesOf("unnamed")},  {u"", bytesOf("again")},
    };
    for (const auto& e : entries) ASSERT_TRUE(addBytes(zip, e.first, e.second));
    EXPECT_TRUE(zip.Close().empty());
    EXPECT_TRUE(zip.Close().empty());  // closing twice is harmless

    // Local records and data in order, then the directory, then the end record.
    const Bytes bytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    // The first bytes must be a local record signature. The last 22 bytes must be the end record,
    // whose size is fixed at 22 when the archive has no comment.
    EXPECT_EQ(celvo::getU32(bytes.data()), 0x04034b50u);
    EXPECT_EQ(celvo::getU32(&bytes[bytes.size() - 22]), 0x06054b50u);

    Bytes copy = bytes;
    CZipMemFile in;
    in.Attach(copy.data(), static_cast<std::uint32_t>(copy.size()));
    ASSERT_TRUE(zip.OpenAbstractFile(in, CBundlex::zipOpenReadOnly));
    // Names come back with backslashes whatever separator was given. readAll in
    // ReplaceRenameAndCopy shows forward slashes for the same kind of name.
    const std::vector<u16string> names = {u"xl\\workbook.xml", u"tiny", u"five", u"docProps\\core.xml", u"file4", u"file5"};
    ASSERT_EQ(zip.GetCount(), names.size());
    std::uint32_t lastOffset = 0;
    for (std::uint16_t i = 0; i < zip.GetCount(); ++i) {
        CZipFileHeader* h = zip.GetFileHeader(i);
        EXPECT_EQ(h->GetFileName(), names[i]);
        EXPECT_TRUE(extract(zip, i) == entries[i].second);
        // Parts below 5 bytes are stored, others deflated even when that makes them larger.
        EXPECT_EQ(h->m_uMethod, entries[i].second.size() < 5 ? 0 : 8) << i;
        EXPECT_FALSE(h->NeedsDataDescriptor());
        EXPECT_EQ(h->GetSystemCompatibility(), 0);
        EXPECT_EQ(h->m_uExternalAttr & 0xFFFF, 0x20u);
        if (i) {
            // Offsets strictly grow, so the local records lie in directory order.
            EXPECT_GT(h->m_uOffset, lastOffset);
        }
        lastOffset = h->m_uOffset;
    }
    // Entry 1 comes after entry 0's record and data, so its offset cannot be 0.
    EXPECT_GT(zip.GetFileHeader(1)->m_uOffset, 0u);
    zip.Close();
}

TEST(ZipArchive, RefusalsAreResults)
{
    CZipMemFile file;
    CBundlex zip;
    // Mode 2 is refused with a false result and no exception, and the archive stays closed, with
    // no header to give.
    EXPECT_FALSE(zip.OpenAbstractFile(file, 2));
    EXPECT_TRUE(zip.IsClosed());
    EXPECT_EQ(zip.GetFileHeader(0), nullptr);
    // A password can be set while the archive is closed.
    EXPECT_TRUE(zip.SetPassword(u"set before"));
    ASSERT_TRUE(zip.OpenAbstractFile(file, CBundlex::zipCreate));
    EXPECT_TRUE(zip.GetPassword().empty());  // an open forgets the password
    EXPECT_FALSE(zip.OpenAbstractFile(file, CBundlex::zipCreate));
    // Encryption method 5 and archive system 1 are refused, while archive systems 3 and 0 are
    // accepted.
    EXPECT_FALSE(zip.SetEncryptionMethod(5));
    EXPECT_FALSE(zip.SetArchiveSystem(1));
    EXPECT_TRUE(zip.SetArchiveSystem(3));
    EXPECT_TRUE(zip.SetArchiveSystem(0));

    // A directory entry: its name gets one trailing separator, it has no data.
    CZipFileHeader dir;
    dir.SetHostAttributes(0x10);
    dir.SetFileName(u"folder");
    // The entry opened here stays open until CloseNewFile. While it is open, another OpenNewFile
    // and any extraction are refused, and a second CloseNewFile returns false.
    ASSERT_TRUE(zip.OpenNewFile(dir, 5));
    EXPECT_FALSE(zip.OpenNewFile(dir, 5));  // one entry at a time
    EXPECT_FALSE(zip.OpenEntryForExtract(0));
    EXPECT_TRUE(zip.CloseNewFile());
    EXPECT_FALSE(zip.CloseNewFile());
    ASSERT_TRUE(addBytes(zip, u"a.txt", bytesOf("hello hello hello")));
    CZipFileHeader* h = zip.GetFileHeader(0);
    EXPECT_EQ(h->GetFileName(), u"folder\\");
    // A directory carries no data, so it is stored (method 0) with version needed 10.
    EXPECT_EQ(h->m_uMethod, 0);
    EXPECT_EQ(h->m_uVersionNeeded, 10);
    // Renaming keeps the directory's separator; a file loses trailing separators.
    EXPECT_TRUE(h->SetFileName(u"other//"));
    EXPECT_EQ(h->GetFileName(), u"other\\");
    EXPECT_TRUE(zip.GetFileHeader(1)->SetFileName(u"b.txt\\/"));
    EXPECT_EQ(zip.GetFileHeader(1)->GetFileName(), u"b.txt");
    // With a buffer size of 0 the add is refused. Restoring 65536 lets the rest of the test run
    // normally.
    zip.m_iBufferSize = 0;
    EXPECT_FALSE(addBytes(zip, u"refused", bytesOf("x")));
    zip.m_iBufferSize = 65536;
    zip.Close();

    Bytes bytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    CZipMemFile in;
    in.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    ASSERT_TRUE(zip.OpenAbstractFile(in, CBundlex::zipOpenReadOnly));
    EXPECT_EQ(zip.GetFileHeader(0)->GetFileName(), u"other\\");
    EXPECT_EQ(zip.GetFileHeader(1)->GetFileName(), u"b.txt");
    CZipMemFile out;
    EXPECT_FALSE(zip.ExtractFile(0, out));  // a directory
    EXPECT_FALSE(zip.ExtractFile(2, out));  // past the count
    // Extraction with these extra arguments is refused as well, and nothing is written to out.
    EXPECT_FALSE(zip.ExtractFile(1, out, true, 0));
    EXPECT_EQ(out.GetLength(), 0u);
    // The archive is open read-only, so adding fails.
    EXPECT_FALSE(addBytes(zip, u"c.txt", bytesOf("read-only")));
    EXPECT_TRUE(extract(zip, 1) == bytesOf("hello hello hello"));
    zip.Close();
}

TEST(ZipArchive, HoldsAtMost65535Entries)
{
    CZipMemFile file;
    CBundlex zip;
    ASSERT_TRUE(zip.OpenAbstractFile(file, CBundlex::zipCreate));
    CZipFileHeader header;
    // Each entry has an empty name and no data and is closed at once. The last of the 65535, at
    // index 65534, is named file65534.
    for (unsigned i = 0; i < 65535; ++i) {
        header.SetFileName(u"");
        ASSERT_TRUE(zip.OpenNewFile(header, 0));
        ASSERT_TRUE(zip.CloseNewFile());
    }
    EXPECT_EQ(zip.GetFileHeader(65534)->GetFileName(), u"file65534");
    // 65535 is the largest count that the end record's 16-bit count field holds, and the 65536th
    // add is refused.
    EXPECT_FALSE(addBytes(zip, u"one more", bytesOf("x")));
    zip.Close();
    Bytes bytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    CZipMemFile in;
    in.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    ASSERT_TRUE(zip.OpenAbstractFile(in, CBundlex::zipOpenReadOnly));
    EXPECT_EQ(zip.GetCount(), 65535u);
    zip.Close();
}

TEST(ZipArchive, TraditionalEncryption)
{
    // The archive is checked from outside with both Info-ZIP tools.
    CELVO_REQUIRE_COMMAND("zip", "Info-ZIP zip");
    CELVO_REQUIRE_COMMAND("unzip", "Info-ZIP unzip");
    TempDir dir;
    const Bytes secretData = sampleData(30000, 4);
    {
        CBundlex zip;
        ASSERT_TRUE(zip.Open(celvo::utf8ToUtf16(dir.file("enc.zip")), CBundlex::zipCreate));
        ASSERT_TRUE(zip.SetPassword(u"secret"));
        ASSERT_TRUE(addBytes(zip, u"s.bin", secretData));
        ASSERT_TRUE(addBytes(zip, u"tiny", bytesOf("ab")));
        ASSERT_TRUE(addBytes(zip, u"empty", Bytes()));  // smart flag 2: an empty entry is not encrypted
        CZipFileHeader* h = zip.GetFileHeader(0);
        // In the ZIP flag word, bit 0 marks encryption and bit 3 a data descriptor after the data.
        // Here the descriptor takes 16 bytes: signature, CRC and both sizes.
        EXPECT_EQ(h->m_uFlag & 0x9, 0x9);
        EXPECT_EQ(h->GetDataDescriptorSizeIn(&zip.GetStorage()), 16u);
        // The empty entry, added with smart flag 2, has the encryption bit clear.
        EXPECT_EQ(zip.GetFileHeader(2)->m_uFlag & 0x1, 0);
        zip.Close();
    }
    EXPECT_EQ(unzipTest(dir.file("enc.zip"), "-P secret"), "ok");
    std::string out;
    // Python's zipfile testzip prints None when every entry decrypts and matches its CRC.
    EXPECT_EQ(python("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nz.setpassword(b'secret')\nprint(z.testzip())",
                     "'" + dir.file("enc.zip") + "'", &out), 0) << out;
    EXPECT_EQ(out, "None\n");
    auto all = readAll(dir.file("enc.zip"), u"secret");
    // All three entries read back, including the unencrypted empty one.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_TRUE(all[0].data == secretData);
    EXPECT_TRUE(all[1].data == bytesOf("ab"));

    // Without a password, or with a wrong one, the entry is refused.
    CBundlex zip;
    ASSERT_TRUE(zip.Open(celvo::utf8ToUtf16(dir.file("enc.zip")), CBundlex::zipOpenReadOnly));
    CZipMemFile target;
    try {
        // With no password set, the encrypted entry throws CZipException with cause 113 and the
        // message below.
        zip.ExtractFile(0, target);
        FAIL();
    } catch (const CZipException& e) {
        EXPECT_EQ(e.m_iCause, 113);
        EXPECT_EQ(celvo::utf16ToUtf8(e.GetErrorDescription()), "An incorrect password set for the file being decrypted.");
    }
    zip.SetPassword(u"wrong");
    int code = codeOf([&] { zip.ExtractFile(0, target); });
    // The check byte lets one wrong password in 256 through; the data then
    // fails to inflate or fails its CRC.
    EXPECT_TRUE(code == 113 || code == 102 || code == 504) << code;
    // The archive is closed with afAfterException, because an extraction threw while it was open.
    zip.Close(CBundlex::afAfterException);

    writeFile(dir.file("plain.bin"), secretData);
    // An archive that Info-ZIP zip encrypted must decrypt here too.
    ASSERT_EQ(run("cd '" + dir.path() + "' && zip -q -P pass zp.zip plain.bin", &out), 0) << out;
    auto fromZip = readAll(dir.file("zp.zip"), u"pass");
    ASSERT_EQ(fromZip.size(), 1u);
    EXPECT_TRUE(fromZip[0].data == secretData);
}

TEST(ZipArchive, CipherRunsOnAcrossCalls)
{
    const Bytes plain = sampleData(1000, 8);
    // Even an empty password must change the encoded bytes.
    for (const char* password : {"", "secret"}) {
        CZipAutoBuffer pw;
        pw.Assign(password, static_cast<std::uint32_t>(std::strlen(password)));
        // Three ciphers use the same password: one encodes, one decodes in a single call, and one
        // decodes in two calls of 333 and 667 bytes. Both results must equal the plain bytes, so
        // the key state carries over from one call to the next.
        CZipCrc32Cryptograph enc, dec1, dec2;
        enc.CryptInitKeys(pw);
        Bytes data = plain;
        enc.Encode(data.data(), 1000);
        EXPECT_FALSE(data == plain);
        Bytes once = data, twice = data;
        dec1.CryptInitKeys(pw);
        dec1.Decode(once.data(), 1000);
        dec2.CryptInitKeys(pw);
        dec2.Decode(twice.data(), 333);
        dec2.Decode(twice.data() + 333, 667);
        EXPECT_TRUE(once == plain);
        EXPECT_TRUE(twice == plain);
    }
}

TEST(ZipArchive, ReadsArchivesOfOtherTools)
{
    CELVO_REQUIRE_COMMAND("zip", "Info-ZIP zip");
    TempDir dir;
    // c is empty, so each tool's handling of an entry with no data is checked.
    const Bytes a = noiseData(150000, 11), b = bytesOf("second entry"), c = Bytes();
    writeFile(dir.file("a.bin"), a);
    writeFile(dir.file("b.txt"), b);
    writeFile(dir.file("c.txt"), c);
    std::string out;
    const std::string cd = "cd '" + dir.path() + "' && ";
    // Data descriptors from zip; a stub in front; split volumes.
    ASSERT_EQ(run(cd + "zip -q -fd dd.zip a.bin b.txt c.txt", &out), 0) << out;
    // The 1000 random bytes in front leave every offset recorded in the archive 1000 short of
    // where its record now lies.
    ASSERT_EQ(run(cd + "head -c 1000 /dev/urandom > stub && cat stub dd.zip > stub.zip", &out), 0) << out;
    // -s 64k splits into 64 KiB volumes. The 150000 bytes of noise need more than one, so
    // split.z01 must exist.
    ASSERT_EQ(run(cd + "zip -q -s 64k split.zip a.bin b.txt c.txt", &out), 0) << out;
    ASSERT_EQ(run(cd + "ls split.z01", &out), 0) << "zip made no volumes: " << out;
    // Python: a comment of 65535 bytes, descriptors from a stream that cannot seek.
    const char* script = R"(
import sys, zipfile, io
d = sys.argv[1]
with zipfile.ZipFile(d + '/comment.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    for n in ('a.bin', 'b.txt', 'c.txt'):
        z.write(d + '/' + n, n)
    z.comment = b'c' * 65535
class Stream(io.RawIOBase):
    def __init__(self): self.data = bytearray()
    def writable(self): return True
    def write(self, b): self.data += b; return len(b)
s = Stream()
with zipfile.ZipFile(s, 'w', zipfile.ZIP_DEFLATED) as z:
    for n in ('a.bin', 'b.txt', 'c.txt'):
        with open(d + '/' + n, 'rb') as f, z.open(n, 'w') as w:
            w.write(f.read())
open(d + '/stream.zip', 'wb').write(s.data)
)";
    ASSERT_EQ(python(script, "'" + dir.path() + "'", &out), 0) << out;
    // Every archive must read back as the same three entries, in the same order and with the same
    // bytes.
    for (const char* name : {"dd.zip", "stub.zip", "split.zip", "comment.zip", "stream.zip"}) {
        SCOPED_TRACE(name);
        auto all = readAll(dir.file(name));
        ASSERT_EQ(all.size(), 3u);
        EXPECT_EQ(all[0].name, "a.bin");
        EXPECT_TRUE(all[0].data == a);
        EXPECT_TRUE(all[1].data == b);
        EXPECT_TRUE(all[2].data == c);
    }
    // An end record further back than a full comment allows is not found.
    ASSERT_EQ(run(cd + "cp dd.zip far.zip && head -c 65536 /dev/zero >> far.zip", &out), 0);
    CBundlex zip;
    EXPECT_EQ(codeOf([&] { zip.Open(celvo::utf8ToUtf16(dir.file("far.zip")), CBundlex::zipOpenReadOnly); }), 120);
    EXPECT_TRUE(zip.IsClosed());
}

TEST(ZipArchive, SplitVolumesJoinIntoAnOrdinaryArchive)
{
    CELVO_REQUIRE_COMMAND("zip", "Info-ZIP zip");
    CELVO_REQUIRE_COMMAND("unzip", "Info-ZIP unzip");
    TempDir dir;
    // Three entries over four volumes; each entry crosses at most one volume
    // boundary, as Info-ZIP's joiner copies no more for an entry with a data descriptor.
    const Bytes big = noiseData(60000, 12);
    const std::string path = dir.file("vol.zip");
    {
        CBundlex zip;
        // zipCreateSplit uses volumes of 65536 bytes. Earlier volumes are named vol.z01, vol.z02
        // and so on, the last keeps vol.zip, and Close returns that path.
        ASSERT_TRUE(zip.Open(celvo::utf8ToUtf16(path), CBundlex::zipCreateSplit, 65536));
        ASSERT_TRUE(addBytes(zip, u"big.bin", big));
        ASSERT_TRUE(addBytes(zip, u"more.bin", noiseData(60000, 13)));
        ASSERT_TRUE(addBytes(zip, u"last.bin", noiseData(60000, 14)));
        ASSERT_TRUE(addBytes(zip, u"small.txt", bytesOf("small text")));
        EXPECT_EQ(celvo::utf16ToUtf8(zip.Close()), path);
    }
    std::string out;
    EXPECT_EQ(run("ls '" + dir.path() + "'", &out), 0);
    EXPECT_NE(out.find("vol.z02"), std::string::npos) << out;
    EXPECT_NE(out.find("vol.zip"), std::string::npos) << out;
    for (const char* v : {"vol.z01", "vol.z02"}) {
        struct stat st;
        // A volume that does not exist is skipped, and each one that does must not exceed the
        // volume size.
        if (::stat(dir.file(v).c_str(), &st) == 0) {
            EXPECT_LE(st.st_size, 65536) << v;
        }
    }
    auto ours = readAll(path);
    ASSERT_EQ(ours.size(), 4u);
    EXPECT_TRUE(ours[0].data == big);
    EXPECT_TRUE(ours[2].data == noiseData(60000, 14));
    EXPECT_TRUE(ours[3].data == bytesOf("small text"));
    // zip -s 0 joins the volumes into one ordinary archive, which unzip must test clean and this
    // library must read with the same bytes.
    ASSERT_EQ(run("cd '" + dir.path() + "' && zip -q -s 0 vol.zip --out joined.zip", &out), 0) << out;
    EXPECT_EQ(unzipTest(dir.file("joined.zip")), "ok");
    auto joined = readAll(dir.file("joined.zip"));
    ASSERT_EQ(joined.size(), 4u);
    EXPECT_TRUE(joined[0].data == big);
    EXPECT_TRUE(joined[3].data == bytesOf("small text"));

    // A split archive that fits its first volume becomes an ordinary one.
    const std::string one = dir.file("one.zip");
    {
        CBundlex zip;
        // With 1 MiB volumes both entries fit in the first, so the archive is written as an
        // ordinary one.
        ASSERT_TRUE(zip.Open(celvo::utf8ToUtf16(one), CBundlex::zipCreateSplit, 1 << 20));
        ASSERT_TRUE(addBytes(zip, u"a.txt", bytesOf("fits on one volume")));
        ASSERT_TRUE(addBytes(zip, u"b.txt", sampleData(5000, 13)));
        zip.Close();
    }
    Bytes bytes = readFile(one);
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_EQ(celvo::getU32(bytes.data()), 0x04034b50u);  // no leading volume signature
    EXPECT_EQ(unzipTest(one), "ok");
    // No second volume is made, so ls fails on one.z01.
    EXPECT_NE(run("ls '" + dir.file("one.z01") + "'"), 0);
    CBundlex zip;
    ASSERT_TRUE(zip.Open(celvo::utf8ToUtf16(one), CBundlex::zipOpenReadOnly));
    // Once the archive is ordinary, its entry needs no data descriptor.
    EXPECT_FALSE(zip.GetFileHeader(0)->NeedsDataDescriptor());
    zip.Close();
}

TEST(ZipArchive, BinarySplitVolumesReadBack)
{
    TempDir dir;
    const Bytes big = sampleData(150000, 14);
    const std::string path = dir.file("bin.zip");
    {
        CBundlex zip;
        // zipCreateBinSplit cuts the archive into pieces of 40000 bytes named bin.zip.001,
        // bin.zip.002 and so on.
        ASSERT_TRUE(zip.Open(celvo::utf8ToUtf16(path), CBundlex::zipCreateBinSplit, 40000));
        ASSERT_TRUE(addBytes(zip, u"big.bin", big));
        ASSERT_TRUE(addBytes(zip, u"small.txt", bytesOf("small text")));
        zip.Close();
    }
    std::string out;
    run("ls '" + dir.path() + "'", &out);
    ASSERT_NE(out.find("bin.zip.001"), std::string::npos) << out;
    // ls lists names in order, so the last "bin.zip." match is the last volume. Its 11 characters
    // cover bin.zip. and three digits, such as bin.zip.004.
    std::string last = out.substr(out.rfind("bin.zip."), 11);
    CBundlex zip;
    // The archive is opened from its last volume, which holds the end record.
    ASSERT_TRUE(zip.Open(celvo::utf8ToUtf16(dir.file(last)), CBundlex::zipOpenBinSplit));
    ASSERT_EQ(zip.GetCount(), 2u);
    EXPECT_TRUE(extract(zip, 0) == big);
    EXPECT_TRUE(extract(zip, 1) == bytesOf("small text"));
    zip.Close();
}

TEST(ZipArchive, ReplaceRenameAndCopyKeepArchivesValid)
{
    TempDir dir;
    const std::string path = dir.file("edit.zip");
    {
        CBundlex zip;
        ASSERT_TRUE(zip.Open(celvo::utf8ToUtf16(path), CBundlex::zipCreate));
        ASSERT_TRUE(addBytes(zip, u"one.txt", sampleData(3000, 1)));
        ASSERT_TRUE(addBytes(zip, u"two.txt", sampleData(4000, 2)));
        ASSERT_TRUE(addBytes(zip, u"three.txt", sampleData(5000, 3)));
        zip.Close();
    }
    const Bytes replacement = sampleData(9000, 4);
    {
        CBundlex zip;
        ASSERT_TRUE(zip.Open(celvo::utf8ToUtf16(path), CBundlex::zipOpen));
        Bytes copy = replacement;
        CZipMemFile source;
        source.Attach(copy.data(), static_cast<std::uint32_t>(copy.size()));
        // With m_uReplaceIndex 0, the 9000-byte source takes the place of entry 0 under a new
        // name. The source is larger than the old 3000 bytes, and the entries after it must still
        // read back.
        CZipAddRequest request(&source, u"one-replaced.txt");
        request.m_uReplaceIndex = 0;
        ASSERT_TRUE(zip.AddNewFile(request));
        // The longer name is given with a backslash, and readAll returns it as
        // dir/two-renamed-longer.txt.
        ASSERT_TRUE(zip.RenameFile(1, u"dir\\two-renamed-longer.txt"));
        zip.Close();
    }
    EXPECT_EQ(unzipTest(path), "ok");
    auto all = readAll(path);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].name, "one-replaced.txt");
    EXPECT_TRUE(all[0].data == replacement);
    EXPECT_EQ(all[1].name, "dir/two-renamed-longer.txt");
    EXPECT_TRUE(all[1].data == sampleData(4000, 2));
    EXPECT_EQ(all[2].name, "three.txt");
    EXPECT_TRUE(all[2].data == sampleData(5000, 3));

    // Entries copied between archives keep their packed bytes.
    const std::string target = dir.file("copy.zip");
    {
        CBundlex from, to;
        ASSERT_TRUE(from.Open(celvo::utf8ToUtf16(path), CBundlex::zipOpenReadOnly));
        ASSERT_TRUE(to.Open(celvo::utf8ToUtf16(target), CBundlex::zipCreate));
        // An archive cannot copy an entry from itself.
        EXPECT_FALSE(to.CopyEntryFrom(to, 0));
        // Index 2 is three.txt, and the copy keeps its name and packed bytes.
        ASSERT_TRUE(to.CopyEntryFrom(from, 2));
        // Entry 0 now holds the replacement data, which is copied under a new name.
        ASSERT_TRUE(to.CopyEntryFrom(from, 0, u"renamed-copy.txt"));
        to.Close();
        from.Close();
    }
    EXPECT_EQ(unzipTest(target), "ok");
    auto copied = readAll(target);
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(copied[0].name, "three.txt");
    EXPECT_EQ(copied[1].name, "renamed-copy.txt");
    EXPECT_TRUE(copied[1].data == replacement);
}

TEST(ZipArchive, NameIndexFindsEntries)
{
    CZipMemFile file;
    CBundlex zip;
    ASSERT_TRUE(zip.OpenAbstractFile(file, CBundlex::zipCreate));
    // The names are added in this order, so indexes 0 to 3 are b.xml, A.xml, xl/c.xml and d.xml.
    for (const char16_t* n : {u"b.xml", u"A.xml", u"xl/c.xml", u"d.xml"}) ASSERT_TRUE(addBytes(zip, n, bytesOf("data!")));
    struct Case {
        u16string name;
        bool caseSensitive;
        std::uint16_t index;
    };
    for (const Case& c : {Case{u"b.xml", false, 0}, Case{u"a.XML", false, 1}, Case{u"xl/c.xml", false, 2},
                          Case{u"XL\\C.xml", false, 2}, Case{u"none", false, 0xFFFF}, Case{u"A.xml", true, 1},
                          Case{u"a.xml", true, 0xFFFF}}) {
        zip.m_bCaseSensitive = c.caseSensitive;
        EXPECT_EQ(zip.FindFile(c.name), c.index) << celvo::utf16ToUtf8(c.name);
    }
    zip.m_bCaseSensitive = false;
    ASSERT_TRUE(addBytes(zip, u"e.xml", bytesOf("later")));
    // The index also covers entries added after the first searches, so e.xml at index 4 is found
    // as E.XML.
    EXPECT_EQ(zip.FindFile(u"E.XML"), 4);
    zip.Close();
}

TEST(ZipArchive, DiskFilesAddAndExtractWithTimes)
{
    TempDir dir;
    const std::string src = dir.file("src.txt");
    writeFile(src, sampleData(3000, 15));
    // The source's time is set to 1600000000 seconds and is expected back within 2 seconds,
    // because ZIP times have a resolution of two seconds.
    ZipHost::SetModificationTime(celvo::utf8ToUtf16(src), 1600000000);
    const std::string path = dir.file("disk.zip");
    {
        CBundlex zip;
        ASSERT_TRUE(zip.Open(celvo::utf8ToUtf16(path), CBundlex::zipCreate));
        // With the full path and an empty entry name, the entry is named by the source's path
        // without its leading slash.
        ASSERT_TRUE(zip.AddNewFile(celvo::utf8ToUtf16(src), u""));
        // With the root path set to dir, a request without the full path names its entry by the
        // path below dir, which is src.txt.
        zip.SetRootPath(celvo::utf8ToUtf16(dir.path() + "/").c_str());
        CZipAddRequest relative(celvo::utf8ToUtf16(src), u"");
        relative.m_bFullPath = false;
        ASSERT_TRUE(zip.AddNewFile(relative));
        // A missing source throws with cause 116 and adds nothing, since the count stays 2.
        EXPECT_EQ(codeOf([&] { zip.AddNewFile(celvo::utf8ToUtf16(dir.file("missing")), u"m"); }), 116);
        // After this Close, the archive file's own time is checked to be close to the source's
        // time.
        zip.Close(CBundlex::afNoException, true);
    }
    std::int64_t stamp = 0;
    ZipHost::GetModificationTime(celvo::utf8ToUtf16(path), stamp);
    EXPECT_NEAR(static_cast<double>(stamp), 1600000000.0, 2.0);
    EXPECT_EQ(unzipTest(path), "ok");
    CBundlex zip;
    ASSERT_TRUE(zip.Open(celvo::utf8ToUtf16(path), CBundlex::zipOpenReadOnly));
    ASSERT_EQ(zip.GetCount(), 2u);
    std::string full = src.substr(1);  // an entry name never starts at the root
    u16string fullName = zip.GetFileHeader(0)->GetFileName();
    for (auto& ch : fullName)
        if (ch == u'\\') ch = u'/';
    EXPECT_EQ(celvo::utf16ToUtf8(fullName), full);
    EXPECT_EQ(zip.GetFileHeader(1)->GetFileName(), u"src.txt");
    const std::string out = dir.file("out.txt");
    // Extracting to a file restores the entry's time on that file.
    ASSERT_TRUE(zip.ExtractFile(1, celvo::utf8ToUtf16(out)));
    EXPECT_TRUE(readFile(out) == sampleData(3000, 15));
    std::int64_t t = 0;
    ZipHost::GetModificationTime(celvo::utf8ToUtf16(out), t);
    EXPECT_NEAR(static_cast<double>(t), 1600000000.0, 2.0);
    zip.Close();
}

TEST(ZipArchive, EfficiencyCheckStoresWhatDeflateWouldGrow)
{
    const Bytes noise = noiseData(20000);
    // Runs with zipsmCheckForEff both with and without zipsmMemoryFlag. Either way, compressible
    // data is deflated, and noise, which deflate would make larger, is stored.
    for (int smart : {int(CBundlex::zipsmCheckForEff), CBundlex::zipsmCheckForEff | CBundlex::zipsmMemoryFlag}) {
        CZipMemFile file;
        CBundlex zip;
        ASSERT_TRUE(zip.OpenAbstractFile(file, CBundlex::zipCreate));
        ASSERT_TRUE(addBytes(zip, u"first.txt", sampleData(5000, 1), -1, smart));
        ASSERT_TRUE(addBytes(zip, u"noise.bin", noise, -1, smart));
        ASSERT_EQ(zip.GetCount(), 2u);
        EXPECT_EQ(zip.GetFileHeader(0)->m_uMethod, 8);
        EXPECT_EQ(zip.GetFileHeader(1)->m_uMethod, 0);
        EXPECT_TRUE(extract(zip, 1) == noise);
        zip.Close();
    }
}

// Entries read back here, in Python's zipfile and in unzip, with or without
// encryption, whether their bytes come whole or in writes of one size or of
// uneven sizes (the road of a part made while it is deflated): around the
// size up to which an entry given in writes is held and deflated whole, and
// far past it. The bytes deflated depend on the data alone, never on the
// sizes of the writes: an entry held whole is the entry added whole, and a
// larger one is one stream whatever its writes.
TEST(ZipArchive, EntriesWrittenWholeOrInWritesReadBackEverywhere)
{
    CELVO_REQUIRE_COMMAND("unzip", "Info-ZIP unzip");
    // The limit is given to the compressor as m_uWholeLimit. "held exactly" has 65536 bytes, and
    // "held and a byte" has 65537, the first size past the limit.
    const std::size_t limit = 64 * 1024;
    struct Case {
        const char* name;
        Bytes data;
    };
    const std::vector<Case> cases = {
        {"empty", Bytes()},
        {"five bytes", bytesOf("12345")},
        {"less than held", sampleData(1000, 3)},
        {"held exactly", sampleData(limit, 4)},
        {"held and a byte", sampleData(limit + 1, 5)},
        {"three times held", sampleData(3 * limit, 6)},
        {"seven times held and more", sampleData(7 * limit + 123, 7)},
        {"twenty-three times held", sampleData(23 * limit + 77, 8)},
        {"noise past held", noiseData(4 * limit + 5)},
    };
    enum Writes { kWhole, kEven, kUneven };
    // Writes of 1 byte to a few times the held size, in turn.
    const std::size_t uneven[] = {1, 7, 4093, limit - 1, 3 * limit + 5, 100};
    // Writes one entry through OpenNewFile, WriteNewFileData and CloseNewFile at level 5, the same
    // level addBytes gets for the whole case. An empty entry makes no write at all.
    auto addInWrites = [&](CBundlex& zip, const Case& c, Writes writes) {
        CZipFileHeader header;
        header.SetFileName(celvo::utf8ToUtf16(c.name));
        // Even and uneven writes both use this header with its fixed date, so their two archives
        // can be compared byte for byte.
        header.m_uModDate = 0x0021;
        if (!zip.OpenNewFile(header, 5)) return false;
        std::size_t at = 0;
        for (std::size_t k = 0; at < c.data.size(); ++k) {
            const std::size_t size = writes == kEven ? 65536 : uneven[k % std::size(uneven)];
            // The last write is capped at what remains. For example, three times held (196608
            // bytes) takes uneven writes of 1, 7, 4093 and 65535, then 126972 instead of 196613.
            const std::size_t n = std::min(size, c.data.size() - at);
            if (!zip.WriteNewFileData(c.data.data() + at, static_cast<std::uint32_t>(n))) return false;
            at += n;
        }
        return zip.CloseNewFile();
    };
    // Every case runs once plain and once with a password.
    for (const char16_t* password : {static_cast<const char16_t*>(nullptr), u"secret"}) {
        TempDir dir;
        // These are indexed by Writes and hold each entry's compressed size and CRC, plus each
        // archive's bytes.
        std::vector<std::uint64_t> sizes[3];
        std::vector<std::uint32_t> crcs[3];
        Bytes archives[3];
        for (Writes writes : {kWhole, kEven, kUneven}) {
            SCOPED_TRACE(std::string(password ? "encrypted" : "plain") +
                         (writes == kWhole ? ", whole" : writes == kEven ? ", in even writes" : ", in uneven writes"));
            const std::string path = dir.file("writes" + std::to_string(writes) + ".zip");
            {
                CBundlex zip;
                ASSERT_TRUE(zip.Open(celvo::utf8ToUtf16(path), CBundlex::zipCreate));
                BundlexLib::CDeflateCompressor::COptions options;
                options.m_uWholeLimit = static_cast<std::uint32_t>(limit);
                // zlib's search as the package writer tunes it.
                options.m_iGoodLength = 8;
                options.m_iMaxLazy = 8;
                options.m_iNiceLength = 32;
                options.m_iMaxChain = 12;
                zip.SetCompressionOptions(options);
                if (password) {
                    ASSERT_TRUE(zip.SetPassword(password));
                }
                for (const Case& c : cases) {
                    ASSERT_TRUE(writes == kWhole ? addBytes(zip, celvo::utf8ToUtf16(c.name), c.data, 5)
                                                 : addInWrites(zip, c, writes))
                        << c.name;
                    // GetCount16() - 1 is the entry just added.
                    const CZipFileHeader* h = zip.GetFileHeader(zip.GetCount16() - 1);
                    sizes[writes].push_back(h->m_uComprSize);
                    crcs[writes].push_back(h->m_uCrc32);
                }
                zip.Close();
            }
            archives[writes] = readFile(path);
            const auto all = readAll(path, password);
            ASSERT_EQ(all.size(), cases.size());
            for (std::size_t i = 0; i < cases.size(); ++i) {
                EXPECT_EQ(all[i].name, cases[i].name);
                EXPECT_TRUE(all[i].data == cases[i].data) << cases[i].name;
                // The recorded CRC must be zlib's CRC of the data itself, whichever way the data
                // came.
                EXPECT_EQ(crcs[writes][i], crc32Of(cases[i].data)) << cases[i].name;
            }
            EXPECT_EQ(unzipTest(path, password ? "-P secret" : ""), "ok");
            std::string out;
            // Python tests every entry with testzip and prints the total number of bytes read,
            // which must equal the sum of the case sizes.
            EXPECT_EQ(python("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nz.setpassword(b'secret')\n"
                             "print(z.testzip(), sum(len(z.read(i)) for i in z.namelist()))",
                             "'" + path + "'", &out),
                      0)
                << out;
            std::size_t total = 0;
            for (const Case& c : cases) total += c.data.size();
            EXPECT_EQ(out, "None " + std::to_string(total) + "\n");
        }
        // (Encrypted entries start with random bytes: their sizes agree.)
        if (!password) {
            // Plain archives from even and uneven writes must be equal byte for byte.
            EXPECT_TRUE(archives[kEven] == archives[kUneven]);
        }
        // (An empty entry added whole is stored.)
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            EXPECT_EQ(sizes[kEven][i], sizes[kUneven][i]);
            // Whole and in-writes sizes are compared only for non-empty entries up to the limit,
            // which are held and deflated whole either way.
            if (!cases[i].data.empty() && cases[i].data.size() <= limit) {
                EXPECT_EQ(sizes[kWhole][i], sizes[kEven][i]);
            }
        }
    }
}

// An entry given up (after an exception of the caller) while its bytes are
// held to be deflated whole, or while they are deflated by a stream: the
// archive closes.
TEST(ZipArchive, EntryGivenUpMidwayCloses)
{
    // 1000 bytes stay under the 64 KiB limit and are held. 40 × 65536 = 2621440 bytes pass the
    // limit and go through the stream.
    for (std::size_t size : {std::size_t(1000), std::size_t(40 * 64 * 1024)})
        for (int mode : {CBundlex::afAfterException, CBundlex::afWriteDir}) {
            SCOPED_TRACE(std::to_string(size) + " bytes, mode " + std::to_string(mode));
            CZipMemFile file;
            CBundlex zip;
            ASSERT_TRUE(zip.OpenAbstractFile(file, CBundlex::zipCreate));
            BundlexLib::CDeflateCompressor::COptions options;
            options.m_uWholeLimit = 64 * 1024;
            zip.SetCompressionOptions(options);
            CZipFileHeader header;
            header.SetFileName(u"given up");
            ASSERT_TRUE(zip.OpenNewFile(header, 5));
            const Bytes data = sampleData(size, 9);
            ASSERT_TRUE(zip.WriteNewFileData(data.data(), static_cast<std::uint32_t>(data.size())));
            // Closing while the entry is still open must give the entry up and leave the archive
            // closed in both modes.
            zip.Close(mode);
            EXPECT_TRUE(zip.IsClosed());
        }
}

// A local record whose flag of a data descriptor differs from its central
// record's is read by the central record's sizes and checksum: the zip
// library of write-excel-file sets the flag in every local record (giving
// neither sizes nor checksum there, and a descriptor after the data) and
// clears it in the central directory. Its entries extract whole, and an
// entry copied into another archive takes the central sizes into its own
// records (unzip tests the copy). Every other difference of the two
// records stays damage.
TEST(ZipArchive, LocalRecordsWhoseDescriptorFlagDiffersReadByTheCentralRecord)
{
    const Bytes text = sampleData(30000, 5);
    const std::vector<celvo::test::RawEntry> entries = {
        celvo::test::deflatedEntry("[Content_Types].xml", std::string(text.begin(), text.end())),
        celvo::test::storedEntry("stored.bin", "stored bytes"),
        celvo::test::deflatedEntry("empty.xml", ""),
    };
    const std::vector<Bytes> contents = {text, bytesOf("stored bytes"), Bytes()};
    // The forged archive sets the descriptor flag in each local record and clears it in the
    // central records.
    const Bytes described = celvo::test::zipArchive(entries, celvo::test::ZipForm::localDescriptor);
    // Where entry i's local record lies, and its flag.
    auto localOf = [](const Bytes& b, std::size_t i) {
        // The end record is read as the last 22 bytes, so the archive must have no comment; its
        // offset 16 holds where the central directory starts. Each central record is 46 bytes plus
        // the name, extra and comment lengths at offsets 28, 30 and 32, and its offset 42 holds
        // the local record's position. For example, with no extra field or comment, the 19-byte
        // [Content_Types].xml moves the walk 65 bytes.
        std::size_t at = celvo::getU32(&b[b.size() - 22 + 16]);
        for (std::size_t k = 0; k < i; ++k)
            at += 46u + celvo::getU16(&b[at + 28]) + celvo::getU16(&b[at + 30]) + celvo::getU16(&b[at + 32]);
        return static_cast<std::size_t>(celvo::getU32(&b[at + 42]));
    };
    // Offset 6 of a local record is its flag word, and 0x0008 is bit 3, the data descriptor.
    ASSERT_EQ(celvo::getU16(&described[localOf(described, 0) + 6]), 0x0008) << "the forge sets the local flag";

    // Opens the bytes and extracts every entry: their bytes, or the code
    // of the library's refusal.
    auto extractAll = [](Bytes bytes, std::vector<Bytes>& out) {
        // A result of 0 means every entry extracted, and any other result is the cause of the
        // library's exception. bytes is taken by value so that Attach gets a writable copy.
        return codeOf([&] {
            CZipMemFile file;
            file.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
            CBundlex zip;
            zip.OpenAbstractFile(file, CBundlex::zipOpenReadOnly);
            for (std::uint16_t i = 0; i < zip.GetCount(); ++i) out.push_back(extract(zip, i));
            zip.Close();
        });
    };
    std::vector<Bytes> read;
    ASSERT_EQ(extractAll(described, read), 0);
    ASSERT_EQ(read.size(), contents.size());
    for (std::size_t i = 0; i < contents.size(); ++i) EXPECT_TRUE(read[i] == contents[i]) << i;

    TempDir dir;
    writeFile(dir.file("described.zip"), described);
    EXPECT_EQ(unzipTest(dir.file("described.zip")), "ok") << "unzip reads the forged archive";
    {
        CBundlex from, to;
        ASSERT_TRUE(from.Open(celvo::utf8ToUtf16(dir.file("described.zip")), CBundlex::zipOpenReadOnly));
        ASSERT_TRUE(to.Open(celvo::utf8ToUtf16(dir.file("copy.zip")), CBundlex::zipCreate));
        // unzip tests the copy afterwards, so each copied entry's local and central records must
        // agree.
        for (std::uint16_t i = 0; i < from.GetCount(); ++i) ASSERT_TRUE(to.CopyEntryFrom(from, i)) << i;
        to.Close();
        from.Close();
    }
    EXPECT_EQ(unzipTest(dir.file("copy.zip")), "ok");
    const auto copied = readAll(dir.file("copy.zip"));
    ASSERT_EQ(copied.size(), contents.size());
    for (std::size_t i = 0; i < contents.size(); ++i) EXPECT_TRUE(copied[i].data == contents[i]) << i;

    // The other way round: the central record announces a descriptor, the
    // local one gives the sizes and checksum itself (and no descriptor
    // follows).
    std::vector<celvo::test::RawEntry> announced = entries;
    // Every entry announces a descriptor in its central record, and the loop below clears bit 3 in
    // each local record, which still holds its sizes and CRC.
    for (auto& e : announced) e.flags = 0x0008;
    Bytes plainLocal = celvo::test::zipArchive(announced);
    for (std::size_t i = 0; i < announced.size(); ++i) celvo::putU16(&plainLocal[localOf(plainLocal, i) + 6], 0);
    read.clear();
    ASSERT_EQ(extractAll(plainLocal, read), 0);
    ASSERT_EQ(read.size(), contents.size());
    for (std::size_t i = 0; i < contents.size(); ++i) EXPECT_TRUE(read[i] == contents[i]) << i;

    // Every other difference is damage (code 101), whichever way the
    // descriptor flag stands.
    struct Damage {
        const char* what;
        std::function<void(Bytes&, std::size_t local)> change;
    };
    // The changes are bits 0, 1 and 2 of entry 0's local flag, its method set to 0 (stored, where
    // entry 0 is deflated), and the first byte of its signature.
    const Damage damages[] = {
        {"the local record marks the entry encrypted",
         [](Bytes& b, std::size_t at) { celvo::putU16(&b[at + 6], static_cast<std::uint16_t>(celvo::getU16(&b[at + 6]) | 1)); }},
        {"the local record gives another deflate option",
         [](Bytes& b, std::size_t at) { celvo::putU16(&b[at + 6], static_cast<std::uint16_t>(celvo::getU16(&b[at + 6]) | 2)); }},
        {"the local record gives the other bit of the deflate option",
         [](Bytes& b, std::size_t at) { celvo::putU16(&b[at + 6], static_cast<std::uint16_t>(celvo::getU16(&b[at + 6]) | 4)); }},
        {"the local record gives another method", [](Bytes& b, std::size_t at) { celvo::putU16(&b[at + 8], 0); }},
        {"the local signature", [](Bytes& b, std::size_t at) { b[at] = 'Q'; }},
    };
    const Bytes* const bases[] = {&described, &plainLocal};
    for (const Damage& d : damages) {
        for (const Bytes* base : bases) {
            Bytes bytes = *base;
            // Each damage is tried on both archives, one with the descriptor flag only in the
            // local records and one with it only in the central records.
            d.change(bytes, localOf(bytes, 0));
            read.clear();
            EXPECT_EQ(extractAll(bytes, read), 101) << d.what << (base == &described ? "" : " (central flag)");
        }
    }
    // Where the local record gives sizes, they must be the central record's.
    Bytes wrongSize = plainLocal;
    // Offset 22 of a local record is the uncompressed size. stored.bin holds 12 bytes, so a size
    // of 5 differs from its central record.
    celvo::putU32(&wrongSize[localOf(wrongSize, 1) + 22], 5);
    read.clear();
    EXPECT_EQ(extractAll(wrongSize, read), 101) << "local sizes that differ";
}
