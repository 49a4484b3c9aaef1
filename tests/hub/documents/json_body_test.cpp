// The parse of a request body.
#include <gtest/gtest.h>

#include "JsonBody.h"

namespace {

// Runs ParseBody over a table of request bodies and checks that a body is refused, with the
// expected words in its error, exactly when its row gives a reason.
TEST(JsonBody, RefusesWhatNoReaderCouldTakeForOneMeaning)
{
    const struct {
        const char* what;
        std::string text;
        const char* reason; // empty: parsed
    } cases[] = {
        {"an object", R"({"sum": 100, "lines": [{"name": "a"}, {"name": "a"}]})", ""},
        {"a key twice", R"({"sum": 100, "sum": 10000})", "\"sum\" is given twice"},
        {"a key twice further in", R"({"lines": [{"tax": 1, "tax": 2}]})",
         "\"tax\" is given twice"},
        {"the same key in two objects", R"({"a": {"x": 1}, "b": {"x": 2}})", ""},
        {"too deep", R"({"a": {"b": {"c": {"d": 1}}}})", "nested deeper than 3"},
        {"not JSON", R"({"sum": )", "not valid JSON"},
    };
    for (const auto& c : cases) {
        nlohmann::json out;
        std::string error;
        // The limit of 3 counts arrays as well as objects: the lines rows reach exactly 3 (object,
        // array, object), while the fourth nested object of the too deep row passes it.
        const bool parsed = TavroHub::ParseBody(c.text, 3, out, error);
        EXPECT_EQ(parsed, *c.reason == 0) << c.what << ": " << error;
        if (!parsed) {
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        }
    }
}

} // namespace
