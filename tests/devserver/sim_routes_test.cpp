/*
 * Exercises the simulator's HTTP routes end to end, over a loopback socket. Each test calls serve
 * with the central it wants, and only then asks for a client, since the server does not exist
 * before that. A GET shows the monitors and a POST merges a change into one, and the tests compare
 * the answers with the state of the world they still hold a pointer to.
 */
#include <gtest/gtest.h>

#include <optional>

#include "ble/sim/world.h"
#include "ble/unavailable_central.h"
#include "devserver/sim_routes.h"
#include "running_server.h"

namespace {

class SimRoutesTest : public testing::Test {
protected:
    // The lambda may capture central by reference because the server's constructor runs it before
    // returning.
    void serve(std::shared_ptr<ble::Central> central) {
        server_.emplace(dispatcher_, [&](devserver::DevServer& server) { devserver::add_sim_routes(server, central); });
    }

    httplib::Client client() { return server_->client(); }

    lib::Dispatcher dispatcher_{{}};
    // Declared after the dispatcher it uses, so it is stopped and destroyed first.
    std::optional<devserver_testing::RunningServer> server_;
    httplib::Headers auth = devserver_testing::RunningServer::auth();
};

TEST_F(SimRoutesTest, ShowsAndMergesVirtualMonitorsBehindTheToken) {
    ble::sim::MonitorConfig config;
    config.ble_id = "AA:01";
    config.name = "BLEsmart_1";
    auto world = ble::sim::World::create({config});
    serve(world);
    auto http = client();
    EXPECT_EQ(http.Get("/sim")->status, 401);
    EXPECT_EQ(http.Post("/sim", R"({"ble_id":"AA:01"})", "application/json")->status, 401);

    auto shown = http.Get("/sim", auth);
    ASSERT_EQ(shown->status, 200);
    const auto state = nlohmann::json::parse(shown->body);
    EXPECT_EQ(state["monitors"][0]["ble_id"], "AA:01");
    EXPECT_EQ(state["monitors"][0]["name"], "BLEsmart_1");

    auto merged =
        http.Post("/sim", auth, R"({"ble_id":"AA:01","pairing_mode":true,"key":"00112233445566778899aabbccddeeff"})",
                  "application/json");
    ASSERT_EQ(merged->status, 200) << merged->body;
    EXPECT_EQ(nlohmann::json::parse(merged->body)["key"], "00112233445566778899aabbccddeeff");
    EXPECT_TRUE(world->monitor("AA:01")->state().pairing_mode);

    // An unknown ble_id is no error: it adds a monitor, so the count goes from one to two.
    ASSERT_EQ(http.Post("/sim", auth, R"({"ble_id":"BB:02"})", "application/json")->status, 200);
    EXPECT_EQ(world->monitors().size(), 2u);

    // The bodies are broken JSON, a string where rssi needs a number, an array instead of an
    // object, and 200000 unclosed brackets.
    for (const std::string& body : {std::string("not json"), std::string(R"({"ble_id":"AA:01","rssi":"loud"})"),
                                    std::string("[]"), std::string(200000, '[')}) {
        auto refused = http.Post("/sim", auth, body, "application/json");
        ASSERT_TRUE(refused) << body.substr(0, 40);
        EXPECT_EQ(refused->status, 400) << body.substr(0, 40);
        EXPECT_FALSE(nlohmann::json::parse(refused->body)["error"].get<std::string>().empty());
    }
    EXPECT_EQ(world->monitor("AA:01")->state().rssi, -60) << "a refused merge changes nothing";
}

TEST_F(SimRoutesTest, NotFoundWithoutTheSimulator) {
    serve(std::make_shared<ble::UnavailableCentral>("bluez", "no"));
    auto http = client();
    EXPECT_EQ(http.Get("/sim", auth)->status, 404);
    EXPECT_EQ(http.Post("/sim", auth, R"({"ble_id":"AA:01"})", "application/json")->status, 404);
}

}  // namespace
