// dynlib_test.cpp -- libraries load by path and bind their operations by name.
#include <gtest/gtest.h>

#include "platform/dynlib/dynlib.h"

namespace {

// Loads the C math library by its soname and calls the bound cos; a name the library does not
// export binds to null and leaves a message in LastError.
TEST(PlatDynlib, BindsPresentNamesAndNullForMissingOnes)
{
    plat::dynlib::Library* library = plat::dynlib::Load("libm.so.6");
    ASSERT_NE(library, nullptr) << plat::dynlib::LastError();
    auto cosine = reinterpret_cast<double (*)(double)>(plat::dynlib::Bind(library, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(plat::dynlib::Bind(library, "GFXDLL_NoSuchOperation"), nullptr);
    EXPECT_FALSE(plat::dynlib::LastError().empty());
    plat::dynlib::Unload(library);
}

// A path that does not exist loads as null with an error message, and binding on a null library
// gives null.
TEST(PlatDynlib, MissingLibraryIsNull)
{
    EXPECT_EQ(plat::dynlib::Load("/nonexistent/Video_Missing.so"), nullptr);
    EXPECT_FALSE(plat::dynlib::LastError().empty());
    EXPECT_EQ(plat::dynlib::Bind(nullptr, "cos"), nullptr);
}

} // namespace
