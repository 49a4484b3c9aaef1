#include "JsonBody.h"

#include <set>
#include <vector>

namespace TavroHub {

namespace {

using nlohmann::json;

struct TooDeep {};
struct KeyTwice {
    std::string key;
};

} // namespace

bool ParseBody(const std::string& text, int maxDepth, json& out, std::string& error)
{
    // The parser's callback sees every element as it goes: a deep document
    // is stopped there, before it costs stack or memory, and the keys of
    // each open object are kept to find one given twice.
    std::vector<std::set<std::string>> keys;
    const json::parser_callback_t check = [maxDepth, &keys](int depth, json::parse_event_t event,
                                                            json& parsed) {
        if (depth > maxDepth) throw TooDeep{};
        switch (event) {
            case json::parse_event_t::object_start: keys.emplace_back(); break;
            case json::parse_event_t::object_end:
                if (!keys.empty()) keys.pop_back();
                break;
            case json::parse_event_t::key:
                if (!keys.empty() && !keys.back().insert(parsed.get<std::string>()).second)
                    throw KeyTwice{parsed.get<std::string>()};
                break;
            default: break;
        }
        return true;
    };
    try {
        out = json::parse(text, check);
        return true;
    } catch (const TooDeep&) {
        error = "the document is nested deeper than " + std::to_string(maxDepth) + " levels";
    } catch (const KeyTwice& twice) {
        error = "the key \"" + twice.key +
                "\" is given twice in one object: which one counts would be a guess";
    } catch (const json::exception& e) {
        error = std::string("the body is not valid JSON: ") + e.what();
    }
    return false;
}

} // namespace TavroHub
