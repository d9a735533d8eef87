// Writes 128 MiB in 64 KiB pieces: "both" alternates standard output and standard error
// (64 MiB each), "one" puts everything on standard output.
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t wrote = ::write(fd, data, size);
        if (wrote <= 0)
            return false;
        data += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const bool both = argc > 1 && std::strcmp(argv[1], "both") == 0;
    const std::size_t piece = 64 * 1024;
    const std::size_t pieces = (128u << 20) / piece;
    std::vector<char> out(piece, 'o'), err(piece, 'e');
    for (std::size_t i = 0; i < pieces; ++i) {
        const bool toError = both && i % 2 == 1;
        if (!WriteAll(toError ? 2 : 1, toError ? err.data() : out.data(), piece))
            return 1;
    }
    return 0;
}
