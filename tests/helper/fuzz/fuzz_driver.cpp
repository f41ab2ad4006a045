// Runs a libFuzzer target without libFuzzer (for GCC builds and CI): every seed file of the
// corpus folder, then a fixed number of deterministic mutations of them. Same seeds and count,
// same inputs, so a failure reproduces. Usage: driver [corpus folder [iterations]]; without
// arguments the folder comes from KIVORA_FUZZ_CORPUS (and the count from KIVORA_FUZZ_ITERATIONS).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

struct SplitMix64 {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return n ? std::size_t(next() % n) : 0; }
};

// Values that make length fields interesting: boundaries of short and long forms and flags.
constexpr std::uint8_t interesting[] = {0x00, 0x01, 0x1f, 0x20, 0x7f, 0x80, 0x81, 0x82,
                                        0x84, 0x88, 0xff, 0x10, 0x40, 0x08, 0xd4, 0x6f};

void mutate(Bytes &input, const std::vector<Bytes> &seeds, SplitMix64 &random) {
    const int steps = 1 + int(random.below(4));
    for (int i = 0; i < steps; ++i) {
        const std::size_t at = random.below(input.size() + 1);
        switch (random.below(7)) {
        case 0:
            if (!input.empty())
                input[random.below(input.size())] ^= std::uint8_t(1u << random.below(8));
            break;
        case 1:
            if (!input.empty())
                input[random.below(input.size())] = interesting[random.below(sizeof interesting)];
            break;
        case 2:
            input.insert(input.begin() + std::ptrdiff_t(at), std::uint8_t(random.next()));
            break;
        case 3:
            if (at < input.size())
                input.erase(input.begin() + std::ptrdiff_t(at));
            break;
        case 4:
            input.resize(random.below(input.size() + 1));
            break;
        case 5: { // splice in part of another seed
            const Bytes &other = seeds[random.below(seeds.size())];
            const std::size_t from = random.below(other.size() + 1);
            const std::size_t length = random.below(other.size() - from + 1);
            input.insert(input.begin() + std::ptrdiff_t(at), other.begin() + std::ptrdiff_t(from),
                         other.begin() + std::ptrdiff_t(from + length));
            break;
        }
        default: // repeat a chunk, which builds deep nesting and long runs
            if (!input.empty()) {
                const std::size_t from = random.below(input.size());
                const std::size_t length = 1 + random.below(input.size() - from);
                const Bytes chunk(input.begin() + std::ptrdiff_t(from),
                                  input.begin() + std::ptrdiff_t(from + length));
                input.insert(input.begin() + std::ptrdiff_t(at), chunk.begin(), chunk.end());
            }
        }
        if (input.size() > 4096)
            input.resize(4096);
    }
}

} // namespace

int main(int argc, char **argv) {
    const char *corpus = argc > 1 ? argv[1] : std::getenv("KIVORA_FUZZ_CORPUS");
    if (!corpus) {
        std::fprintf(stderr, "usage: %s <corpus folder> [iterations]\n", argv[0]);
        return 2;
    }
    // KIVORA_FUZZ_ITERATIONS lowers the count for targets whose every input costs public-key
    // operations.
    const char *iterationSetting = std::getenv("KIVORA_FUZZ_ITERATIONS");
    const long iterations = argc > 2           ? std::atol(argv[2])
                            : iterationSetting ? std::atol(iterationSetting)
                                               : 20000;
    std::vector<Bytes> seeds;
    for (const auto &entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream file(entry.path(), std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    seeds.emplace_back();
    for (const Bytes &seed : seeds)
        LLVMFuzzerTestOneInput(seed.data(), seed.size());

    SplitMix64 random{0x4b69766f7261ull};
    for (long i = 0; i < iterations; ++i) {
        Bytes input = seeds[random.below(seeds.size())];
        mutate(input, seeds, random);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("%zu seeds, %ld mutations: no fault\n", seeds.size(), iterations);
    return 0;
}
