/*
 * Checks loading, querying and freeing modules, using the running test program and the helper
 * library whose path TestDll builds. The current-process test compares names with what Windows
 * reports. The load test then goes through exports and string resources and on to Free, after
 * which the same queries must find nothing. The missing-file test shows that a failed Load leaves
 * the object usable for a later one.
 */
#include <windows.h>
#include <string>
#include <gtest/gtest.h>
#include <Velk/Module.h>
#include "helpers/check_support.h"

using Velk::Module;

namespace {

Obrin::AnsiString TestDll()
{
    return (VelkTest::BinDir() + "velk_testdll.dll").c_str();
}

TEST(Module, CurrentProcessModule)
{
    Module m{Module::CurrentProcessModule()};
    EXPECT_TRUE(m.IsLoaded());
    EXPECT_STREQ("velk_test.exe", m.GetModuleName().CharPointer());
    char path[MAX_PATH];
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    EXPECT_STREQ(path, m.GetModuleFileNameA().CharPointer());
    // Filled beforehand, so the empty result shows that a failed load clears the output.
    Obrin::AnsiString s("x");
    EXPECT_FALSE(m.LoadStringA(Velk::ResourceId(101ul), s));
    EXPECT_TRUE(s.IsEmpty());
}

TEST(Module, LoadExportsAndStrings)
{
    Module m(TestDll(), "");
    ASSERT_TRUE(m.IsLoaded()) << Velk::SysErrorInfo::GetError();
    EXPECT_STREQ("velk_testdll.dll", m.GetModuleName().CharPointer());
    typedef int (*Answer)();
    Answer answer = reinterpret_cast<Answer>(m.GetProcAddress("VelkTestAnswer"));
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(42, answer());
    EXPECT_EQ(nullptr, m.GetProcAddress("NoSuchExport"));

    EXPECT_STREQ("Hello from the test module",
                 m.LoadStringA(Velk::ResourceId(101ul)).CharPointer());
    Obrin::AnsiString longText;
    EXPECT_TRUE(m.LoadStringA(Velk::ResourceId(102ul), longText));
    EXPECT_EQ(1023ul, longText.Length());
    Obrin::AnsiString missing("x");
    EXPECT_FALSE(m.LoadStringA(Velk::ResourceId(999ul), missing));
    EXPECT_TRUE(missing.IsEmpty());
    // A string is looked up by number; a resource named by text raises instead of returning false.
    EXPECT_THROW(m.LoadStringA(Velk::ResourceId("NAME")), Obrin::Exception);

    m.Free();
    EXPECT_FALSE(m.IsLoaded());
    // Freeing again with nothing loaded must do no harm.
    m.Free();
    EXPECT_TRUE(m.GetModuleFileNameA().IsEmpty());
    EXPECT_EQ(nullptr, m.GetProcAddress("VelkTestAnswer"));
}

TEST(Module, LoadMissingFile)
{
    Module m("", "");
    EXPECT_FALSE(m.IsLoaded());
    EXPECT_FALSE(m.Load("C:\\no\\such\\module.dll", ""));
    EXPECT_FALSE(m.IsLoaded());
    EXPECT_NE(0ul, Velk::SysErrorInfo::GetError());
    // The extra text is appended after a blank: here it names no file.
    EXPECT_FALSE(m.Load(TestDll(), "extra"));
    EXPECT_TRUE(m.Load(TestDll(), ""));
}

} // namespace
