// The fleet's logic against a real nats-server on loopback and a fake hub
// side: the relay across outages, orders printed once whatever the link
// does, refusals acknowledged, the streams' check and the status board.

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

#include "Fleet.h"
#include "FleetConnect.h"
#include "FleetLayout.h"
#include "FleetView.h"
#include "centre.h"
#include "fake_hub.h"
#include "nats_server.h"

namespace TavroFleetTest {

namespace fs = std::filesystem;

const nlohmann::json kReceipt = {{"lines", {{{"name", "Bread"}, {"price", "1.50"}, {"qty", "1"}}}}};

bool WaitFor(const std::function<bool()>& done, int ms = 15000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class FleetTest : public ::testing::Test {
public:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::temp_directory_path() /
               ("tavro-fleet-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(root);
        server = std::make_unique<NatsServer>(root);
        ASSERT_TRUE(server->Start()) << "nats-server did not start; see " << root;
        ASSERT_TRUE(centre.Connect(server->Url()));
        settings.url = server->Url();
        settings.shop = "s1";
    }
    void TearDown() override
    {
        fleet.reset();
        server.reset();
        if (!HasFailure())
            fs::remove_all(root);
        else
            for (const auto& line : hub.Lines()) std::printf("  hub log: %s\n", line.c_str());
    }

    void StartFleet()
    {
        fleet = std::make_unique<TavroFleet::Fleet>(settings, hub, timing);
        fleet->Start();
    }

    std::vector<Stored> Journal()
    {
        return centre.Read(TavroFleet::kJournalStream, "tavro.journal.s1.");
    }

    fs::path root;
    std::unique_ptr<NatsServer> server;
    Centre centre;
    FakeHub hub;
    TavroHub::FleetSettings settings;
    TavroFleet::FleetTiming timing{50, 300, 200, 200};
    std::unique_ptr<TavroFleet::Fleet> fleet;
};

TEST(FleetAddress, APasswordInTheAddressIsNeverShown)
{
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"nats://127.0.0.1:4222", "nats://127.0.0.1:4222"},
        {"nats://shop7:s3cret@centre:4222", "nats://***@centre:4222"},
        {"tls://token@centre:4222", "tls://***@centre:4222"},
        {"nats://a:b@c@centre:4222", "nats://***@centre:4222"},
    };
    for (const auto& c : cases) EXPECT_EQ(TavroFleet::ShownFleetUrl(c.url), c.shown) << c.url;

    // Nobody listens on port 1: the error names the address, not its secret.
    TavroFleet::NatsConnection connection;
    TavroFleet::JsContext js;
    std::string error;
    EXPECT_FALSE(TavroFleet::FleetConnect({"nats://shop7:s3cret@127.0.0.1:1", "", "test"},
                                          connection, js, error));
    EXPECT_NE(error.find("127.0.0.1:1"), std::string::npos) << error;
    EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
}

TEST_F(FleetTest, TheStreamsAreMadeOnceAndAMismatchIsAnErrorNotAChange)
{
    std::string error;
    ASSERT_TRUE(TavroFleet::EnsureLayout(centre.Js(), "s1", error)) << error;
    // Checked again, as every shop's hub does at its start.
    ASSERT_TRUE(TavroFleet::EnsureLayout(centre.Js(), "s2", error)) << error;

    ASSERT_EQ(js_DeleteStream(centre.Js(), TavroFleet::kJournalStream, nullptr, nullptr), NATS_OK);
    jsStreamConfig other;
    jsStreamConfig_Init(&other);
    other.Name = TavroFleet::kJournalStream;
    const char* subjects[] = {"tavro.journal.>"};
    other.Subjects = subjects;
    other.SubjectsLen = 1;
    other.Discard = js_DiscardNew;
    other.Duplicates = 120LL * 1000 * 1000 * 1000;
    TavroFleet::JsStreamInfo made;
    ASSERT_EQ(js_AddStream(made.put(), centre.Js(), &other, nullptr, nullptr), NATS_OK);

    EXPECT_FALSE(TavroFleet::EnsureLayout(centre.Js(), "s1", error));
    EXPECT_NE(error.find("TAVRO_JOURNAL"), std::string::npos) << error;
    EXPECT_NE(error.find("duplicate window is 120s"), std::string::npos) << error;
    TavroFleet::JsStreamInfo after;
    ASSERT_EQ(
        js_GetStreamInfo(after.put(), centre.Js(), TavroFleet::kJournalStream, nullptr, nullptr),
        NATS_OK);
    EXPECT_EQ(after.get()->Config->Duplicates, other.Duplicates);

    // The hub says so in its log and its status, and sends nothing.
    hub.Append("front", "k1", "closed");
    StartFleet();
    ASSERT_TRUE(WaitFor([&] { return hub.Logged("duplicate window"); }));
    EXPECT_NE(fleet->Health().error.find("duplicate window"), std::string::npos);
    EXPECT_FALSE(fleet->Health().ready);
    EXPECT_TRUE(Journal().empty());
}

TEST_F(FleetTest, TheRelayHandsOnSettledRecordsInOrderAndCatchesUpAfterAnOutage)
{
    hub.Append("front", "a", "closed");
    hub.Append("back", "b", "refused");
    const long long pending = hub.Append("front", "c", "pending");
    hub.Append("back", "d", "closed");
    StartFleet();
    // The pending record holds the one after it back.
    ASSERT_TRUE(WaitFor([&] { return hub.Relayed() == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(hub.Relayed(), 2);
    hub.Settle(pending);
    ASSERT_TRUE(WaitFor([&] { return hub.Relayed() == 4; }));

    // The server dies (its store as a crash leaves it) while the shop
    // goes on writing.
    server->Kill();
    for (const char* key : {"e", "f", "g"}) hub.Append("front", key, "closed");
    fleet->Nudge();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(hub.Relayed(), 4);
    EXPECT_GT(fleet->Health().waiting, 0);
    ASSERT_TRUE(server->Start());
    ASSERT_TRUE(WaitFor([&] { return hub.Relayed() == 7; }));
    ASSERT_TRUE(WaitFor([&] { return Journal().size() == 7; }));

    const auto stored = Journal();
    for (std::size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(stored[i].id, "s1/" + std::to_string(i + 1));
        EXPECT_EQ(stored[i].body.value("seq", 0LL), static_cast<long long>(i + 1));
        EXPECT_EQ(stored[i].subject, "tavro.journal.s1." + stored[i].body.value("register", ""));
    }
    EXPECT_EQ(fleet->Health().waiting, 0);
}

TEST_F(FleetTest, TheRelayResumesFromWhatTheCentreHolds)
{
    for (const char* key : {"a", "b", "c"}) hub.Append("front", key, "closed");
    StartFleet();
    ASSERT_TRUE(WaitFor([&] { return hub.Relayed() == 3; }));
    fleet.reset();

    // The acknowledgements of two records were lost: the mark is behind,
    // and they are not sent twice.
    hub.WriteRelayed(1);
    StartFleet();
    ASSERT_TRUE(WaitFor([&] { return hub.Logged("past the mark 1"); }));
    EXPECT_EQ(hub.Relayed(), 3);
    EXPECT_EQ(Journal().size(), 3u);

    // The centre lost its store: the shop sends what its journal holds
    // again, once.
    server->Stop();
    fs::remove_all(server->Store());
    ASSERT_TRUE(server->Start());
    hub.Append("back", "d", "closed");
    fleet->Nudge();
    ASSERT_TRUE(WaitFor([&] { return Journal().size() == 4; }));
    EXPECT_TRUE(hub.Logged("sending the rest again"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Journal().size(), 4u);
}

TEST_F(FleetTest, AnOrderPublishedTwicePrintsOnceWithOneOutcome)
{
    StartFleet();
    ASSERT_TRUE(WaitFor([&] { return fleet->Health().ready; }));
    EXPECT_TRUE(centre.Order("s1", "front", "order-1", kReceipt));
    EXPECT_FALSE(centre.Order("s1", "front", "order-1", kReceipt)); // the server's duplicate
    ASSERT_TRUE(WaitFor([&] { return centre.Outcomes("s1", "order-1").size() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return centre.Unacknowledged("s1") == 0; }));
    const auto outcome = centre.Outcomes("s1", "order-1").front().body;
    EXPECT_EQ(outcome.value("outcome", ""), "closed");
    EXPECT_EQ(outcome.value("register", ""), "front");
    EXPECT_TRUE(outcome.contains("receipt_number"));
    EXPECT_EQ(hub.Prints("order-1"), 1);
    EXPECT_EQ(hub.Submissions("order-1"), 1);
    // Its record reaches the centre's journal too.
    ASSERT_TRUE(WaitFor([&] { return Journal().size() == 1; }));
}

TEST_F(FleetTest, AnUnsettledOrderIsDeliveredAgainAndAnsweredFromTheJournal)
{
    hub.unsettledOnce.insert("order-2");
    StartFleet();
    ASSERT_TRUE(WaitFor([&] { return fleet->Health().ready; }));
    ASSERT_TRUE(centre.Order("s1", "back", "order-2", kReceipt));
    ASSERT_TRUE(WaitFor([&] { return centre.Outcomes("s1", "order-2").size() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return centre.Unacknowledged("s1") == 0; }));
    EXPECT_GE(hub.Submissions("order-2"), 2);
    EXPECT_EQ(hub.Prints("order-2"), 1);
    // Its record was kept from before the first print until the centre had
    // the acknowledgement, and is left to its days from then on.
    EXPECT_EQ(hub.unheldSubmissions, 0);
    EXPECT_FALSE(hub.Held("order-2"));
    EXPECT_EQ(centre.Outcomes("s1", "order-2").front().body.value("outcome", ""), "closed");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(centre.Outcomes("s1", "order-2").size(), 1u);
}

TEST_F(FleetTest, RefusedOrdersAreAcknowledgedWithTheirRefusal)
{
    StartFleet();
    ASSERT_TRUE(WaitFor([&] { return fleet->Health().ready; }));
    const struct {
        const char* what;
        const char* registerId;
        std::string key;
        nlohmann::json document;
        const char* code;
    } cases[] = {
        {"an unknown register", "side", "order-3", kReceipt, "unknown_register"},
        {"a document the hub refuses", "front", "order-4", {{"no_lines", true}}, "bad_document"},
        {"no key", "front", "", kReceipt, "no_key"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(centre.Order("s1", c.registerId, c.key, c.document)) << c.what;
        const std::string reported = c.key.empty() ? "" : c.key;
        ASSERT_TRUE(WaitFor([&] { return centre.Outcomes("s1", reported).size() == 1; })) << c.what;
        const auto outcome = centre.Outcomes("s1", reported).front().body;
        EXPECT_EQ(outcome.value("outcome", ""), "refused") << c.what;
        EXPECT_EQ(outcome["error"].value("code", ""), c.code) << c.what;
        EXPECT_EQ(hub.Prints(c.key), 0) << c.what;
    }
    ASSERT_TRUE(WaitFor([&] { return centre.Unacknowledged("s1") == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(hub.Submissions("order-4"), 1);
}

TEST_F(FleetTest, TheLinkCutMidOrderStillPrintsOnceAndReportsOnce)
{
    hub.Hold("order-5");
    StartFleet();
    ASSERT_TRUE(WaitFor([&] { return fleet->Health().ready; }));
    ASSERT_TRUE(centre.Order("s1", "front", "order-5", kReceipt));
    ASSERT_TRUE(WaitFor([&] { return hub.Submissions("order-5") == 1; }));
    // Printing while the centre is away: the report waits for the link.
    server->Stop();
    hub.Release("order-5");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(server->Start());
    ASSERT_TRUE(centre.Connect(server->Url()));
    ASSERT_TRUE(WaitFor([&] { return centre.Outcomes("s1", "order-5").size() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return centre.Unacknowledged("s1") == 0; }));
    EXPECT_EQ(hub.Prints("order-5"), 1);
    ASSERT_TRUE(WaitFor([&] { return Journal().size() == 1; }));
}

TEST_F(FleetTest, TheStatusBoardShowsEachRegisterAndTheFleetViewReadsIt)
{
    hub.state["back"] = "offline";
    hub.Append("front", "a", "pending");
    StartFleet();
    ASSERT_TRUE(WaitFor([&] { return !centre.Status("s1.back").is_null(); }));
    EXPECT_EQ(centre.Status("s1.back").value("state", ""), "offline");
    EXPECT_EQ(centre.Status("s1.front").value("state", ""), "ready");
    {
        std::lock_guard<std::mutex> lock(hub.mutex);
        hub.state["back"] = "ready";
    }
    ASSERT_TRUE(WaitFor([&] { return centre.Status("s1.back").value("state", "") == "ready"; }));
    ASSERT_TRUE(centre.Order("s1", "side", "order-6", kReceipt));
    ASSERT_TRUE(WaitFor([&] { return centre.Unacknowledged("s1") == 0; }));

    std::vector<TavroFleet::FleetRow> rows;
    std::string error;
    ASSERT_TRUE(TavroFleet::ReadFleet(server->Url(), "", rows, error)) << error;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].registerId, "back");
    EXPECT_EQ(rows[1].registerId, "front");
    EXPECT_EQ(rows[1].journalLag, 1); // the pending record
    EXPECT_EQ(rows[1].ordersWaiting, 0);
    const std::string table = TavroFleet::FleetTable(rows, rows[0].atMs + 5000);
    EXPECT_NE(table.find("s1    back      ready  5s"), std::string::npos) << table;

    // Every so often the state is written again even unchanged: its age
    // tells a quiet register from a shop that went away.
    const long long at = centre.Status("s1.front").value("at_ms", 0LL);
    ASSERT_TRUE(WaitFor([&] { return centre.Status("s1.front").value("at_ms", 0LL) > at; }));
}

// A shop whose link is poor runs a leaf node of its own: the hub talks to
// it on loopback, and the leaf sends the JetStream calls on to the
// centre's domain (default_js_domain).
TEST_F(FleetTest, AShopBehindALeafNodeWorksAsOneLinkedDirectly)
{
    server.reset();
    server = std::make_unique<NatsServer>(root / "centre", NatsRole::centre);
    ASSERT_TRUE(server->Start());
    NatsServer leaf(root / "leaf", NatsRole::leaf, server->LeafPort());
    ASSERT_TRUE(leaf.Start());
    ASSERT_TRUE(centre.Connect(server->Url()));
    settings.url = leaf.Url();
    hub.Append("front", "a", "closed");
    StartFleet();
    ASSERT_TRUE(WaitFor([&] { return fleet->Health().ready; })) << fleet->Health().error;
    ASSERT_TRUE(WaitFor([&] { return Journal().size() == 1; }));
    ASSERT_TRUE(centre.Order("s1", "back", "order-7", kReceipt));
    ASSERT_TRUE(WaitFor([&] { return centre.Outcomes("s1", "order-7").size() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return centre.Unacknowledged("s1") == 0; }));
    ASSERT_TRUE(WaitFor([&] { return !centre.Status("s1.back").is_null(); }));

    // The shop's link drops and comes back: the leaf holds the hub's side.
    server->Stop();
    hub.Append("back", "b", "closed");
    fleet->Nudge();
    ASSERT_TRUE(server->Start());
    ASSERT_TRUE(centre.Connect(server->Url()));
    ASSERT_TRUE(WaitFor([&] { return Journal().size() == 3; })); // a, order-7, b
    EXPECT_EQ(hub.Prints("order-7"), 1);

    std::vector<TavroFleet::FleetRow> rows;
    std::string error;
    ASSERT_TRUE(TavroFleet::ReadFleet(leaf.Url(), "", rows, error)) << error;
    EXPECT_EQ(rows.size(), 2u);
}

TEST_F(FleetTest, AnEntryOfAnotherShapeInTheBucketReadsAsMissingFields)
{
    StartFleet();
    ASSERT_TRUE(WaitFor([&] { return !centre.Status("s1.front").is_null(); }));
    // Any shop writes the bucket: one that writes its fields with other
    // types does not take the view down for the others.
    TavroFleet::KvStore kv;
    ASSERT_EQ(js_KeyValue(kv.put(), centre.Js(), TavroFleet::kRegistersBucket), NATS_OK);
    uint64_t revision = 0;
    ASSERT_EQ(
        kvStore_PutString(&revision, kv.get(), "s9.odd",
                          R"({"shop":null,"register":7,"at_ms":"x","link":{"journal_lag":"1"}})"),
        NATS_OK);
    std::vector<TavroFleet::FleetRow> rows;
    std::string error;
    ASSERT_TRUE(TavroFleet::ReadFleet(server->Url(), "", rows, error)) << error;
    bool odd = false, front = false;
    for (const auto& r : rows) {
        odd = odd || (r.shop.empty() && r.registerId.empty() && r.atMs == 0 && r.journalLag == -1);
        front = front || (r.shop == "s1" && r.registerId == "front");
    }
    EXPECT_TRUE(odd);
    EXPECT_TRUE(front);
}

TEST_F(FleetTest, AnOrderWhoseIdIsNoUtf8IsAnsweredAndTheHubGoesOn)
{
    StartFleet();
    ASSERT_TRUE(WaitFor([&] { return fleet->Health().ready; }));
    ASSERT_TRUE(centre.Order("s1", "front", "bad-\xff-id", kReceipt));
    ASSERT_TRUE(WaitFor([&] { return centre.Unacknowledged("s1") == 0; }));
    // The link is still serving: the next order is printed and answered.
    ASSERT_TRUE(centre.Order("s1", "front", "order-after", kReceipt));
    ASSERT_TRUE(WaitFor([&] { return centre.Outcomes("s1", "order-after").size() == 1; }));
    EXPECT_EQ(hub.Prints("order-after"), 1);
}

TEST(FleetView, AServerThatIsNotThereIsAnError)
{
    std::vector<TavroFleet::FleetRow> rows;
    std::string error;
    EXPECT_FALSE(TavroFleet::ReadFleet("nats://127.0.0.1:1", "", rows, error));
    EXPECT_NE(error.find("cannot reach"), std::string::npos) << error;
}

} // namespace TavroFleetTest
