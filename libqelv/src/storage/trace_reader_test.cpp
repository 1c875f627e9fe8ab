/*
 * Checks the line parser by itself and then the reader on temporary files. The reader tests follow
 * the order that a worker uses, open_once and then next, and cover skipped lines, pauses, the end
 * of the trace and repeated opens.
 */
#include "storage/trace_reader.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <string>

#include "storage/request_generator.h"

namespace qelv::storage {

// Lives in the namespace of TraceRequest, outside the unnamed one, so that GoogleTest finds it by
// argument-dependent lookup and prints readable values on a mismatch.
std::ostream& operator<<(std::ostream& os, const TraceRequest& r) {
  return os << "{offset " << r.offset << ", size " << r.size << ", op " << r.op << ", t "
            << r.time_us << "}";
}

namespace {

TEST(ParseTraceLine, TakesRequestLinesOnly) {
  struct Case {
    std::string line;
    bool parsed;
    TraceRequest expected;
  };
  // The 900-character operation is cut after seven characters, and the next one is not the
  // expected comma, so the scan stops at four fields of six.
  const Case cases[] = {
      {"1,4096,0,read,8,100\n", true, {4'096, 4'096, kOpRead, 100}},
      {"7,131072,3,write,0,18446744073709551615",
       true,
       {0, 131'072, kOpWrite, 18446744073709551615ull}},
      {"1,4096,0,Read,8,100", false, {}},
      {"1,4096,0,reads,8,100", false, {}},
      {"1,4096,0,writes,8,100", false, {}},
      {"1,4096,0," + std::string(900, 'w') + ",8,100", false, {}},  // longer than the field
      {"1,4096,0,read,8", false, {}},
      {"time,size,x,op,sector,us", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    TraceRequest r;
    EXPECT_EQ(parse_trace_line(c.line.c_str(), r), c.parsed) << c.line;
    if (c.parsed) {
      EXPECT_EQ(r, c.expected) << c.line;
    }
  }
}

class TraceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/qelv-trace-XXXXXX";
    // mkstemp creates the file and fills in the name; the descriptor is closed because the tests
    // open the file again by path.
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = name;
  }
  void TearDown() override { unlink(path_.c_str()); }
  // The temporary stream is closed when the statement ends, so the text is on disk before a reader
  // opens it.
  void write(const std::string& text) { std::ofstream(path_) << text; }
  std::string path_;
};

TEST_F(TraceFile, ReadsRequestsInOrderAndWaitsForLaterTimestamps) {
  write(
      "header line\n"
      "1,4096,0,read,8,100\n"
      "garbage\n"
      "1,8192,0,write,16,350\n"
      "1,4096,0,read,0,300\n"    // earlier than the one before: no wait
      "1,4096,0,read,24,1300");  // the last line needs no line feed
  TraceReader reader;
  ASSERT_TRUE(reader.open_once(path_.c_str()));
  const struct {
    TraceRequest request;
    uint64_t wait_us;
  } expected[] = {
      {{4'096, 4'096, kOpRead, 100}, 0},
      {{8'192, 8'192, kOpWrite, 350}, 250},
      {{0, 4'096, kOpRead, 300}, 0},
      {{12'288, 4'096, kOpRead, 1'300}, 1'000},
  };
  for (const auto& e : expected) {
    TraceRequest r;
    // Starts at a value that no row expects, so a reader that left it unset would be noticed.
    uint64_t wait_us = 99;
    ASSERT_TRUE(reader.next(r, wait_us));
    EXPECT_EQ(r, e.request);
    // The pause is measured from the line just before, even when time ran backwards: after 300
    // comes 1,300, so the last wait is 1,000 and not 950.
    EXPECT_EQ(wait_us, e.wait_us) << e.request;
  }
  TraceRequest r;
  uint64_t wait_us = 0;
  EXPECT_FALSE(reader.next(r, wait_us));
  // Asking again after the end must keep giving false.
  EXPECT_FALSE(reader.next(r, wait_us));
}

TEST_F(TraceFile, OpensOnlyOnce) {
  write("1,4096,0,read,8,100\n");
  TraceReader missing;
  EXPECT_FALSE(missing.open_once("/nonexistent/trace.csv"));
  // This path exists, but the failed first open is remembered, so next has no file either.
  EXPECT_FALSE(missing.open_once(path_.c_str()));  // the first path stays
  TraceRequest r;
  uint64_t wait_us = 0;
  EXPECT_FALSE(missing.next(r, wait_us));

  TraceReader reader;
  ASSERT_TRUE(reader.open_once(path_.c_str()));
  // The result tells whether a trace is open, not whether this path could be opened.
  EXPECT_TRUE(reader.open_once("/nonexistent/trace.csv"));
  EXPECT_TRUE(reader.next(r, wait_us));
}

}  // namespace
}  // namespace qelv::storage
