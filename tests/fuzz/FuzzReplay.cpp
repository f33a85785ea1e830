// Replays saved inputs through a fuzz program's entry point, without
// libFuzzer (FuzzReplay.h): every file named on the command line, and every file below a
// folder named there, is read whole and handed to LLVMFuzzerTestOneInput
// once, in name order. A fault is the sanitizers' or a crash; the program
// exits 0 when every input has been run, and says how many.
//
// It lets the plain and the sanitizer builds run the fuzz programs' seeds
// and saved findings as ordinary tests.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "tests/fuzz/FuzzReplay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

bool collect(const fs::path& path, std::vector<fs::path>& files) {
    std::error_code error;
    if (fs::is_directory(path, error)) {
        for (fs::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file(error)) files.push_back(it->path());
        return !error;
    }
    if (fs::is_regular_file(path, error)) {
        files.push_back(path);
        return true;
    }
    return false;
}

}  // namespace

int test_support::fuzz_replay(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE-OR-FOLDER...\n", argv[0]);
        return 2;
    }
    std::vector<fs::path> files;
    for (int n = 1; n < argc; ++n) {
        if (!collect(argv[n], files)) {
            std::fprintf(stderr, "%s: %s: cannot be read\n", argv[0], argv[n]);
            return 1;
        }
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in.eof() && in.fail()) {
            std::fprintf(stderr, "%s: %s: cannot be read\n", argv[0], file.c_str());
            return 1;
        }
        // The input in a block of its own size, as libFuzzer hands it over,
        // so that a read past its end is seen by the address sanitizer.
        const auto data = std::make_unique<uint8_t[]>(std::max<size_t>(bytes.size(), 1));
        std::copy(bytes.begin(), bytes.end(), data.get());
        LLVMFuzzerTestOneInput(data.get(), bytes.size());
    }
    std::printf("%zu inputs replayed\n", files.size());
    return 0;
}
