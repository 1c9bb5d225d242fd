// 简谱 text in and out at the longest score the program plays (32,766 characters): the export of
// the score, the import of the 简谱 that export wrote, and its typesetting as the score-sheet
// window shows it (read and laid out into pages of the sheet area, then the first page drawn),
// each timed over many runs.
//
//   bench_jianpu [runs]      (default 50)
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "play/keytable.h"
#include "score/jianpu.h"
#include "score/jianpu_sheet.h"
#include "score/notation.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A melody of the kind a take holds: notes of 2 to 16 ticks, a rest now and then.
QString longScore() {
    std::mt19937 random(7);
    const int lengths[] = {2, 4, 4, 8, 8, 8, 12, 16};
    QString text = QStringLiteral("Q");
    while (true) {
        const auto& key = play::kKeyTable[1 + random() % (play::kKeyTable.size() - 1)];
        const char head = random() % 10 == 0 ? 'Q' : key.symbol;
        const QString token = QLatin1Char(head) + QString::number(lengths[random() % 8]);
        if (text.size() + token.size() + 1 > score::kMaxScoreLength) break;
        text += token;
    }
    return text + QLatin1Char('Q');
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);  // fonts for the typesetting
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const QString score = longScore();
    score::JianpuExportOptions options;
    options.speedIndex = 6;
    std::vector<double> exportMs, importMs, layoutMs, pageMs;
    std::size_t pages = 0;
    QString jianpu;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        const score::JianpuExport out = score::exportJianpu(score, options);
        auto t1 = Clock::now();
        const score::JianpuImport in = score::importJianpu(out.jianpu);
        auto t2 = Clock::now();
        if (!out.ok || !in.ok) {
            std::fprintf(stderr, "failed: %s%s\n", qPrintable(out.message), qPrintable(in.message));
            return 1;
        }
        jianpu = out.jianpu;
        auto t3 = Clock::now();
        const score::JianpuSheetRead sheet = score::readJianpuSheet(out.jianpu);
        const score::SheetLayout layout = score::layoutJianpuSheet(sheet.sheet, QSizeF(800, 555));
        auto t4 = Clock::now();
        const QImage first = score::renderSheetPage(layout, 0, 1.0);
        auto t5 = Clock::now();
        if (!sheet.ok || first.isNull()) {
            std::fprintf(stderr, "typesetting failed: %s\n", qPrintable(sheet.message));
            return 1;
        }
        pages = layout.pages.size();
        layoutMs.push_back(std::chrono::duration<double, std::milli>(t4 - t3).count());
        pageMs.push_back(std::chrono::duration<double, std::milli>(t5 - t4).count());
        exportMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        importMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    std::printf("score of %lld characters, its 简谱 %lld characters, %d runs\n",
                static_cast<long long>(score.size()), static_cast<long long>(jianpu.size()), runs);
    std::printf("export: median %.2f ms, max %.2f ms (budget 50 ms)\n", median(exportMs),
                *std::max_element(exportMs.begin(), exportMs.end()));
    std::printf("import: median %.2f ms, max %.2f ms (budget 50 ms)\n", median(importMs),
                *std::max_element(importMs.begin(), importMs.end()));
    std::printf("typesetting into %zu pages of the sheet area: median %.2f ms, max %.2f ms (budget 300 ms)\n",
                pages, median(layoutMs), *std::max_element(layoutMs.begin(), layoutMs.end()));
    std::printf("drawing one page: median %.2f ms, max %.2f ms\n", median(pageMs),
                *std::max_element(pageMs.begin(), pageMs.end()));
    return 0;
}
