// flood_client: how long a normal client waits for "/api/college/topics" on a
// running college-server, alone and beside a flood of 1,100 unfinished
// connections (silent TLS sockets, or headers trickling in) from twenty loopback
// addresses, reopened as soon as the server closes them. Prints, for each run,
// the answered and failed requests and the median, 99th percentile and slowest
// wait, and the ratio of the slowest to the slowest alone.
//   flood_client PORT TLS_PORT CERT [SECONDS] [CONNECTIONS]

#include "tests/support/ConnectionFlood.h"

#include <httplib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    size_t failed = 0;
    std::vector<double> waits; // milliseconds
};

Run NormalClient(int port, int tlsPort, const std::string& cert, bool tls, double seconds)
{
    Run run;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        const auto start = Clock::now();
        httplib::Result result = [&] {
            if (tls) {
                httplib::SSLClient client("127.0.0.1", tlsPort);
                client.set_ca_cert_path(cert.c_str());
                client.enable_server_certificate_verification(true);
                client.set_connection_timeout(10);
                client.set_read_timeout(10);
                return client.Get("/api/college/topics");
            }
            httplib::Client client("127.0.0.1", port);
            client.set_connection_timeout(10);
            client.set_read_timeout(10);
            return client.Get("/api/college/topics");
        }();
        if (result && result->status == 200) {
            run.waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        } else {
            ++run.failed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::sort(run.waits.begin(), run.waits.end());
    return run;
}

double At(const std::vector<double>& sorted, double fraction)
{
    if (sorted.empty()) {
        return 0;
    }
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(fraction * static_cast<double>(sorted.size())))];
}

void Print(const char* name, const Run& run, double alone)
{
    const double slowest = run.waits.empty() ? 0 : run.waits.back();
    std::printf("%-34s answered %5zu  failed %4zu  median %7.1f ms  p99 %7.1f ms  slowest %7.1f ms  %6.1fx\n", name,
        run.waits.size(), run.failed, At(run.waits, 0.5), At(run.waits, 0.99), slowest,
        alone > 0 ? slowest / alone : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: flood_client PORT TLS_PORT CERT [SECONDS] [CONNECTIONS]\n");
        return 2;
    }
    const int port = std::stoi(argv[1]);
    const int tlsPort = std::stoi(argv[2]);
    const std::string cert = argv[3];
    const double seconds = argc > 4 ? std::stod(argv[4]) : 5;
    const size_t connections = argc > 5 ? std::stoul(argv[5]) : 1100;
    rlimit limit {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);

    for (const bool tls : {true, false}) {
        const Run alone = NormalClient(port, tlsPort, cert, tls, seconds);
        const double floor = alone.waits.empty() ? 0 : alone.waits.back();
        Print(tls ? "TLS, alone" : "plain, alone", alone, floor);
        ConnectionFlood::Settings settings;
        settings.port = tls ? tlsPort : port;
        settings.kind = tls ? ConnectionFlood::Kind::silent : ConnectionFlood::Kind::trickling;
        settings.connections = connections;
        ConnectionFlood flood(settings);
        flood.Start();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const Run crowded = NormalClient(port, tlsPort, cert, tls, seconds);
        const size_t reopened = flood.Reopened();
        flood.Stop();
        Print(tls ? "TLS, beside silent TLS sockets" : "plain, beside trickling headers", crowded, floor);
        std::printf("%-34s the flood's connections were closed and reopened %zu times\n", "", reopened);
    }
    return 0;
}
