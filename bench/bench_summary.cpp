#include "bench_summary.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace tabscatter::bench {

namespace {

constexpr double FloorFactor = 1.3;        // an accepted call at most 1.3 x the libm floor
constexpr double ScalingFactor = 0.75;     // N threads at least 0.75 x N x one thread
constexpr double LoadFactor = 2.0;         // the load at most 2 x a plain read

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

    // Calls against the floor of their libm calls.
    const Figure* floor = Find(figures, "LibmFloor");
    if (floor) rows.push_back({"libm floor of one call", Format("%.1f ns", floor->seconds * 1e9), "", "", ""});
    // Not a target: the same libm calls in the order a call must wait for them.
    const Figure* chain = Find(figures, "LibmChain");
    const struct {
        const char* name;
        const char* measure;
        bool judged;  // the target is for accepted calls; the band mixes in refused ones
    } calls[] = {{"NormalIncidence", "normal incidence", true},
                 {"WorkedExample", "worked example (0.1, 0.05, 0.99373)", true},
                 {"RefusalBand", "22.5 degrees off the axis", false},
                 {"RefusedByNormal", "refused by the normal check", false},
                 {"UpsideDownNormal", "normal upside down, refused after one attempt", false}};
    for (const auto& call : calls) {
        const Figure* figure = Find(figures, call.name);
        if (!figure) continue;
        std::string measure = call.measure;
        if (figure->accepted > 0.0 && figure->accepted < 1.0)
            measure += Format(", %.0f%% accepted", 100.0 * figure->accepted);
        Row row{measure, Format("%.1f ns", figure->seconds * 1e9), "", "", ""};
        if (floor) {
            const double ratio = figure->seconds / floor->seconds;
            if (call.judged)
                judge(row, Format("<= %.1f x floor", FloorFactor), ratio, ratio <= FloorFactor);
            else
                row.ratio = Format("%.2f", ratio);
        }
        if (chain) row.ratio += Format(" (%.2f x chained)", figure->seconds / chain->seconds);
        rows.push_back(row);
    }
    if (chain)
        rows.push_back({"libm calls of one call, chained as a call must wait for them (not a target)",
                        Format("%.1f ns", chain->seconds * 1e9), "", "", ""});

    // Threads against N times one thread, in order of the thread count. The CPU time per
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
        if (single && threads > 1) {
            const double ratio = single->seconds / (threads * figure->seconds);
            judge(row, Format(">= %.2f x N x 1 thread", ScalingFactor), ratio,
                  ratio >= ScalingFactor);
        }
        rows.push_back(row);
    }

    // The one-time load against a plain read of the same bytes: into memory never touched
    // before, as the plug-in's store is when it loads, and into a buffer already in use.
    const Figure* load = Find(figures, "TableLoad");
    const Figure* freshRead = Find(figures, "PlainReadFresh");
    const Figure* warmRead = Find(figures, "PlainRead");
    if (freshRead)
        rows.push_back({"plain fread of the 35 files into fresh memory", Format("%.0f us", freshRead->seconds * 1e6), "", "", ""});
    if (warmRead)
        rows.push_back({"plain fread of the 35 files into a buffer in use", Format("%.0f us", warmRead->seconds * 1e6), "", "", ""});
    if (load) {
        const std::string measure = "load of the 35 tables (2.86 MB), the loading call";
        const std::string figure = Format("%.0f us", load->seconds * 1e6);
        if (freshRead) {
            Row row{measure + ", against the read into fresh memory", figure, "", "", ""};
            const double ratio = load->seconds / freshRead->seconds;
            judge(row, Format("<= %.0f x plain read", LoadFactor), ratio, ratio <= LoadFactor);
            rows.push_back(row);
        }
        if (warmRead) {
            Row row{measure + ", against the read into a buffer in use", figure, "", "", ""};
            const double ratio = load->seconds / warmRead->seconds;
            judge(row, Format("<= %.0f x plain read", LoadFactor), ratio, ratio <= LoadFactor);
            rows.push_back(row);
        }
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
