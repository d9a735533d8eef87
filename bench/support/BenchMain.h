#pragma once
// What every Google Benchmark program shares: the smoke mode of BenchSmoke.h and an exit
// status that tells: the program exits 1 when a benchmark reported an error (Google
// Benchmark itself would exit 0).

#include "bench/support/BenchSmoke.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Reports as `Base` does and remembers the benchmarks that failed.
template <typename Base>
class FailureCountingReporter final : public Base {
public:
    void ReportRuns(const std::vector<benchmark::BenchmarkReporter::Run>& runs) override {
        for (const auto& run : runs)
            if (run.error_occurred) failed.push_back(run.benchmark_name() + ": " + run.error_message);
        Base::ReportRuns(runs);
    }
    std::vector<std::string> failed;
};

template <typename Base>
std::vector<std::string> RunReportingTo() {
    FailureCountingReporter<Base> reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return reporter.failed;
}

// Runs the benchmarks named on the command line; returns the exit status: 0 when every
// one ran to its end, 1 when one failed, 2 for a bad command line.
inline int RunBenchmarks(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    std::string minTime = "--benchmark_min_time=0.000001";
    if (BenchSmoke()) args.push_back(minTime.data());
    std::string format = "console";
    for (const char* arg : args)
        if (std::string(arg).rfind("--benchmark_format=", 0) == 0) format = std::string(arg).substr(19);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;
    const std::vector<std::string> failed =
        format == "json" ? RunReportingTo<benchmark::JSONReporter>() : RunReportingTo<benchmark::ConsoleReporter>();
    benchmark::Shutdown();
    for (const auto& failure : failed) std::fprintf(stderr, "benchmark failed: %s\n", failure.c_str());
    return failed.empty() ? 0 : 1;
}

// One figure of ./run bench: "NAME: N.NNx LIMIT", the measured ratio and the goal it is
// held to (a ratio of time or size against a floor doing the same work).
inline void PrintFigure(const char* name, double ratio, const char* limit) {
    std::printf("%s: %.2fx %s\n", name, ratio, limit);
}

#define COLLEGE_BENCHMARK_MAIN()                                                   \
    int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }          \
    int main(int, char**)

// A benchmark's own minimum time, or next to none in smoke mode.
inline double BenchMinTime(double seconds) { return BenchSmoke() ? 0.000001 : seconds; }
