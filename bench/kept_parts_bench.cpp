// Parts that the engine does not read, kept as they were stored:
//
// - the peak memory of loading a package that holds, beside a small book,
//   one entry of 400 MiB of zeros that nothing names (a deflate bomb of some
//   400 KB), against that of loading the same package without the entry:
//   an entry of a kind the engine keeps as it is, an image, a drawing; each
//   load runs in a process of its own (this program started again), whose
//   peak resident memory is read when it is done;
// - the time to load and save a package holding a 100 MB embedded object,
//   against the time to copy its file as cp does (a piece at a time into a
//   new file renamed over the target), flushed to the disk as a save is, and
//   not; best of three runs, each replacing a file of the same size as each
//   save does; and the peak memory of loading that package, which holds the
//   object's bytes once.
//
//     kept_parts_bench [folder for its files, default /tmp]
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "xlsx/zip_package.h"
#include "celvo/IBookT.h"
#include "celvo/factory.h"
#include "platform/text.h"
#include "zip_forge.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string kCt = "application/vnd.openxmlformats-officedocument.";

// The entries of a book of one sheet of 100 cells, as text.
std::vector<celvo::ZipEntry> smallBook()
{
    using celvo::utf8ToUtf16;
    std::vector<celvo::ZipEntry> entries;
    auto add = [&](const std::string& name, const std::string& text) {
        entries.push_back({utf8ToUtf16(name), Bytes(text.begin(), text.end())});
    };
    add("[Content_Types].xml",
        kHead + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                "<Default Extension=\"bin\" ContentType=\"" + kCt + "oleObject\"/>"
                "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                "<Override PartName=\"/xl/drawings/drawing9.xml\" ContentType=\"" + kCt + "drawing+xml\"/>"
                "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + kCt + "spreadsheetml.sheet.main+xml\"/>"
                "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + kCt +
                "spreadsheetml.worksheet+xml\"/></Types>");
    add("_rels/.rels", kHead + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                               "<Relationship Id=\"rId1\" Type=\"" + kRel + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                               "</Relationships>");
    add("xl/workbook.xml", kHead + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel +
                               "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    add("xl/_rels/workbook.xml.rels",
        kHead + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"" + kRel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                "</Relationships>");
    std::string rows;
    for (int r = 1; r <= 10; ++r) {
        rows += "<row r=\"" + std::to_string(r) + "\">";
        for (char c = 'A'; c <= 'J'; ++c)
            rows += std::string("<c r=\"") + c + std::to_string(r) + "\"><v>" + std::to_string(r * 10 + (c - 'A')) + "</v></c>";
        rows += "</row>";
    }
    add("xl/worksheets/sheet1.xml", kHead + "<worksheet xmlns=\"" + kMain + "\"><sheetData>" + rows + "</sheetData></worksheet>");
    return entries;
}

// The entries written as a package, with one more entry given as it is to
// be stored.
Bytes packageWith(const celvo::ZipPackedEntry* extra, const std::string& name)
{
    celvo::ZipWriter writer;
    for (const auto& e : smallBook()) writer.add(e.name, e.data);
    if (extra) writer.addPacked(celvo::utf8ToUtf16(name), *extra);
    return writer.finish();
}

// `mib` MiB of zeros deflated (zip_forge.h), as it is stored.
celvo::ZipPackedEntry zerosBomb(unsigned mib)
{
    const celvo::test::RawEntry raw = celvo::test::bombEntry("zeros", mib, 0);
    celvo::ZipPackedEntry e;
    e.method = raw.method;
    e.crc = raw.crc;
    e.size = raw.size;
    e.bytes.assign(raw.stored.begin(), raw.stored.end());
    return e;
}

bool writeFile(const std::string& path, const Bytes& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // Flushed to the disk, so that no timed step shares the disk with the
    // writing back of this file.
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0 &&
                    ::fsync(::fileno(f)) == 0;
    return std::fclose(f) == 0 && ok;
}

// Started again as "load <file>": loads the book and prints its peak
// resident memory in KiB.
int loadAndTell(const char* path)
{
    celvo::IBookT* b = celvo::createXlsxBook();
    const bool ok = b->load(celvo::utf8ToUtf16(path).c_str());
    if (!ok) std::fprintf(stderr, "load refused: %s\n", b->errorMessage());
    b->release();
    // The peak of this program's memory since it was started again (the
    // peak getrusage tells goes back past that, to the memory of the
    // process it was forked from).
    long peak = -1;
    char line[256];
    std::FILE* status = std::fopen("/proc/self/status", "r");
    while (status && std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0) peak = std::atol(line + 6);
    if (status) std::fclose(status);
    std::printf("%ld\n", peak);
    return ok && peak > 0 ? 0 : 1;
}

// The peak resident memory, in MiB, of a process of its own that loads the
// file; -1 when it failed.
double peakOfLoad(const std::string& path)
{
    int pipe[2];
    if (::pipe(pipe) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipe[1], 1);
        ::close(pipe[0]);
        ::execl("/proc/self/exe", "kept_parts_bench", "load", path.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    ::close(pipe[1]);
    char text[64] = {};
    const ssize_t n = ::read(pipe[0], text, sizeof text - 1);
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::atof(text) / 1024.0;
}

double bestOf3(const std::function<bool()>& step)
{
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!step()) return -1;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// A copy of a file as cp makes one: read and written a piece at a time
// into a new file beside the target, renamed over it; when `durable`,
// flushed to the disk first, as a save does.
bool copyFile(const std::string& from, const std::string& to, bool durable)
{
    const int in = ::open(from.c_str(), O_RDONLY);
    const std::string temp = to + ".new";
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    bool ok = in >= 0 && out >= 0;
    Bytes buffer(1 << 20);
    while (ok) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = ::write(out, buffer.data(), static_cast<std::size_t>(n)) == n;
    }
    ok = ok && (!durable || ::fsync(out) == 0);
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    return ok && std::rename(temp.c_str(), to.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "load") == 0) return loadAndTell(argv[2]);
    const std::string folder = std::string(argc > 1 ? argv[1] : "/tmp") + "/celvo_kept_parts_" + std::to_string(::getpid());
    if (::mkdir(folder.c_str(), 0700) != 0) {
        std::printf("can't make %s\n", folder.c_str());
        return 0;
    }

    const celvo::ZipPackedEntry bomb = zerosBomb(400);
    const Bytes without = packageWith(nullptr, "");
    writeFile(folder + "/plain.xlsx", without);
    const double plainPeak = peakOfLoad(folder + "/plain.xlsx");
    for (const char* name : {"xl/zeros.bin", "xl/media/image9.png", "xl/drawings/drawing9.xml"}) {
        const Bytes withBomb = packageWith(&bomb, name);
        writeFile(folder + "/bomb.xlsx", withBomb);
        const double bombPeak = peakOfLoad(folder + "/bomb.xlsx");
        std::printf("load of a %zu-byte package with a 400 MiB entry of zeros nothing names (%s): peak %.1f MiB;"
                    " without the entry (%zu bytes): %.1f MiB (%.2fx; goal at most 2x)\n",
                    withBomb.size(), name, bombPeak, without.size(), plainPeak,
                    plainPeak > 0 ? bombPeak / plainPeak : 0.0);
    }

    // 100 MB of bytes that do not compress, deflated as writers store them.
    celvo::ZipPackedEntry object;
    {
        Bytes data(100000000);
        std::uint32_t x = 12345;
        for (auto& c : data) {
            x = x * 1664525u + 1013904223u;
            c = static_cast<std::uint8_t>(x >> 24);
        }
        celvo::ZipWriter writer;
        writer.add(u"o", data);
        const Bytes one = writer.finish();
        celvo::ZipReader reader(one.data(), one.size());
        std::uint64_t total = 0;
        object = reader.packed(0, celvo::ZipLimits(), total);
    }
    const Bytes embedded = packageWith(&object, "xl/embeddings/oleObject1.bin");
    const std::string source = folder + "/embedded.xlsx", saved = folder + "/saved.xlsx", copied = folder + "/copied.xlsx";
    writeFile(source, embedded);
    const double embeddedPeak = peakOfLoad(source);
    // Every timed save and copy replaces a file of the same size already on
    // the disk, whose blocks the rename frees: a target copied but not yet
    // flushed has no blocks yet, and replacing it would spare that side the
    // freeing.
    copyFile(source, saved, true);
    // A load and save as a script makes them: a new book, loaded, saved and
    // released, every time.
    const double loadSave = bestOf3([&] {
        celvo::IBookT* fresh = celvo::createXlsxBook();
        const bool ok = fresh->load(celvo::utf8ToUtf16(source).c_str()) && fresh->save(celvo::utf8ToUtf16(saved).c_str());
        fresh->release();
        return ok;
    });
    celvo::IBookT* book = celvo::createXlsxBook();
    const double load = bestOf3([&] { return book->load(celvo::utf8ToUtf16(source).c_str()); });
    const double save = bestOf3([&] { return book->save(celvo::utf8ToUtf16(saved).c_str()); });
    book->release();
    copyFile(source, copied, true);
    const double copy = bestOf3([&] { return copyFile(source, copied, true); });
    const double quickCopy = bestOf3([&] { return copyFile(source, copied, false); });
    std::printf("load and save of a package with a 100 MB embedded object (%zu bytes): %.3f s (load %.3f s, save %.3f s);"
                " copying its file, flushed to the disk as a save is: %.3f s (%.2fx; goal at most 1x);"
                " copying it unflushed: %.3f s\n",
                embedded.size(), loadSave, load, save, copy, copy > 0 ? loadSave / copy : 0.0, quickCopy);
    std::printf("load of that package: peak %.1f MiB, of which the file is %.1f MiB\n", embeddedPeak,
                static_cast<double>(embedded.size()) / (1 << 20));

    if (std::getenv("CELVO_KEEP_FILES")) return 0;
    for (const char* name : {"bomb.xlsx", "plain.xlsx", "embedded.xlsx", "saved.xlsx", "copied.xlsx"})
        std::remove((folder + "/" + name).c_str());
    ::rmdir(folder.c_str());
    return 0;
}
