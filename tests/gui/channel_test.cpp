/*
 * Exercises both ends of a channel, with worker threads where a call may block: order, the bound,
 * closing and the waker.
 */
#include "gui/channel.h"

#include <thread>

#include <gtest/gtest.h>

TEST(Channel, DeliversInOrderAndClosesWhenSendersGo) {
  auto [tx, rx] = gui::channel<int>();
  // The closure owns the sole sender, so the thread's end closes the channel and the final receive
  // yields nullopt instead of waiting.
  std::thread worker([tx = std::move(tx)]() mutable {
    for (int i = 0; i < 1000; ++i) tx.send(i);
  });
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(rx.recv_blocking(), i);
  worker.join();
  EXPECT_EQ(rx.recv_blocking(), std::nullopt);
  EXPECT_TRUE(rx.is_closed());
}

TEST(Channel, BoundedChannelRefusesTrySendWhenFull) {
  auto [tx, rx] = gui::channel<int>(2);
  EXPECT_TRUE(tx.try_send(1));
  EXPECT_TRUE(tx.try_send(2));
  EXPECT_FALSE(tx.try_send(3));
  EXPECT_EQ(rx.try_recv(), 1);
  EXPECT_TRUE(tx.try_send(3));
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
  auto [sender, rx] = gui::channel<int>(1);
  gui::Sender<int>& tx = sender;
  tx.send(1);
  std::thread blocked([&tx] { EXPECT_FALSE(tx.send(2)); });  // waits for room
  // The close may come before or during the second send; it returns false either way.
  rx.close();
  blocked.join();
  EXPECT_TRUE(tx.is_closed());
}

TEST(Channel, WakerRunsOnSendAndOnLastSenderDrop) {
  auto [tx, rx] = gui::channel<int>();
  int wakes = 0;
  rx.set_waker([&] { ++wakes; });
  tx.send(1);
  EXPECT_EQ(wakes, 1);
  { auto copy = tx; }
  EXPECT_EQ(wakes, 1);  // another sender remains
  // Overwriting tx drops the last live sender.
  tx = gui::Sender<int>();
  EXPECT_EQ(wakes, 2);
}
