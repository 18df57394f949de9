// pak_test_support.h -- a fresh store folder per test and byte snapshots of the store files.
#pragma once

#include "datagen/pak_store_writer.h"
#include "menus/pakstore.h"
#include "platform/kernel/fileio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace paktest {

// Everything in the data folder: names and bytes, so "unchanged" means byte-identical and
// nothing left behind.
struct StoreSnapshot {
    // Pairs of file name and full contents; == compares names, order and every byte, so an extra
    // file left behind also counts as a change.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    bool operator==(const StoreSnapshot& other) const { return files == other.files; }
};

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reading through istreambuf_iterator keeps every byte, whitespace included; a file that
    // cannot be opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class StoreFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the XXXXXX suffix in place, so the pattern must be a writable array;
        // m_Root takes the finished name after the call.
        char pattern[] = "/tmp/pakstoreXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        std::filesystem::create_directories(DataFolder());
        // Any file hook left by an earlier test is cleared before the store root is pointed at
        // this folder.
        plat::FileHookClear();
        PakStoreSetRoot(m_Root.string());
    }
    void TearDown() override
    {
        plat::FileHookClear();
        PakStoreSetRoot("");
        std::error_code error;
        std::filesystem::remove_all(m_Root, error);
    }

    std::filesystem::path DataFolder() const { return m_Root / "data"; }
    std::filesystem::path DirPath() const { return DataFolder() / "ulmar.dir"; }
    std::filesystem::path DataPath() const { return DataFolder() / "ulmar.fil"; }

    void Write(const PakStoreWriter& writer)
    {
        std::error_code error;
        // Emptying the data folder first means a later Snapshot holds only what WritePakStore
        // produced, even when the writer makes only one of the two files or none.
        for (const auto& entry : std::filesystem::directory_iterator(DataFolder()))
            std::filesystem::remove(entry.path(), error);
        ASSERT_TRUE(WritePakStore(writer, m_Root.string()));
    }

    StoreSnapshot Snapshot() const
    {
        StoreSnapshot snapshot;
        for (const auto& entry : std::filesystem::directory_iterator(DataFolder()))
            snapshot.files.emplace_back(entry.path().filename().string(), ReadBytes(entry.path()));
        // directory_iterator gives no fixed order, so sorting by name lets two snapshots of the
        // same files compare equal.
        std::sort(snapshot.files.begin(), snapshot.files.end());
        return snapshot;
    }

    std::filesystem::path m_Root;
};

// A note with slot bytes that tell notes apart: the first `count` bytes are seed, seed+1, ...
inline PakStoreNote MakeNote(int32_t index, const std::string& name, const std::string& extension,
                             int32_t size, uint8_t seed)
{
    PakStoreNote note;
    note.index = index;
    note.size = size;
    note.gameCode = 0x4535514E;   // "NQ5E"
    note.name = name;
    note.extension = extension;
    note.slotBytes.resize(static_cast<size_t>(size));
    // The cast wraps modulo 256: seed 3 gives 3, 10, 17 and so on.
    for (size_t i = 0; i < note.slotBytes.size(); ++i)
        note.slotBytes[i] = static_cast<uint8_t>(seed + i * 7);
    return note;
}

inline std::vector<uint8_t> Codes(const std::string& text, size_t width)
{
    std::vector<uint8_t> codes = PakCodesOfText(text);
    // resize pads a short code list with zeros and cuts a longer one to width.
    codes.resize(width, 0);
    return codes;
}

} // namespace paktest
