#include "bench_summary.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace tabscatter::bench {

namespace {

// A call must wait for its libm calls one after another, so its reference is the chained
// line: an accepted call at normal incidence at most 1.2 x, an oblique one at most 1.6 x.
constexpr double NormalChainFactor = 1.2;
constexpr double ObliqueChainFactor = 1.6;
constexpr double LoadFactor = 2.0;  // the load at most 2 x a plain read into fresh memory

struct Row {
    std::string measure, figure, target, ratio, met;
};

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

const Figure* Find(const std::map<std::string, Figure>& figures, const std::string& name) {
    const auto found = figures.find(name);
    return found == figures.end() ? nullptr : &found->second;
}

}  // namespace

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
    // The console shows the aggregates of repeated benchmarks, as usual; the summary keeps
    // each benchmark's fastest repetition.
    std::vector<Run> shown;
    for (const Run& run : runs) {
        const bool aggregate = run.run_type == Run::RT_Aggregate;
        if (aggregate || run.repetitions <= 1) shown.push_back(run);
        if (aggregate || run.error_occurred) continue;
        std::string name = run.run_name.function_name;
        if (!run.run_name.threads.empty()) name += "/" + run.run_name.threads;
        const double seconds =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        Figure& figure = figures_[name];
        ++figure.repetitions;
        if (figure.repetitions > 1 && seconds >= figure.seconds) continue;
        figure.seconds = seconds;
        figure.cpuSeconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        const auto accepted = run.counters.find("accepted");
        if (accepted != run.counters.end()) figure.accepted = accepted->second.value;
        if (run.repetitions > repetitions_) repetitions_ = static_cast<int>(run.repetitions);
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
}

bool PrintSummary(const SummaryReporter& reporter, std::FILE* out) {
    const std::map<std::string, Figure>& figures = reporter.figures();
    std::vector<Row> rows;
    int targets = 0, met = 0;
    const auto judge = [&](Row& row, const std::string& target, double ratio, bool isMet) {
        ++targets;
        met += isMet;
        row.target = target;
        row.ratio = Format("%.2f", ratio);
        row.met = isMet ? "yes" : "NO";
    };

    // Calls against their libm calls chained as a call must wait for them; the floor of the
    // same calls made independently is shown for information.
    const Figure* floor = Find(figures, "LibmFloor");
    const Figure* chain = Find(figures, "LibmChain");
    if (floor)
        rows.push_back({"libm calls of one call, independent (the floor; information)",
                        Format("%.1f ns", floor->seconds * 1e9), "", "", ""});
    if (chain)
        rows.push_back({"libm calls of one call, chained as a call must wait for them",
                        Format("%.1f ns", chain->seconds * 1e9), "", "", ""});
    const struct {
        const char* name;
        const char* measure;
        double chainFactor;  // 0: no target (the band and the refusals mix in refused calls)
    } calls[] = {{"NormalIncidence", "normal incidence", NormalChainFactor},
                 {"WorkedExample", "oblique: the worked example (0.1, 0.05, 0.99373)", ObliqueChainFactor},
                 {"RefusalBand", "22.5 degrees off the axis", 0.0},
                 {"RefusedByNormal", "refused by the normal check", 0.0},
                 {"UpsideDownNormal", "normal upside down, refused after one attempt", 0.0},
                 {"RandomIncidence", "incidences at random over the whole grid", 0.0}};
    for (const auto& call : calls) {
        const Figure* figure = Find(figures, call.name);
        if (!figure) continue;
        std::string measure = call.measure;
        if (figure->accepted > 0.0 && figure->accepted < 1.0)
            measure += Format(", %.0f%% accepted", 100.0 * figure->accepted);
        Row row{measure, Format("%.1f ns", figure->seconds * 1e9), "", "", ""};
        if (chain) {
            const double ratio = figure->seconds / chain->seconds;
            if (call.chainFactor > 0.0)
                judge(row, Format("<= %.1f x chained", call.chainFactor), ratio,
                      ratio <= call.chainFactor);
            else
                row.ratio = Format("%.2f", ratio);
        }
        if (floor) row.ratio += Format(" (%.2f x floor)", figure->seconds / floor->seconds);
        rows.push_back(row);
    }

    // Threads against N times one thread (information), in order of the thread count. The CPU time per
    // call tells the plug-in's own scaling (it grows when threads share written memory)
    // from a machine busy with other work (fewer calls per second, the same CPU time).
    std::vector<std::pair<int, const Figure*>> throughputs;
    for (const auto& [name, figure] : figures)
        if (name.rfind("Throughput/threads:", 0) == 0)
            throughputs.emplace_back(std::atoi(name.c_str() + sizeof "Throughput/threads:" - 1), &figure);
    std::sort(throughputs.begin(), throughputs.end());
    const Figure* single = Find(figures, "Throughput/threads:1");
    for (const auto& [threads, figure] : throughputs) {
        Row row{Format(threads == 1 ? "%.0f thread" : "%.0f threads", threads),
                Format("%.1f M calls/s, ", 1e-6 / figure->seconds) +
                    Format("%.0f ns CPU per call", figure->cpuSeconds * 1e9),
                "", "", ""};
        if (single && threads > 1)
            row.ratio = Format("%.2f of N x 1 thread", single->seconds / (threads * figure->seconds));
        rows.push_back(row);
    }

    // The one-time load against a plain read of the same bytes into memory never touched
    // before, as the plug-in's store is when it loads. A read into a buffer already in use is
    // shown for information.
    const Figure* load = Find(figures, "TableLoad");
    const Figure* freshRead = Find(figures, "PlainReadFresh");
    const Figure* warmRead = Find(figures, "PlainRead");
    if (freshRead)
        rows.push_back({"plain fread of the 35 files into fresh memory", Format("%.0f us", freshRead->seconds * 1e6), "", "", ""});
    if (warmRead)
        rows.push_back({"plain fread of the 35 files into a buffer in use (information)", Format("%.0f us", warmRead->seconds * 1e6), "", "", ""});
    if (load) {
        Row row{"load of the 35 tables (2.86 MB), the loading call",
                Format("%.0f us", load->seconds * 1e6), "", "", ""};
        if (freshRead) {
            const double ratio = load->seconds / freshRead->seconds;
            judge(row, Format("<= %.0f x read into fresh memory", LoadFactor), ratio,
                  ratio <= LoadFactor);
        }
        rows.push_back(row);
    }

    std::fprintf(out, "\nSummary: %s of real time, in one run\n\n",
                 reporter.repetitions() > 1
                     ? Format("the fastest of %.0f repetitions", reporter.repetitions()).c_str()
                     : "single runs");
    std::fprintf(out, "| Measure | Figure | Target | Ratio | Met |\n|---|---|---|---|---|\n");
    for (const Row& row : rows)
        std::fprintf(out, "| %s | %s | %s | %s | %s |\n", row.measure.c_str(), row.figure.c_str(),
                     row.target.c_str(), row.ratio.c_str(), row.met.c_str());
    std::fprintf(out, "\n%d of %d targets met.\n", met, targets);
    return met == targets;
}

}  // namespace tabscatter::bench
