#include "wire/framing.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "tests/pipe.h"

namespace velmora::host {
namespace {

using testing::Fd;
using testing::Feed;
using testing::Pipe;

std::string Prefix(int32_t length) {
  std::string p(4, '\0');
  std::memcpy(p.data(), &length, 4);
  return p;
}

// Runs ReadMessage on the given input bytes, fed through a pipe in `chunk`-byte writes.
std::optional<std::string> ReadFrom(const std::string& input, std::size_t chunk = 0) {
  Framing::IgnoreBrokenPipe();  // the feeder may be left writing into a closed pipe
  Pipe pipe;
  std::thread feeder = Feed(std::move(pipe.write_end), input, chunk);
  auto result = Framing::ReadMessage(pipe.read_end.get());
  pipe.read_end.reset();  // lets a feeder blocked on a full pipe give up
  feeder.join();
  return result;
}

TEST(FramingTest, ReadsFramesAndRefusesBadLengths) {
  const std::string mib(1 << 20, 'x');
  struct Case {
    const char* what;
    std::string input;
    std::optional<std::string> want;
  } cases[] = {
      {"one byte", Prefix(1) + "x", "x"},
      {"a message", Prefix(2) + "{}", "{}"},
      {"exactly the maximum", std::string("\x00\x00\x10\x00", 4) + mib, mib},
      {"one above the maximum", std::string("\x01\x00\x10\x00", 4) + mib + "x", std::nullopt},
      {"length 0", Prefix(0), std::nullopt},
      {"length -1", std::string("\xFF\xFF\xFF\xFF", 4) + "x", std::nullopt},
      {"most negative", Prefix(INT32_MIN) + "x", std::nullopt},
      {"no input", "", std::nullopt},
      {"1 prefix byte", std::string("\x02", 1), std::nullopt},
      {"3 prefix bytes", std::string("\x02\x00\x00", 3), std::nullopt},
      {"payload cut short", Prefix(5) + "abc", std::nullopt},
      {"ill-formed UTF-8", Prefix(2) + "\xC3\x28", "\xEF\xBF\xBD("},
      {"non-ASCII counts bytes", Prefix(2) + "\xC3\xA9", "\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadFrom(c.input), c.want) << c.what;
}

TEST(FramingTest, AssemblesAFrameDeliveredOneByteAtATime) {
  EXPECT_EQ(ReadFrom(Prefix(11) + "{\"a\":\"xyz\"}", 1), "{\"a\":\"xyz\"}");
}

TEST(FramingTest, ReadsOneFrameAtATimeAndLeavesTheRestUnread) {
  Pipe pipe;
  const std::string input = Prefix(1) + "a" + Prefix(2) + "bc" + Prefix(0) + "zz";
  ASSERT_EQ(::write(pipe.write_end.get(), input.data(), input.size()),
            static_cast<ssize_t>(input.size()));
  pipe.write_end.reset();
  EXPECT_EQ(Framing::ReadMessage(pipe.read_end.get()), "a");
  EXPECT_EQ(Framing::ReadMessage(pipe.read_end.get()), "bc");
  EXPECT_EQ(Framing::ReadMessage(pipe.read_end.get()), std::nullopt);  // length 0
  char rest[3] = {};
  EXPECT_EQ(::read(pipe.read_end.get(), rest, sizeof rest), 2);  // its payload is still there
  EXPECT_STREQ(rest, "zz");
}

TEST(FramingTest, ReadExactlyOfNothingDoesNotRead) {
  char c;
  EXPECT_TRUE(Framing::ReadExactly(-1, &c, 0));  // a read on fd -1 would throw
}

TEST(FramingTest, ReadErrorsOtherThanEndOfInputThrow) {
  EXPECT_THROW(Framing::ReadMessage(-1), std::system_error);
}

TEST(FramingTest, WritesPrefixAndPayload) {
  Pipe pipe;
  Framing::WriteMessage(pipe.write_end.get(), "{}");
  Framing::WriteMessage(pipe.write_end.get(), "\xC3\xA9");
  Framing::WriteMessage(pipe.write_end.get(), "\xC3");  // ill-formed: sent as U+FFFD
  pipe.write_end.reset();
  std::string bytes(64, '\0');
  const ssize_t n = ::read(pipe.read_end.get(), bytes.data(), bytes.size());
  bytes.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(bytes, std::string("\x02\x00\x00\x00{}\x02\x00\x00\x00\xC3\xA9"
                               "\x03\x00\x00\x00\xEF\xBF\xBD",
                               19));
}

TEST(FramingTest, WritingToAClosedPipeIsAnError) {
  Framing::IgnoreBrokenPipe();
  Pipe pipe;
  pipe.read_end.reset();
  try {
    Framing::WriteMessage(pipe.write_end.get(), "{}");
    FAIL() << "the write should fail";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), EPIPE);
  }
}

TEST(FramingTest, LargeFrameSurvivesShortWritesOnANonBlockingSocket) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  Fd reader(fds[0]), writer(fds[1]);
  const int small = 4096;
  ::setsockopt(writer.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  ASSERT_EQ(::fcntl(writer.get(), F_SETFL, O_NONBLOCK), 0);  // short writes and EAGAIN
  std::string payload(1 << 20, '\0');
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>('a' + i % 26);
  std::optional<std::string> got;
  std::thread consumer([&] { got = Framing::ReadMessage(reader.get()); });
  Framing::WriteMessage(writer.get(), payload);
  consumer.join();
  EXPECT_EQ(got, payload);
}

void NoteSignal(int) {}

TEST(FramingTest, InterruptedReadsAndWritesCarryOn) {
  struct sigaction action {};
  action.sa_handler = NoteSignal;  // no SA_RESTART: blocked calls fail with EINTR
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

  Pipe pipe;
  std::atomic<bool> done = false;
  std::optional<std::string> got;
  std::thread consumer([&] {
    got = Framing::ReadMessage(pipe.read_end.get());
    done = true;
  });
  const pthread_t consumer_thread = consumer.native_handle();
  for (int i = 0; i < 20; ++i) {
    pthread_kill(consumer_thread, SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(done);
  const std::string frame = Prefix(3) + "abc";
  ASSERT_EQ(::write(pipe.write_end.get(), frame.data(), 2), 2);  // a prefix cut in two reads
  pthread_kill(consumer_thread, SIGUSR1);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(::write(pipe.write_end.get(), frame.data() + 2, frame.size() - 2), 5);
  consumer.join();
  EXPECT_EQ(got, "abc");
  ::sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace
}  // namespace velmora::host
