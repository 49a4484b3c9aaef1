// The centre's side for the end-to-end tests, as a program the Python
// harness calls: publishes an order, reads what the shops sent.
//   fleet_centre URL order SHOP REGISTER KEY FILE   ("-" KEY: no message id)
//   fleet_centre URL outcomes SHOP                   one JSON line each
//   fleet_centre URL journal SHOP                    {"id", "subject", "body"} lines
//   fleet_centre URL pending SHOP                    orders not acknowledged
//   fleet_centre URL orders SHOP REGISTER PREFIX N FILE   N orders, keys PREFIX-1..N

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "centre.h"

using TavroFleetTest::Centre;

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: fleet_centre URL order|outcomes|journal|pending SHOP ...\n");
        return 2;
    }
    Centre centre;
    if (!centre.Connect(argv[1])) {
        std::fprintf(stderr, "fleet_centre: cannot reach %s\n", argv[1]);
        return 1;
    }
    const std::string what = argv[2], shop = argv[3];
    if (what == "order" && argc == 7) {
        std::ifstream in(argv[6], std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const auto document = nlohmann::json::parse(text.str(), nullptr, false);
        if (document.is_discarded()) return 2;
        const std::string key = argv[5];
        bool duplicate = false;
        if (!centre.Publish(shop, argv[4], key == "-" ? "" : key, document, duplicate)) {
            std::fprintf(stderr, "fleet_centre: the order was not taken\n");
            return 1;
        }
        std::printf("%s\n", duplicate ? "duplicate" : "new");
        return 0;
    }
    if (what == "orders" && argc == 8) {
        std::ifstream in(argv[7], std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const auto document = nlohmann::json::parse(text.str(), nullptr, false);
        if (document.is_discarded()) return 2;
        const int count = std::atoi(argv[6]);
        for (int i = 1; i <= count; ++i) {
            bool duplicate = false;
            if (!centre.Publish(shop, argv[4], std::string(argv[5]) + "-" + std::to_string(i),
                                document, duplicate))
                return 1;
        }
        return 0;
    }
    if (what == "outcomes") {
        for (const auto& m :
             centre.Read(TavroFleet::kOrdersStream, TavroFleet::OutcomeSubject(shop)))
            std::printf("%s\n", m.body.dump().c_str());
        return 0;
    }
    if (what == "journal") {
        for (const auto& m : centre.Read(TavroFleet::kJournalStream, "tavro.journal." + shop + "."))
            std::printf("%s\n",
                        nlohmann::json({{"id", m.id}, {"subject", m.subject}, {"body", m.body}})
                            .dump()
                            .c_str());
        return 0;
    }
    if (what == "pending") {
        std::printf("%lld\n", centre.Unacknowledged(shop));
        return 0;
    }
    return 2;
}
