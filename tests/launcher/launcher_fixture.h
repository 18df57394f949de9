// launcher_fixture.h -- a temporary folder for the launcher tests, with file helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "datagen/writer.h"

// Each test gets its own fresh folder under /tmp. SetUp creates it, TearDown removes it with its
// contents, and the helpers resolve names inside it.
class LauncherFolder : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/launcher_XXXXXX";
        // mkdtemp fills in the XXXXXX part of the buffer itself, so folder copies pattern after
        // the call. A failure stops the test in SetUp.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }

    std::string PathOf(const std::string& name) const { return folder + "/" + name; }
    void Put(const std::string& name, const datagen::Bytes& bytes) const
    {
        ASSERT_TRUE(datagen::WriteFile(PathOf(name), bytes));
    }
    void PutText(const std::string& name, const std::string& text) const
    {
        Put(name, datagen::BytesOf(text));
    }
    // Reads the whole file as raw bytes. A file that cannot be opened gives an empty string.
    std::string Get(const std::string& name) const
    {
        std::ifstream in(PathOf(name), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    std::string folder;
};
