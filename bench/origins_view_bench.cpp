// The origins window over a large collection, as the user meets it: open the window, type
// one character into the filter, and wait until the list shows the filtered rows.
//
//   build/bench/origins_view_bench [--origins 1000000] [--rounds 5]
//
// Generates an origin file of --origins texts like real ones (words, places, "BBS", a few
// code page 437 letters; fixed seed, sorted, each once), an exclusion list of 100 whole-text
// and 10 contained-text entries, and a report whose last harvest added 1000 of the texts, in
// a temporary folder (XDG_STATE_HOME pointed there). Then, in the real window (offscreen
// unless QT_QPA_PLATFORM says otherwise), it times:
//   open:       the window made, the files read, shown and painted;
//   keystroke:  one key typed into the empty filter ('e', the commonest letter: the most rows),
//               then the next ('r'), Backspace, and a rare one ('q' into an empty filter),
//               each until the model holds the filtered rows, and until the window has
//               painted them;
//   only new:   the switch clicked on and off.
// Target: every keystroke answered (model and paint) within 100 ms at 1,000,000 origins.
// Prints the cores the process may use beside the figures.
#include <sched.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/list_files.h"
#include "engine/run_report.h"
#include "engine/string_list.h"
#include "platform/atomic_file.h"
#include "ui/origins_model.h"
#include "ui/origins_window.h"

namespace {

using Clock = std::chrono::steady_clock;
using quarnel::OriginsWindow;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int Cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

// Texts shaped like origin lines: a name of one to three words, often a place, sometimes a
// kind of system, now and then a code page 437 letter; 10 to 70 bytes.
std::vector<std::string> MakeOrigins(std::size_t count) {
    static const char* const kWords[] = {
        "Atomic",   "Dock",    "Zone",       "Deep",   "Nest",    "Center", "Node",   "Merry",
        "Mountain", "Online",  "Midnight",   "Beaver", "Mailbox", "Turtle", "Point",  "Serpent",
        "Socket",   "Thunder", "Diary",      "Planet", "Factory", "Valley", "Garage", "Phantom",
        "Canyon",   "Frame",   "Hub",        "Mill",   "Forum",   "Cat",    "Rusty",  "Moth",
        "Crystal",  "Harbor",  "Lighthouse", "Echo",   "Fido",    "Net",    "Relay",  "Castle"};
    static const char* const kPlaces[] = {"Paris",     "Tallinn",    "Amsterdam",   "Stockholm",
                                          "Eindhoven", "Boston",     "Wellington",  "Dallas",
                                          "Linz",      "Antwerpen",  "Duisburg",    "Praha",
                                          "Warszawa",  "M\x81nchen", "K\x94ln",     "Z\x81rich",
                                          "Malm\x94",  "\x8Erhus",   "G\x94teborg", "S\x84o Paulo"};
    static const char* const kKinds[] = {" BBS", " Online", " Point", " * Fido", ""};
    std::mt19937 random(20261217);
    const auto pick = [&random](const auto& list) {
        return std::string(list[random() % std::size(list)]);
    };
    quarnel::StringList list;
    list.SetSorted(true);
    list.SetDuplicates(quarnel::StringList::Duplicates::kIgnore);
    std::vector<std::string> batch;
    while (list.Count() < count) {
        batch.clear();
        for (std::size_t i = list.Count(); i < count + count / 50 + 16; ++i) {
            std::string text = pick(kWords);
            for (int w = static_cast<int>(random() % 3); w > 0; --w) text += " " + pick(kWords);
            text += pick(kKinds);
            if (random() % 2 == 0) text += ", " + pick(kPlaces);
            text += " " + std::to_string(random() % 100000);
            batch.push_back(text.substr(0, 70));
        }
        list.AddAll(std::move(batch));
    }
    std::vector<std::string> texts = list.Items();
    texts.resize(count);
    return texts;
}

struct Figure {
    const char* what;
    std::vector<double> model_ms;
    std::vector<double> painted_ms;
};

void Print(const Figure& f) {
    const auto stats = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return std::make_pair(v[v.size() / 2], v.back());
    };
    const auto [model_median, model_max] = stats(f.model_ms);
    const auto [paint_median, paint_max] = stats(f.painted_ms);
    std::printf(
        "  %-34s model %7.1f ms median %7.1f ms max   painted %7.1f ms median %7.1f ms max\n",
        f.what, model_median, model_max, paint_median, paint_max);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t origins = 1000000;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--origins") {
            origins = std::strtoul(argv[i + 1], nullptr, 10);
        } else if (option == "--rounds") {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else {
            std::fprintf(stderr, "usage: origins_view_bench [--origins N] [--rounds N]\n");
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath("state")));
    const std::string origin_file = dir.filePath("ORIGIN.TXT").toStdString();
    const std::string exclusion_file = dir.filePath("ORIGIN.EXC").toStdString();

    std::printf("origins_view_bench: %zu origins, %d rounds, %d cores\n", origins, rounds, Cores());
    const std::vector<std::string> texts = MakeOrigins(origins);
    std::string bytes;
    for (const std::string& text : texts) bytes += text + "\r\n";
    std::vector<quarnel::ExclusionEntry> rules;
    for (std::size_t i = 0; i < 100; ++i) rules.push_back({texts[(i * 7919) % texts.size()], 1});
    for (const char* part : {"Spam", "telnet", "http", "Crystal Castle", "Echo Relay 1", "xxx",
                             "Test", "M\x81nchen 9", "Z\x81rich 77", "Deep Nest"}) {
        rules.push_back({part, 2});
    }
    quarnel::RunRecord record;
    record.origin_file = quarnel::RealOriginFile(origin_file);
    record.replaced = true;
    record.count = 1000;
    quarnel::RunChanges changes;
    changes.added = 1000;
    for (std::size_t i = 0; i < 1000; ++i)
        changes.added_texts.push_back(texts[(i * 104729) % texts.size()]);
    record.changes = changes;
    if (quarnel::platform::ReplaceFileAtomically(origin_file, bytes) ||
        quarnel::WriteExclusionFile(exclusion_file, rules) || quarnel::KeepRunRecord(record)) {
        std::fprintf(stderr, "cannot write the files in %s\n", qPrintable(dir.path()));
        return 1;
    }
    std::printf("  origin file %.1f MB\n", static_cast<double>(bytes.size()) / 1e6);

    Figure open{"open (read, mark, show, paint)", {}, {}};
    Figure first{"first key into empty filter 'e'", {}, {}};
    Figure second{"next key 'r' ('er')", {}, {}};
    Figure back{"Backspace ('e' again)", {}, {}};
    Figure rare{"rare key 'q' into empty filter", {}, {}};
    Figure only_new{"'Only new' on / off", {}, {}};
    std::size_t shown_e = 0;
    std::size_t shown_er = 0;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        OriginsWindow window({origin_file, exclusion_file, {}});
        const double made = Ms(Clock::now() - start);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) return 1;
        QApplication::processEvents();
        open.model_ms.push_back(made);
        open.painted_ms.push_back(Ms(Clock::now() - start));
        const quarnel::OriginsModel* model = window.Model();

        // One key as the user types it; the model is filtered when the key has been handled,
        // the rows are on the screen when the events it caused are.
        const auto key = [&](Figure& figure, Qt::Key k, char c, std::size_t* rows) {
            QApplication::processEvents();
            const auto pressed = Clock::now();
            QTest::keyClick(window.Filter, k, Qt::NoModifier);
            figure.model_ms.push_back(Ms(Clock::now() - pressed));
            window.List->viewport()->repaint();
            QApplication::processEvents();
            figure.painted_ms.push_back(Ms(Clock::now() - pressed));
            if (rows != nullptr) *rows = static_cast<std::size_t>(model->rowCount());
            static_cast<void>(c);
        };
        key(first, Qt::Key_E, 'e', &shown_e);
        key(second, Qt::Key_R, 'r', &shown_er);
        key(back, Qt::Key_Backspace, 0, nullptr);
        window.Filter->clear();
        key(rare, Qt::Key_Q, 'q', nullptr);
        window.Filter->clear();
        for (int click = 0; click < 2; ++click) {
            QApplication::processEvents();
            const auto pressed = Clock::now();
            QTest::mouseClick(window.OnlyNew, Qt::LeftButton);
            only_new.model_ms.push_back(Ms(Clock::now() - pressed));
            window.List->viewport()->repaint();
            QApplication::processEvents();
            only_new.painted_ms.push_back(Ms(Clock::now() - pressed));
        }
        if (static_cast<std::size_t>(model->rowCount()) != origins) {
            std::fprintf(stderr, "the list holds %d rows, not %zu\n", model->rowCount(), origins);
            return 1;
        }
    }
    std::printf("  rows after 'e': %zu, after 'er': %zu\n", shown_e, shown_er);
    for (const Figure* f : {&open, &first, &second, &back, &rare, &only_new}) Print(*f);
    return 0;
}
