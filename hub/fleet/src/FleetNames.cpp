/*
 * Joins shop, register, sequence number and key into subjects, message ids and status keys by
 * plain concatenation, without checking the parts. SeqOfRecordId and RegisterOfOrder go the other
 * way and answer 0 or an empty string for text of another form, so a builder and its reader have
 * to change together.
 */
#include "FleetNames.h"

namespace TavroFleet {

std::string JournalSubject(const std::string& shop, const std::string& registerId)
{
    return "tavro.journal." + shop + "." + registerId;
}

std::string RecordId(const std::string& shop, long long seq)
{
    return shop + "/" + std::to_string(seq);
}

long long SeqOfRecordId(const std::string& shop, const std::string& id)
{
    const std::string prefix = shop + "/";
    // At most 18 digits fit a long long whatever they are, so stoll below cannot throw. For shop
    // s1, "s1/42" gives 42, while "s1/", "s2/42" and "s1/4x" give 0.
    if (id.rfind(prefix, 0) != 0 || id.size() == prefix.size() || id.size() > prefix.size() + 18)
        return 0;
    const std::string digits = id.substr(prefix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoll(digits);
}

std::string OrdersSubject(const std::string& shop, const std::string& registerId)
{
    return "tavro.orders." + shop + "." + registerId;
}

std::string OrdersFilter(const std::string& shop)
{
    return "tavro.orders." + shop + ".*";
}

std::string RegisterOfOrder(const std::string& shop, const std::string& subject)
{
    const std::string prefix = "tavro.orders." + shop + ".";
    if (subject.rfind(prefix, 0) != 0) return {};
    const std::string rest = subject.substr(prefix.size());
    // One token only, as the filter's * matches: for shop s1, "tavro.orders.s1.r2" gives r2 and
    // "tavro.orders.s1.r2.x" gives nothing.
    return rest.find('.') == std::string::npos ? rest : std::string();
}

std::string OutcomeSubject(const std::string& shop)
{
    return "tavro.outcomes." + shop;
}

std::string OutcomeId(const std::string& shop, const std::string& key)
{
    return "outcome:" + shop + "/" + key;
}

std::string ConsumerName(const std::string& shop)
{
    // ReadFleet passes an empty shop to get the bare prefix, so the shop has to stay last.
    return "shop_" + shop;
}

std::string RegisterKey(const std::string& shop, const std::string& registerId)
{
    return shop + "." + registerId;
}

std::string WireText(const nlohmann::json& body)
{
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace TavroFleet
