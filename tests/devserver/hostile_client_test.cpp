#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "running_server.h"

namespace {

using namespace std::chrono_literals;

/// A raw client connection, for clients that do not speak HTTP as they should.
class RawSocket {
public:
    explicit RawSocket(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawSocket(RawSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)), connected_(other.connected_) {}
    RawSocket& operator=(RawSocket&&) = delete;

    bool connected() const { return connected_; }
    void send(const std::string& bytes) const { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    /// True when the server closed the connection within `wait` (after any answer it sent).
    bool closed_by_server_within(std::chrono::milliseconds wait) const {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        char buffer[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd readable{fd_, POLLIN, 0};
            if (::poll(&readable, 1, 50) <= 0) continue;
            const auto got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0) return true;
        }
        return false;
    }

private:
    int fd_;
    bool connected_ = false;
};

class HostileClientTest : public testing::Test {
protected:
    lib::Dispatcher dispatcher_{{}};
};

TEST_F(HostileClientTest, DeepBodyIsAJsonErrorAndTheServerLivesOn) {
    devserver_testing::RunningServer server(dispatcher_);
    const auto response = server.client().Post(
        "/invoke", server.auth(), R"({"cmd":"app_version","args":)" + std::string(200000, '['), "application/json");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 400);
    EXPECT_EQ(nlohmann::json::parse(response->body),
              nlohmann::json::parse(R"({"ok":false,"error":"Invalid body: JSON nested deeper than 64 levels"})"));
    EXPECT_EQ(server.invoke("app_version")["value"], "0.1.6");
}

TEST_F(HostileClientTest, OversizedHeadersAndBodiesAreRefused) {
    devserver_testing::RunningServer server(dispatcher_, {}, {.max_header_bytes = 2048, .max_body_bytes = 1000});
    auto client = server.client();

    const auto body = client.Post("/invoke", server.auth(), std::string(1001, ' '), "application/json");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->status, 413);

    auto headers = server.auth();
    for (int i = 0; i < 40; ++i) headers.emplace("X-Filler-" + std::to_string(i), std::string(60, 'x'));
    const auto header = client.Post("/invoke", headers, R"({"cmd":"app_version"})", "application/json");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->status, 431);

    EXPECT_EQ(server.invoke("app_version")["value"], "0.1.6");
}

TEST_F(HostileClientTest, SilentClientsStarveNobody) {
    // Long enough that none of the silent clients is dropped while the real one is served.
    devserver_testing::RunningServer server(dispatcher_, {}, {.read_timeout = 60s});
    std::vector<RawSocket> silent;
    for (int i = 0; i < 200; ++i) {
        silent.emplace_back(server.port());
        ASSERT_TRUE(silent.back().connected()) << i;
    }
    silent.back().send("POST /invoke HTTP/1.1\r\nHost: 127.0.0.1\r\n");  // and never the rest

    auto client = server.client();
    client.set_read_timeout(20s);
    const auto response = client.Post("/invoke", server.auth(), R"({"cmd":"app_version"})", "application/json");
    ASSERT_TRUE(response) << "the server did not answer beside 200 silent clients";
    EXPECT_EQ(response->status, 200);
    silent.clear();  // so that stopping the server does not wait out their time-out
}

TEST_F(HostileClientTest, SilentClientIsDroppedAfterTheReadTimeout) {
    devserver_testing::RunningServer server(dispatcher_, {}, {.read_timeout = 100ms});
    const RawSocket silent(server.port());
    ASSERT_TRUE(silent.connected());
    EXPECT_TRUE(silent.closed_by_server_within(10s));

    const RawSocket slow(server.port());
    slow.send("GET / HTTP/1.1\r\n");
    EXPECT_TRUE(slow.closed_by_server_within(10s));
}

}  // namespace
