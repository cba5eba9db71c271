// Saving a .xlsx book alone: the cells of bench_xlsx_cells (50,000 rows x
// 20 columns, even columns the numbers r*1.5+c, odd columns the texts
// "text N" with N = (r*31+c) % 20000) are written once through the engine,
// then the book is saved to a file several times, each save timed: wall
// time and the processor time of the whole process (every thread) it took.
// Prints figures; never fails on them.
//
//     xlsx_save_bench [file] [saves]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "celvo/IBookT.h"
#include "celvo/ISheetT.h"
#include "celvo/factory.h"
#include "platform/text.h"

namespace {

double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string file = argc > 1 ? argv[1] : "/tmp/xlsx_save_bench.xlsx";
    const int saves = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    constexpr int kRows = 50000, kCols = 20, kTexts = 20000;
    celvo::IBookT* book = celvo::createXlsxBook();
    if (!book) return 1;
    celvo::ISheetT* sheet = book->addSheet(u"Data", nullptr);
    double w0 = wallSeconds();
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            if (c % 2 == 0) {
                sheet->writeNumber(r, c, r * 1.5 + c, nullptr);
            } else {
                const celvo::u16string text = u"text " + celvo::widenAscii(std::to_string((r * 31 + c) % kTexts));
                sheet->writeString(r, c, text.c_str(), nullptr);
            }
        }
    std::printf("cells written in %.3f s\n", wallSeconds() - w0);
    const celvo::u16string path = celvo::utf8ToUtf16(file);
    std::vector<double> walls, cpus;
    for (int i = 0; i < saves; ++i) {
        const double w = wallSeconds(), c = processSeconds();
        if (!book->save(path.c_str())) {
            std::printf("save failed: %s\n", book->errorMessage());
            return 1;
        }
        walls.push_back(wallSeconds() - w);
        cpus.push_back(processSeconds() - c);
        std::printf("save %d: wall %.3f s, cpu %.3f s\n", i + 1, walls.back(), cpus.back());
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    std::printf("median of %d saves: wall %.3f s, cpu %.3f s (best wall %.3f s)\n", saves, walls[walls.size() / 2],
                cpus[cpus.size() / 2], walls.front());
    w0 = wallSeconds();
    book->release();
    std::printf("book released in %.3f s\n", wallSeconds() - w0);
    return 0;
}
