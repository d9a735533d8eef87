#pragma once
// The smoke mode every benchmark program shares: with COLLEGE_BENCH_SMOKE set (the ctest
// label bench-smoke sets it) a benchmark runs once, at its smallest sizes, so that a broken
// benchmark shows in the test run; the figures themselves come from ./run bench.

#include <cstdlib>
#include <string>

inline bool BenchSmoke() {
    const char* smoke = std::getenv("COLLEGE_BENCH_SMOKE");
    return smoke && *smoke && std::string(smoke) != "0";
}

// `count` iterations, or one in smoke mode.
inline int BenchIterations(int count) { return BenchSmoke() ? 1 : count; }

// `full` for measuring, `small` in smoke mode.
template <typename T>
T BenchSize(T full, T small) {
    return BenchSmoke() ? small : full;
}
