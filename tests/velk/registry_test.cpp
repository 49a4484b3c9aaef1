/*
 * Checks the registry wrapper against the real Windows registry of the current user. The fixture
 * creates a key with its own name before a case and deletes it after; the cases then write through
 * Value(), read back by conversion or ReadString and ReadBinary, and go to the raw API where the
 * stored bytes themselves matter. Failures come in two forms, a false result or a raised check,
 * and the cases pin down which one a call gives. The last suite counts live key objects, so it
 * needs the earlier cases to have let go of theirs.
 */
#include <windows.h>
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <Velk/RegistryKey.h>
#include "helpers/check_support.h"

using Velk::RegistryKey;
using Velk::RegistryValue;

namespace {

// Every case works in a key of its own under HKEY_CURRENT_USER of the test
// prefix, deleted again afterwards.
class Registry : public ::testing::Test {
protected:
    // Cases rely on starting with an empty key: the enumeration case expects exactly three values
    // and two subkeys. The third constructor argument creates the key when it is absent.
    void SetUp() override
    {
        name = Obrin::AnsiString("Software\\VelkTests\\") + VelkTest::UniqueName("k").c_str();
        key.reset(new RegistryKey(name, Velk::raAllAccess, true));
        ASSERT_TRUE(key->IsOpened());
    }

    void TearDown() override
    {
        // Closed before the delete, because Windows only marks a key with open handles for
        // deletion and removes it once the last handle closes.
        key.reset();
        RegistryKey tests("Software\\VelkTests", Velk::raAllAccess, true);
        // DeleteKey takes a name relative to its parent, so the 19 characters of the prefix are
        // cut off and only the unique last part remains. The parent key itself stays.
        Obrin::AnsiString leaf = name.Substring(std::strlen("Software\\VelkTests\\"));
        tests.DeleteKey(leaf, true);
    }

    // Full path below the user root, kept because TearDown needs it after the key object is gone.
    Obrin::AnsiString name;
    // Held by pointer so that TearDown can destroy it at a chosen moment, before the fixture
    // object itself ends.
    std::unique_ptr<RegistryKey> key;
};

TEST(RegistryAccess, Translation)
{
    // The full mask gives more than the union of the smaller ones: KEY_ALL_ACCESS also holds
    // rights such as DELETE, which KEY_READ | KEY_WRITE lacks.
    EXPECT_EQ(static_cast<unsigned long>(KEY_ALL_ACCESS), RegistryKeyAccessToSystem(0xF));
    EXPECT_EQ(static_cast<unsigned long>(KEY_READ | KEY_WRITE), RegistryKeyAccessToSystem(0x9));
    EXPECT_EQ(static_cast<unsigned long>(KEY_READ), RegistryKeyAccessToSystem(0x1));
    EXPECT_EQ(static_cast<unsigned long>(KEY_SET_VALUE), RegistryKeyAccessToSystem(0x2));
    EXPECT_EQ(static_cast<unsigned long>(KEY_CREATE_SUB_KEY), RegistryKeyAccessToSystem(0x4));
    EXPECT_EQ(0ul, RegistryKeyAccessToSystem(0));
}

TEST(RegistryTypes, TranslationBothWays)
{
    EXPECT_EQ(static_cast<unsigned long>(REG_NONE), Velk::RegistryValueTypeToSystem(Velk::rvtNone));
    EXPECT_EQ(static_cast<unsigned long>(REG_BINARY),
              Velk::RegistryValueTypeToSystem(Velk::rvtBinary));
    EXPECT_EQ(static_cast<unsigned long>(REG_DWORD),
              Velk::RegistryValueTypeToSystem(Velk::rvtNumber));
    EXPECT_EQ(static_cast<unsigned long>(REG_SZ), Velk::RegistryValueTypeToSystem(Velk::rvtText));
    EXPECT_EQ(Velk::rvtBinary, Velk::RegistryValueTypeFromSystem(REG_BINARY));
    EXPECT_EQ(Velk::rvtNumber, Velk::RegistryValueTypeFromSystem(REG_DWORD));
    EXPECT_EQ(Velk::rvtText, Velk::RegistryValueTypeFromSystem(REG_SZ));
    // The translation is not symmetric: system types without a counterpart collapse to rvtNone, so
    // the original type cannot be recovered from the result.
    EXPECT_EQ(Velk::rvtNone, Velk::RegistryValueTypeFromSystem(REG_MULTI_SZ));
    EXPECT_EQ(Velk::rvtNone, Velk::RegistryValueTypeFromSystem(REG_EXPAND_SZ));
}

// One expected row for a value written earlier in the case: its name, its size in bytes and the
// type it must report.
struct Stored {
    const char* what;
    unsigned long size;
    Velk::RegistryValueType type;
};

TEST_F(Registry, EachTypeIsStoredWithItsSizeAndType)
{
    // A negative number shows that the sign survives the trip through two raw bytes.
    key->Value("s") = static_cast<short>(-2);
    key->Value("us") = static_cast<unsigned short>(0x1234);
    key->Value("i") = 5;
    key->Value("ui") = 7u;
    key->Value("ll") = -3LL;
    // Eight different bytes, so a lost half or a swapped order would change the result.
    key->Value("ull") = 0x0102030405060708ULL;
    // 1.5 and 2.25 have exact binary forms, which lets the reads below compare with plain
    // equality.
    key->Value("f") = 1.5f;
    key->Value("d") = 2.25;
    key->Value("b") = true;
    key->Value("t") = Obrin::AnsiString("abc");
    // By the language rules a char pointer converts to bool before it converts to a string class.
    // The row for this value, three bytes of text, shows that it is stored as text and not as a
    // flag.
    key->Value("c") = "xy";
    const unsigned char raw[3] = {1, 2, 3};
    key->Value("raw").WriteBinary(raw, sizeof(raw));
    // Only int and unsigned int become numbers; a short is binary although it is an integer. Text
    // sizes count the closing NUL, so "abc" takes 4 bytes and "xy" takes 3.
    const Stored table[] = {
        {"s", 2, Velk::rvtBinary},  {"us", 2, Velk::rvtBinary}, {"i", 4, Velk::rvtNumber},
        {"ui", 4, Velk::rvtNumber}, {"ll", 8, Velk::rvtBinary}, {"ull", 8, Velk::rvtBinary},
        {"f", 4, Velk::rvtBinary},  {"d", 8, Velk::rvtBinary},  {"b", 1, Velk::rvtBinary},
        {"t", 4, Velk::rvtText},    {"c", 3, Velk::rvtText},    {"raw", 3, Velk::rvtBinary},
    };
    for (const Stored& s : table) {
        const RegistryValue v = key->Value(s.what);
        EXPECT_TRUE(v.Exists()) << s.what;
        EXPECT_EQ(s.size, v.DataSize()) << s.what;
        EXPECT_EQ(s.type, v.DataType()) << s.what;
    }
    EXPECT_EQ(-2, static_cast<short>(key->Value("s")));
    EXPECT_EQ(0x1234, static_cast<unsigned short>(key->Value("us")));
    // A value written as int can be read as unsigned int or long too: on Windows all three have
    // four bytes, and the stored type is the same number type.
    EXPECT_EQ(5u, static_cast<unsigned int>(key->Value("i")));
    EXPECT_EQ(5L, static_cast<long>(key->Value("i")));
    EXPECT_EQ(7ul, static_cast<unsigned long>(key->Value("ui")));
    EXPECT_EQ(-3LL, static_cast<long long>(key->Value("ll")));
    EXPECT_EQ(0x0102030405060708ULL, static_cast<unsigned long long>(key->Value("ull")));
    EXPECT_EQ(1.5f, static_cast<float>(key->Value("f")));
    EXPECT_EQ(2.25, static_cast<double>(key->Value("d")));
    EXPECT_TRUE(static_cast<bool>(key->Value("b")));
    EXPECT_STREQ("abc", key->Value("t").ReadString().CharPointer());
    EXPECT_STREQ("xy", static_cast<Obrin::AnsiString>(key->Value("c")).CharPointer());
    unsigned char back[3] = {0};
    EXPECT_TRUE(key->Value("raw").ReadBinary(back, sizeof(back)));
    EXPECT_EQ(0, std::memcmp(raw, back, 3));
    // The bytes of the number are in the machine's order.
    unsigned char bytes[4] = {0};
    DWORD size = sizeof(bytes);
    // Read past the wrapper to see what is really stored. On a little-endian machine 5 is 05 00 00
    // 00, so the first byte is 5 and the last is 0.
    ASSERT_EQ(ERROR_SUCCESS, ::RegQueryValueExA(reinterpret_cast<HKEY>(key->GetHandle()), "i",
                                                nullptr, nullptr, bytes, &size));
    EXPECT_EQ(5, bytes[0]);
    EXPECT_EQ(0, bytes[3]);
}

TEST_F(Registry, DoubleReadsBackAsItsEightBytePattern)
{
    key->Value("d") = 2.25;
    double d = 2.25;
    long long pattern;
    std::memcpy(&pattern, &d, sizeof(pattern));
    // Both types are stored as eight binary bytes, so size and type agree and nothing raises. The
    // reader gets the bit pattern of 2.25, not the number 2.
    EXPECT_EQ(pattern, static_cast<long long>(key->Value("d")));
}

// ReadData can fail at two points, and the expected text tells which. The query fails when the
// value is absent or larger than the buffer; the type check fails when the data fits but has
// another type.
TEST_F(Registry, MismatchesRaise)
{
    key->Value("i") = 5;
    key->Value("f") = 1.5f;
    key->Value("t") = "long text";
    const char* query = "::RegQueryValueEx(hKey, valueName, 0, &dwType, static_cast<BYTE *>(buf), "
                        "&dwSize)==ERROR_SUCCESS";
    const char* typeCheck = "type==RegistryValueTypeFromSystem(dwType)";
    // Four stored bytes do not fit a two-byte short, so the query fails before the type is looked
    // at.
    EXPECT_CHECK_FAILS((void)static_cast<short>(key->Value("i")), "RegistryValue::ReadData", query);
    // Float and int both have four bytes, so the query succeeds and only the type check can tell
    // them apart.
    EXPECT_CHECK_FAILS((void)static_cast<int>(key->Value("f")), "RegistryValue::ReadData",
                       typeCheck);
    EXPECT_CHECK_FAILS((void)static_cast<float>(key->Value("i")), "RegistryValue::ReadData",
                       typeCheck);
    // The text takes ten bytes with its NUL and the bool buffer has one, so this is a size
    // failure, although the type differs too.
    EXPECT_CHECK_FAILS((void)static_cast<bool>(key->Value("t")), "RegistryValue::ReadData", query);
    EXPECT_CHECK_FAILS((void)key->Value("i").ReadString(), "RegistryValue::ReadData", typeCheck);
    EXPECT_CHECK_FAILS((void)static_cast<int>(key->Value("missing")), "RegistryValue::ReadData",
                       query);
    unsigned char two[2];
    // ReadBinary reports an absent value by returning false, but a value too large for the buffer
    // still raises. Callers must be ready for both.
    EXPECT_FALSE(key->Value("missing").ReadBinary(two, 2));
    EXPECT_CHECK_FAILS(key->Value("i").ReadBinary(two, 2), "RegistryValue::ReadData", query);
}

TEST_F(Registry, MissingValues)
{
    // Making a RegistryValue for an absent name does not raise; the failure comes only when its
    // data, size or type is asked for.
    RegistryValue v = key->Value("missing");
    EXPECT_FALSE(v.Exists());
    EXPECT_FALSE(key->HasValue("missing"));
    EXPECT_STREQ("def", v.ReadStringDef("def").CharPointer());
    // The conversion to a string asks for the size first, so an absent value fails in DataSize and
    // not in ReadData.
    EXPECT_CHECK_FAILS((void)static_cast<Obrin::AnsiString>(v), "RegistryValue::DataSize",
                       "::RegQueryValueEx(hKey, valueName, 0, 0, 0, &size)==ERROR_SUCCESS");
    EXPECT_CHECK_FAILS((void)v.DataType(), "RegistryValue::DataType",
                       "::RegQueryValueEx(hKey, valueName, 0, &type, 0, 0)==ERROR_SUCCESS");
    EXPECT_CHECK_FAILS(v.Delete(), "RegistryValue::Delete",
                       "::RegDeleteValue(hKey, valueName)==ERROR_SUCCESS");
}

TEST_F(Registry, TextsEmptyDefaultAndCopy)
{
    key->Value("e") = "";
    // An empty text still stores its NUL, hence one byte and not zero.
    EXPECT_EQ(1ul, key->Value("e").DataSize());
    EXPECT_TRUE(key->Value("e").ReadString().IsEmpty());
    key->DefaultValue() = "default text";
    EXPECT_STREQ("default text", key->DefaultValue().ReadString().CharPointer());
    // Nothing in this case has written "t", so the fallback comes back.
    EXPECT_STREQ("x", key->Value("t").ReadStringDef("x").CharPointer());
    // A stored text without its NUL reads up to its size.
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExA(reinterpret_cast<HKEY>(key->GetHandle()), "raw", 0,
                                              REG_SZ, reinterpret_cast<const BYTE*>("abcd"), 3));
    EXPECT_STREQ("abc", key->Value("raw").ReadString().CharPointer());
    key->Value("n") = 77;
    // Assigning one value to another copies the stored data together with its type. The two are
    // independent afterwards: deleting the copy leaves "n" in place.
    key->Value("copy") = key->Value("n");
    EXPECT_EQ(Velk::rvtNumber, key->Value("copy").DataType());
    EXPECT_EQ(77, static_cast<int>(key->Value("copy")));
    key->Value("copy").Delete();
    EXPECT_FALSE(key->HasValue("copy"));
    EXPECT_TRUE(key->HasValue("n"));
}

TEST_F(Registry, ValueOfAClosedKeyRaises)
{
    RegistryKey closed;
    // An unopened key is refused already when the value object is made, unlike an absent name in
    // an open key.
    EXPECT_CHECK_FAILS(closed.Value("x"), "RegistryValue::RegistryValue", "hKey");
    EXPECT_CHECK_FAILS(closed.HasValue("x"), "RegistryKey::HasValue", "hKey");
    EXPECT_CHECK_FAILS(closed.HasSubkey("x"), "RegistryKey::HasSubkey", "hKey");
}

TEST_F(Registry, EnumerationOfValuesAndSubkeys)
{
    key->Value("a") = 1;
    key->Value("b") = "two";
    key->Value("c").WriteBinary("\x01", 1);
    RegistryKey s1(*key, "sub1", Velk::raAllAccess, true);
    RegistryKey s2(*key, "sub2", Velk::raAllAccess, true);
    std::vector<std::string> names;
    std::vector<Velk::RegistryValueType> types;
    Velk::RegistryValueEnum values = key->EnumValues();
    Obrin::AnsiString n;
    Velk::RegistryValueType t;
    // When no value is left the call returns false and also resets both outputs, which the two
    // checks after the loop confirm.
    while (values.GetNextValueName(n, &t)) {
        names.push_back(n.CharPointer());
        types.push_back(t);
    }
    EXPECT_TRUE(n.IsEmpty());
    EXPECT_EQ(Velk::rvtNone, t);
    ASSERT_EQ(3u, names.size());
    // Windows promises no order of enumeration, so the expected type is looked up by name and not
    // by position.
    for (size_t i = 0; i < names.size(); ++i) {
        Velk::RegistryValueType expected = names[i] == "a"   ? Velk::rvtNumber
                                           : names[i] == "b" ? Velk::rvtText
                                                             : Velk::rvtBinary;
        EXPECT_EQ(expected, types[i]) << names[i];
    }
    std::vector<std::string> subs;
    Velk::RegistryKeyEnum keys = key->EnumSubkeys();
    while (keys.GetNextKeyName(n)) subs.push_back(n.CharPointer());
    ASSERT_EQ(2u, subs.size());
    EXPECT_TRUE(key->HasSubkey("sub1"));
    EXPECT_FALSE(key->HasSubkey("sub3"));
}

TEST_F(Registry, MultiStringBreaksValueEnumeration)
{
    // Five bytes: a, NUL, b, NUL and the literal's own closing NUL, which ends the list.
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegSetValueExA(reinterpret_cast<HKEY>(key->GetHandle()), "m", 0, REG_MULTI_SZ,
                               reinterpret_cast<const BYTE*>("a\0b\0"), 5));
    Velk::RegistryValueEnum values = key->EnumValues();
    Obrin::AnsiString n;
    // RegistryValueTypeFromSystem turns this type into rvtNone, but enumeration raises on it. The
    // check runs even though a null pointer says the type is not wanted.
    EXPECT_CHECK_FAILS(values.GetNextValueName(n, nullptr), "RegistryValueEnum::GetNextValueName",
                       "dwType==REG_NONE||dwType==REG_DWORD|| dwType==REG_BINARY||dwType==REG_SZ");
}

TEST_F(Registry, OpenMissingKeyFailsWithSystemCode)
{
    RegistryKey k;
    // OpenKey reports an absent key by its result and leaves the system code to be read, while the
    // constructor further down raises for the same failure.
    EXPECT_FALSE(k.OpenKey(*key, "nothing", Velk::raRead, false));
    EXPECT_EQ(static_cast<unsigned long>(ERROR_FILE_NOT_FOUND), Velk::SysErrorInfo::GetError());
    EXPECT_FALSE(k.IsOpened());
    EXPECT_FALSE(k.OpenKeyReadOnly(*key, "nothing"));
    EXPECT_CHECK_FAILS(RegistryKey k2(*key, "nothing", Velk::raRead, false),
                       "RegistryKey::RegistryKey",
                       "OpenKey(parent, keyName, access, createIfNotExists)");
    RegistryKey sub(*key, "ro", Velk::raRead | Velk::raWrite | Velk::raCreateSubKey, true);
    sub.CloseKey();
    EXPECT_TRUE(k.OpenKeyReadOnly(*key, "ro"));
    EXPECT_TRUE(k.IsOpened());
}

TEST_F(Registry, DeleteKeyRecursiveAndNot)
{
    EXPECT_FALSE(key->DeleteKey("missing", false));
    // A recursive delete counts an absent key as success; the plain one above reports it as
    // failure.
    EXPECT_TRUE(key->DeleteKey("missing", true));
    EXPECT_FALSE(key->HasSubkey("missing"));
    {
        // The tree has two branches, one of them two levels deep, so the recursion must go down
        // and also across. The block closes the four handles before the deletes.
        RegistryKey a(*key, "tree", Velk::raAllAccess, true);
        RegistryKey b(a, "b", Velk::raAllAccess, true);
        RegistryKey c(b, "c", Velk::raAllAccess, true);
        RegistryKey d(a, "d", Velk::raAllAccess, true);
        c.Value("v") = 1;
    }
    // Windows does not delete a key that still has subkeys, so the plain form fails and leaves the
    // tree standing.
    EXPECT_FALSE(key->DeleteKey("tree", false));
    EXPECT_TRUE(key->HasSubkey("tree"));
    EXPECT_TRUE(key->DeleteKey("tree", true));
    EXPECT_FALSE(key->HasSubkey("tree"));
    // An empty name would be this key itself: refused.
    EXPECT_FALSE(key->DeleteKey("", true));
    EXPECT_TRUE(key->IsOpened());
    // IsOpened speaks only of the handle; looking the path up from the root shows that the key
    // still exists in the registry.
    EXPECT_TRUE(RegistryKey::UserRootKey().HasSubkey(name));
}

TEST(RegistryRoots, ReleasedWhenTheLastKeyGoes)
{
    // No other key lives between the cases of this suite.
    ASSERT_EQ(0, RegistryKey::LiveKeyCount());
    {
        RegistryKey k("Software", Velk::raRead, false);
        EXPECT_TRUE(k.IsOpened());
        EXPECT_TRUE(RegistryKey::UserRootKey().IsOpened());
        // The count includes the root: one for k and one for the user root.
        EXPECT_EQ(2, RegistryKey::LiveKeyCount());
    }
    EXPECT_EQ(0, RegistryKey::LiveKeyCount());
    // Made anew on the next request.
    EXPECT_TRUE(RegistryKey::UserRootKey().IsOpened());
    // A root requested on its own stays alive, since it is let go only when an ordinary key is
    // destroyed as the last one. The next block brings that about.
    EXPECT_EQ(1, RegistryKey::LiveKeyCount());
    {
        RegistryKey k("Software", Velk::raRead, false);
    }
    EXPECT_EQ(0, RegistryKey::LiveKeyCount());
    // Two roots and a key: all released together with the key.
    {
        RegistryKey k("Software", Velk::raRead, false);
        EXPECT_TRUE(RegistryKey::ClassesRootKey().IsOpened());
        EXPECT_EQ(3, RegistryKey::LiveKeyCount());
    }
    EXPECT_EQ(0, RegistryKey::LiveKeyCount());
    // Closed keys that never touched a root keep the count exact.
    {
        RegistryKey a, b;
        EXPECT_EQ(2, RegistryKey::LiveKeyCount());
    }
    EXPECT_EQ(0, RegistryKey::LiveKeyCount());
}

} // namespace
