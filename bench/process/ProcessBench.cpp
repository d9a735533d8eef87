// CommandHelper::Process capturing 64 MiB from each stream of a child that alternates
// 64 KiB pieces, against a plain read loop over one pipe carrying the same 128 MiB.
// Goal: Process within 1.5x of the plain loop that keeps what it reads.
#include "app/buildtools/BuildPlatform.h"
#include "app/buildtools/CommandHelper.h"
#include "platform/process/PosixProcessRunner.h"

#include <benchmark/benchmark.h>

#include "bench/support/BenchMain.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Both benchmarks start the same writer program, move 128 MiB through pipes and reject a run whose
// byte count differs from the total. One goes through the command helper, which needs the scoped
// platform in place first; the other spawns the child itself and reads in a loop. The loop is
// measured twice, storing the bytes or only counting them, which separates the cost of keeping the
// output.
extern char** environ;

namespace {

const std::size_t total = 128u << 20;

void ProcessCapturingBothStreams(benchmark::State& state)
{
    PosixProcessRunner processes;
    ScopedBuildPlatform platform({ &processes, nullptr, nullptr, nullptr });
    for (auto _ : state) {
        std::string output;
        // The size matches only if both streams land in the one string: 1024 pieces of 64 KiB from
        // each make 134217728 bytes.
        if (CommandHelper::Process(STREAM_WRITER, "both", output) != 0 || output.size() != total)
            state.SkipWithError("the writer did not deliver");
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}

// The writer on one pipe, read to its end with plain read(2) calls.
template <bool keep>
void PlainReadLoopOverOnePipe(benchmark::State& state)
{
    for (auto _ : state) {
        int fds[2];
        if (::pipe(fds) != 0) {
            state.SkipWithError("pipe");
            break;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        char writer[] = STREAM_WRITER;
        char mode[] = "one";
        char* argv[] = { writer, mode, nullptr };
        pid_t pid;
        int spawned = ::posix_spawn(&pid, writer, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string kept;
        std::size_t got = 0;
        char buffer[64 * 1024];
        // The spawn result is tested first, so a failed spawn never reads. Read returns 0 only
        // once every write end is closed, hence the parent closes its own copy before this loop.
        for (ssize_t n; spawned == 0 && (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
            if constexpr (keep)
                kept.append(buffer, static_cast<std::size_t>(n));
            got += static_cast<std::size_t>(n);
        }
        ::close(fds[0]);
        // Reaping the child each round keeps zombies from piling up.
        int status = 0;
        if (spawned == 0)
            ::waitpid(pid, &status, 0);
        if (got != total)
            state.SkipWithError("the writer did not deliver");
        benchmark::DoNotOptimize(kept.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}

} // namespace

// Real time is used because the child's work and the waiting on pipes don't show in this thread's
// CPU time.
BENCHMARK(ProcessCapturingBothStreams)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(BenchMinTime(2.0));
BENCHMARK(PlainReadLoopOverOnePipe<true>)->Name("PlainReadLoopOverOnePipe/keeping")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(BenchMinTime(2.0));
BENCHMARK(PlainReadLoopOverOnePipe<false>)->Name("PlainReadLoopOverOnePipe/discarding")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(BenchMinTime(2.0));

COLLEGE_BENCHMARK_MAIN();
