#pragma once
// The parse of a request body: one JSON document, nested no deeper than
// the hub allows, and with no key twice in one object. The JSON library
// would keep the last of two keys without a word, so {"sum": 100,
// "sum": 10000} would move a sum nobody reading the document sees.

#include <string>

#include <nlohmann/json.hpp>

namespace TavroHub {

// Parses `text` as one JSON document nested at most `maxDepth` deep, with
// no key twice in an object. On a fault returns false with `error` saying
// what is wrong.
bool ParseBody(const std::string& text, int maxDepth, nlohmann::json& out, std::string& error);

} // namespace TavroHub
