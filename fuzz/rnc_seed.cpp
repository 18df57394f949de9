// rnc_seed.cpp -- rnc_seed DIR: writes the fuzz seed corpus, packed blocks of both methods and
// several sizes and kinds of data, and copies in the blocks of the published format written by
// another packer (tests/data/rnc_vectors/, whose path the build gives as RNC_VECTORS_DIR).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "datagen/rnc_pack.h"

int main(int argc, char** argv)
{
    // The one argument is the output directory; any other count prints the usage and exits with
    // status 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: rnc_seed DIR\n");
        return 2;
    }
    struct Sample {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The samples span empty, one-byte, text, random, a single repeated byte and mixed data, so
    // each method packs both trivial and compressible input.
    const Sample samples[] = {
        {"empty", {}},
        {"byte", {0x41}},
        {"text64", SampleTextBytes(64, 1)},
        {"text2k", SampleTextBytes(2048, 2)},
        {"random300", SampleRandomBytes(300, 3)},
        {"run500", std::vector<uint8_t>(500, 0x20)},
        {"mixed20k", SampleMixedBytes(20000, 4)},
    };
    int written = 0;
    for (int method : {1, 2}) {
        for (const Sample& s : samples) {
            std::vector<uint8_t> block = RncPack(method, s.bytes);
            // Names are m<method>_<sample>, such as m2_run500. The directory must already exist,
            // because fopen does not create it.
            std::string path = std::string(argv[1]) + "/m" + std::to_string(method) + "_" + s.name;
            std::FILE* f = std::fopen(path.c_str(), "wb");
            // A failed open or a short write ends the run with status 1, closing the file first if
            // it opened.
            if (f == nullptr || std::fwrite(block.data(), 1, block.size(), f) != block.size()) {
                std::fprintf(stderr, "rnc_seed: cannot write %s\n", path.c_str());
                if (f != nullptr)
                    std::fclose(f);
                return 1;
            }
            std::fclose(f);
            ++written;
        }
    }
    std::error_code error;
    // With an error_code, a directory that cannot be opened sets error and yields no entries; the
    // check after the loop reports it.
    for (const auto& entry : std::filesystem::directory_iterator(RNC_VECTORS_DIR, error)) {
        if (entry.path().extension() != ".rnc")
            continue;
        // The pub_ prefix keeps copied files apart from the m1_ and m2_ names written above.
        std::filesystem::path to =
            std::filesystem::path(argv[1]) / ("pub_" + entry.path().filename().string());
        // A failed copy leaves error set, and the break leads to the report below.
        if (!std::filesystem::copy_file(entry.path(), to,
                                        std::filesystem::copy_options::overwrite_existing, error))
            break;
        ++written;
    }
    if (error) {
        std::fprintf(stderr, "rnc_seed: cannot copy the blocks of %s: %s\n", RNC_VECTORS_DIR,
                     error.message().c_str());
        return 1;
    }
    // With both methods and seven samples, written is 14 plus the number of copied .rnc files.
    std::printf("rnc_seed: %d blocks in %s\n", written, argv[1]);
    return 0;
}
