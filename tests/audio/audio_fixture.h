// audio_fixture.h -- a fresh temporary folder per test, and sound state put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "audio/banks.h"
#include "datagen/writer.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/messagebox.h"
#include "shell/cmdline.h"

class AudioFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ulmar-audio-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        plat::MessageBoxClearLog();
        plat::MessageBoxScript({});
        SoundBanksClose();
        SampleCacheReset(1);
    }
    void TearDown() override
    {
        SoundBanksClose();
        SampleCacheReset(1);
        SetSoundStatusSink(nullptr);
        plat::SetTickSource(nullptr);
        plat::MessageBoxClearLog();
        ResetCommandLine();
        std::error_code error;
        std::filesystem::remove_all(m_Root, error);
    }

    // Writes bytes as data/<name> below the folder; answers the path to hand the readers.
    std::string Write(const std::string& name, const datagen::Bytes& bytes)
    {
        const std::string path = (m_Root / "data" / name).string();
        EXPECT_TRUE(datagen::WriteFile(path, bytes));
        return path;
    }

    std::filesystem::path m_Root;
};
