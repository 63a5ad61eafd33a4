#pragma once

#include <memory>

#include "ble/central.h"
#include "devserver/dev_server.h"

namespace devserver {

/// GET /sim answers the state of every virtual monitor as a scenario document; POST /sim
/// merges one monitor object into the monitor with its `ble_id`, or adds it. Both sit
/// behind the token and answer 404 unless `central` is the virtual-monitor backend.
/// Call before `DevServer::bind`.
void add_sim_routes(DevServer& server, const std::shared_ptr<ble::Central>& central);

}  // namespace devserver
