/*
 * Checks how a reader learns of a value, a passed deadline or the end of a stream, and which
 * notifications reach it. The first tests push into a Channel that shares its queue with a Stream.
 * The later ones go through the simulated monitor, where a write to a characteristic makes the
 * monitor answer and the answer arrives on the streams open at that moment. Those tests must call
 * start() before they use the world.
 */
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "ble/stream.h"
#include "sim_fixture.h"
#include "support/error_of.h"

namespace ble::testing {

using testing_support::error_of;
namespace {

using std::chrono::milliseconds;

TEST(Stream, TellsValueTimeOutAndEndApart) {
    auto channel = std::make_shared<Channel<int>>();
    Stream<int> stream(channel);
    EXPECT_EQ(error_of(stream.next_until(Clock::now() + milliseconds(5))), WaitEnd::timed_out);
    channel->push(1);
    channel->push(2);
    channel->close();
    channel->push(3);  // after the end: dropped
    // Values queued before close() are still handed out, and a deadline of now is enough because
    // they are already there. The end shows once the queue is empty.
    EXPECT_EQ(stream.next_until(Clock::now()).value(), 1);
    EXPECT_EQ(stream.next_until(Clock::now()).value(), 2);
    EXPECT_EQ(error_of(stream.next_until(Clock::now() + milliseconds(5))), WaitEnd::closed);
}

TEST(Stream, KeepsTheNewestValuesPastItsCapacity) {
    auto channel = std::make_shared<Channel<std::size_t>>();
    Stream<std::size_t> stream(channel);
    // Pushes 0 to kStreamCapacity + 9. The ten oldest, 0 to 9, fall out, so the first value read
    // is 10.
    for (std::size_t i = 0; i < kStreamCapacity + 10; ++i) channel->push(i);
    EXPECT_EQ(channel->size(), kStreamCapacity);
    EXPECT_EQ(stream.next_until(Clock::now()).value(), 10u);
}

TEST(Stream, WakesAWaitingReader) {
    auto channel = std::make_shared<Channel<int>>();
    Stream<int> stream(channel);
    std::latch reading(1);
    // Declared after the latch and the channel, so the jthread joins before either is destroyed.
    std::jthread producer([channel, &reading] {
        reading.wait();
        channel->push(7);
    });
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // Released just before the read, so that the push comes while the reader waits or is about to.
    reading.count_down();
    EXPECT_EQ(stream.next_until(deadline).value(), 7);
    // A reader that was not woken would only have found the value at its deadline.
    EXPECT_LT(Clock::now(), deadline);
}

class NotificationStreamTest : public SimTest {};

TEST_F(NotificationStreamTest, DeliversOnlyWhatArrivesAfterItWasObtained) {
    start();
    auto client = connect();
    auto& p = client.peripheral();
    auto early = p.notifications();
    ASSERT_TRUE(early);
    ASSERT_TRUE(client.authenticate(kKey));  // answered while only `early` exists
    ASSERT_TRUE(early->next_until(Clock::now() + kAnswerWait));

    auto late = p.notifications();
    // The answer to the authentication was sent before this stream existed, so it must not turn up
    // here.
    EXPECT_EQ(error_of(late->next_until(Clock::now() + milliseconds(30))), WaitEnd::timed_out);
    ASSERT_TRUE(client.unlock(with_key(0x01, kKey)));
    EXPECT_EQ(late->next_until(Clock::now() + kAnswerWait)->value, unlock_answer(0x81, 0x00));
}

TEST_F(NotificationStreamTest, OnlySubscribedCharacteristicsNotify) {
    start();
    auto adapters = world->adapters();
    auto p = adapters->front()->peripherals()->front();
    ASSERT_TRUE(p->connect(Clock::now() + kAnswerWait));
    ASSERT_TRUE(p->discover_services());
    auto stream = p->notifications();
    Characteristic unlock{"b305b680-aee7-11e1-a730-0002a5d5c51b", "ecbe3980-c9a2-11e1-b1bd-0002a5d5c51b",
                          property::write | property::notify};
    // The write succeeds without a subscription; what is missing is the notification that answers
    // it. The same write after subscribe() is answered.
    ASSERT_TRUE(p->write(unlock, with_key(0x01, kKey), WriteType::with_response));
    EXPECT_EQ(error_of(stream->next_until(Clock::now() + milliseconds(30))), WaitEnd::timed_out);
    ASSERT_TRUE(p->subscribe(unlock));
    ASSERT_TRUE(p->write(unlock, with_key(0x01, kKey), WriteType::with_response));
    EXPECT_TRUE(stream->next_until(Clock::now() + kAnswerWait));
}

}  // namespace
}  // namespace ble::testing
