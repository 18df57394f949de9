// sample_copy.h -- the sample tree written once per test process and copied for each test that
// plays on it: writing it takes seconds in the sanitized builds (its sound bank is encoded anew),
// copying it a few milliseconds. The first copy is kept in the temporary folder under the
// process's own number and removed when the process ends.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace testsupport {

// Copies the process's sample tree to `to` (which must not exist yet; its parents are made),
// having it written first by `write` (given the folder) if this is the process's first copy.
// False when the writer or the copy failed.
inline bool CopySampleTree(const std::filesystem::path& to, const std::function<bool(const std::filesystem::path&)>& write)
{
    namespace fs = std::filesystem;
    struct Kept {
        fs::path folder;
        bool written = false;
        ~Kept()
        {
            std::error_code ignored;
            if (!folder.empty()) fs::remove_all(folder, ignored);
        }
    };
    static Kept kept;
    if (!kept.written) {
        kept.folder = fs::temp_directory_path() / ("ulmar-sample-" + std::to_string(::getpid()));
        fs::remove_all(kept.folder);
        if (!write(kept.folder)) return false;
        kept.written = true;
    }
    std::error_code failed;
    if (to.has_parent_path()) fs::create_directories(to.parent_path(), failed);
    if (!failed) fs::copy(kept.folder, to, fs::copy_options::recursive, failed);
    return !failed;
}

// The same, the tree written by the program that writes it (tools/datagen/ulmar2-mkdata of the
// build folder `build`), as the process tests' players get it.
inline bool CopyWrittenSampleTree(const std::filesystem::path& build, const std::filesystem::path& to)
{
    return CopySampleTree(to, [&build](const std::filesystem::path& folder) {
        const std::string make =
            (build / "tools" / "datagen" / "ulmar2-mkdata").string() + " " + folder.string() + " >/dev/null";
        return std::system(make.c_str()) == 0;
    });
}

} // namespace testsupport
