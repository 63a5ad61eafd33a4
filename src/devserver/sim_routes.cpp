/*
 * Lets a client read and change the virtual monitors over HTTP through two protected routes on the
 * same path. Both handlers share one world, found by casting the Bluetooth backend once at
 * registration, and answer with JSON whether they succeed or fail.
 */
#include "devserver/sim_routes.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ble/sim/scenario.h"
#include "ble/sim/world.h"
#include "util/bounded_json.h"

namespace devserver {
namespace {

void answer(httplib::Response& response, int status, const nlohmann::ordered_json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

void not_active(httplib::Response& response) {
    answer(response, 404, {{"error", "The virtual-monitor backend is not active"}});
}

}  // namespace

void add_sim_routes(DevServer& server, const std::shared_ptr<ble::Central>& central) {
    // The cast gives null for another backend, which each handler tests first. The captured shared
    // pointers keep the world alive as long as the routes.
    const std::shared_ptr<ble::sim::World> world = std::dynamic_pointer_cast<ble::sim::World>(central);
    server.add_protected("GET", "/sim", [world](const httplib::Request&, httplib::Response& response) {
        if (!world) return not_active(response);
        answer(response, 200, ble::sim::world_to_json(*world));
    });
    server.add_protected("POST", "/sim", [world](const httplib::Request& request, httplib::Response& response) {
        if (!world) return not_active(response);
        const auto parsed = util::parse_bounded_json(request.body);
        if (!parsed) return answer(response, 400, {{"error", fmt::format("Invalid body: {}", parsed.error())}});
        const nlohmann::json& body = *parsed;
        if (const auto merged = ble::sim::merge_into_world(*world, body); !merged) {
            return answer(response, 400, {{"error", merged.error()}});
        }
        // Relies on a successful merge to mean that "ble_id" is a string naming a monitor in the
        // world.
        answer(response, 200, ble::sim::monitor_to_json(world->monitor(body["ble_id"].get<std::string>())->state()));
    });
}

}  // namespace devserver
